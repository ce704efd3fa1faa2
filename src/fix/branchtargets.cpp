/*
 * Sweeps 16-bit code linearly for the places where its relative jumps and calls land, and judges a
 * rewrite by them. Check asks Of for the sorted targets of the stretch that holds the rewrite and
 * hands them to KeepsBranchTargets. Of sweeps a stretch on first need and keeps the result in
 * swept_ under the stretch's first byte, a failed sweep included. Ahead can fill the same map
 * beforehand, but its entry counts only once Of has found the same bytes in the file it is given.
 */
#include "fix/branchtargets.h"

#include "exe/imagebytes.h"

#include <algorithm>

namespace dw {

namespace {

constexpr std::int64_t ComLoadOffset = 0x100; // after the PSP
constexpr std::int64_t SegmentSize = 0x10000;
// Pieces keep the decoded instructions of one sweep small: an MZ load module can be far larger
// than the 64 KiB of a COM image or an NE segment.
constexpr std::int64_t PieceSize = 0x10000;
constexpr std::int64_t MaxInstructionSize = 15;

std::string_view Chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The displacement the decoder folded into its target, as the signed word it is.
std::int64_t Displacement(const exe::Instruction& branch) {
    const std::int64_t end = branch.Offset + branch.Size;
    // Cutting the difference to 16 bits gives the same result whether or not the decoder wrapped
    // its target: a 3-byte jump at 0 with target FFF0h gives FFEDh, which is -13h.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((branch.Target - end) & 0xFFFF));
}

std::int64_t TargetOf(const exe::Instruction& branch, const CodeSegment& segment) {
    const std::int64_t end = branch.Offset + branch.Size;
    const std::int64_t unwrapped = end + Displacement(branch);
    if (!segment.Wraps) {
        return unwrapped;
    }
    // A remainder in C++ takes the sign of the dividend, hence the added SegmentSize and the
    // second remainder. With Base 200h, an unwrapped target of 1F0h lies 10h before the base and
    // becomes 200h + FFF0h = 101F0h.
    return segment.Base + (((unwrapped - segment.Base) % SegmentSize) + SegmentSize) % SegmentSize;
}

// The instruction that begins at offset, or nullptr where an instruction runs across it.
const exe::Instruction* BeginningAt(const std::vector<exe::Instruction>& code,
                                    std::int64_t offset) {
    // The binary search relies on the instructions standing in rising order of offset, as a linear
    // decode gives them.
    const auto it =
        std::lower_bound(code.begin(), code.end(), offset,
                         [](const exe::Instruction& i, std::int64_t at) { return i.Offset < at; });
    return it != code.end() && it->Offset == offset ? &*it : nullptr;
}

} // namespace

CodeSegment SegmentOf(const ExeImage& image, const ByteRange& stretch) {
    switch (image.Format()) {
    case ExeFormat::Com:
        // The first byte runs at IP 100h, so IP 0 lies 100h before it. For a stretch at file
        // offset 0 the base is -100h, which serves only as a number in TargetOf and is never read
        // from.
        return {stretch, true, stretch.Begin - ComLoadOffset};
    case ExeFormat::Ne:
        return {stretch, true, stretch.Begin};
    default:
        return {stretch, false, 0};
    }
}

std::int64_t AddBranchTargets(const exe::Disassembler& decoder, std::string_view code,
                              std::int64_t offset, std::int64_t stopAt, const CodeSegment& segment,
                              std::vector<std::int64_t>& targets) {
    std::int64_t next = offset;
    for (const exe::Instruction& i : decoder.Decode(code, offset)) {
        // What begins at or past stopAt is left to the next piece, which decodes it from its true
        // start.
        if (i.Offset >= stopAt) {
            break;
        }
        next = i.Offset + i.Size;
        if (i.RelativeJump || i.RelativeCall) {
            const std::int64_t target = TargetOf(i, segment);
            // A target outside the stretch is dropped, since the list is only consulted for
            // rewrites that begin inside it.
            if (segment.Code.Contains(target, 1)) {
                targets.push_back(target);
            }
        }
    }
    return next;
}

bool KeepsBranchTargets(const exe::Disassembler& decoder, std::int64_t offset, std::int64_t length,
                        std::span<const std::uint8_t> found, std::span<const std::uint8_t> written,
                        std::span<const std::int64_t> targets) {
    // Needs targets sorted. The range is half open: for offset 100 and length 3, targets 100 to
    // 102 count and 103 does not.
    const auto first = std::lower_bound(targets.begin(), targets.end(), offset);
    if (first == targets.end() || *first >= offset + length) {
        return true; // nothing lands inside: no need to decode
    }
    const std::vector<exe::Instruction> before = decoder.Decode(Chars(found), offset);
    const std::vector<exe::Instruction> after = decoder.Decode(Chars(written), offset);
    for (auto it = first; it != targets.end() && *it < offset + length; ++it) {
        const exe::Instruction* was = BeginningAt(before, *it);
        const exe::Instruction* is = BeginningAt(after, *it);
        // A target in the middle of a found instruction fails even where its byte is unchanged,
        // because neither listing shows what the path through it would execute.
        if (was == nullptr || is == nullptr || !was->Valid || !is->Valid || was->Size != is->Size) {
            return false;
        }
        const auto at = static_cast<std::size_t>(*it - offset);
        const auto size = static_cast<std::size_t>(was->Size);
        // Both decodes gave a valid instruction of this size here, so the comparison stays inside
        // both spans, though it may run past the rewrite into the bytes that follow it.
        if (!std::equal(found.begin() + at, found.begin() + at + size, written.begin() + at)) {
            return false;
        }
    }
    return true;
}

FixRefusal BranchTargets::Check(File& file, std::int64_t size, const ExeImage& image,
                                std::int64_t offset, std::int64_t length,
                                std::span<const std::uint8_t> found,
                                std::span<const std::uint8_t> written) {
    // A null result stands for an offset outside 16-bit code as well as for a stretch that could
    // not be read; both are refused.
    const std::vector<std::int64_t>* targets = Of(file, size, image, offset);
    if (targets == nullptr) {
        return FixRefusal::UnreadableCode;
    }
    return KeepsBranchTargets(Decoder(), offset, length, found, written, *targets)
               ? FixRefusal::None
               : FixRefusal::JumpTarget;
}

namespace {

const ByteRange* StretchOf(const ExeImage& image, std::int64_t offset) {
    const auto& code = image.Code16();
    const auto stretch = std::find_if(code.begin(), code.end(),
                                      [&](const ByteRange& r) { return r.Contains(offset, 1); });
    return stretch == code.end() ? nullptr : &*stretch;
}

// The targets of a stretch, swept in pieces that bytes(begin, count) gives.
template <class Bytes>
std::optional<std::vector<std::int64_t>> Sweep(const exe::Disassembler& decoder,
                                               const ExeImage& image, const ByteRange& stretch,
                                               Bytes&& bytes) {
    const CodeSegment segment = SegmentOf(image, stretch);
    std::vector<std::int64_t> targets;
    std::int64_t next = stretch.Begin;
    while (next < stretch.End) {
        // Each piece reads a little past its end, so that its last instruction is decoded whole
        // and the next piece begins on the boundary behind it.
        const std::int64_t stopAt = std::min(next + PieceSize, stretch.End);
        // For a piece from 0 to 10000h this reads up to 1000Fh. A 3-byte instruction at FFFEh is
        // then decoded whole, and the next piece begins at 10001h.
        const std::int64_t readEnd = std::min(stopAt + MaxInstructionSize, stretch.End);
        const std::optional<std::span<const std::uint8_t>> piece = bytes(next, readEnd - next);
        if (!piece) {
            return std::nullopt; // code that cannot be read cannot be shown free of targets
        }
        next = AddBranchTargets(decoder, Chars(*piece), next, stopAt, segment, targets);
    }
    // Targets arrive in the order of their branches, not of their own offsets, and several
    // branches may share one. The binary search in KeepsBranchTargets needs them sorted.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

} // namespace

const exe::Disassembler& BranchTargets::Decoder() {
    if (!decoder_) {
        decoder_ = std::make_unique<exe::Disassembler>();
    }
    return *decoder_;
}

const std::vector<std::int64_t>* BranchTargets::Of(File& file, std::int64_t size,
                                                   const ExeImage& image, std::int64_t offset) {
    const ByteRange* stretch = StretchOf(image, offset);
    if (stretch == nullptr) {
        return nullptr;
    }
    // A missing entry is inserted empty and reported as fresh. A sweep that failed leaves Targets
    // empty, and later calls return nullptr without trying again.
    auto [at, fresh] = swept_.try_emplace(stretch->Begin);
    if (!fresh && at->second.Ahead) {
        ImageBytes bytes(file, size);
        // An unreadable stretch gives nullopt, which never equals the held bytes, so it also leads
        // to a new sweep. After a match the copy is freed and later calls skip the comparison.
        if (bytes.Bytes(stretch->Begin, stretch->End - stretch->Begin) == at->second.Ahead) {
            at->second.Ahead.reset();
        } else {
            at->second = Swept(); // the file changed since: swept again as it is
            fresh = true;
        }
    }
    if (fresh) {
        ImageBytes bytes(file, size);
        // Declared outside the lambda because the returned span points into it: the bytes must
        // last until the sweep has decoded them, and the next read replaces them.
        std::optional<std::vector<std::uint8_t>> piece;
        at->second.Targets =
            Sweep(Decoder(), image, *stretch,
                  [&](std::int64_t begin,
                      std::int64_t count) -> std::optional<std::span<const std::uint8_t>> {
                      piece = bytes.Bytes(begin, count);
                      if (!piece) {
                          return std::nullopt;
                      }
                      return std::span<const std::uint8_t>(*piece);
                  });
    }
    return at->second.Targets ? &*at->second.Targets : nullptr;
}

std::int64_t BranchTargets::Ahead(File& file, std::int64_t size, const ExeImage& image,
                                  std::int64_t offset) {
    const ByteRange* stretch = StretchOf(image, offset);
    if (stretch == nullptr || swept_.contains(stretch->Begin)) {
        return 0;
    }
    ImageBytes bytes(file, size);
    std::optional<std::vector<std::uint8_t>> all =
        bytes.Bytes(stretch->Begin, stretch->End - stretch->Begin);
    if (!all) {
        return 0; // the sweep at the check meets the failure and tells it
    }
    const std::span<const std::uint8_t> held(*all);
    Swept swept;
    // The sweep asks by file offset while held begins at the stretch, hence the subtraction. It
    // must finish before the vector is moved into the entry.
    swept.Targets = Sweep(Decoder(), image, *stretch, [&](std::int64_t begin, std::int64_t count) {
        return std::optional(held.subspan(static_cast<std::size_t>(begin - stretch->Begin),
                                          static_cast<std::size_t>(count)));
    });
    decoder_.reset();
    // Taken before the move below, which leaves the vector without its bytes.
    const auto kept = static_cast<std::int64_t>(all->size());
    swept.Ahead = std::move(all);
    swept_.emplace(stretch->Begin, std::move(swept));
    return kept;
}

} // namespace dw
