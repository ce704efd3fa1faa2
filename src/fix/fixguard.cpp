/*
 * Decides from the image's layout whether a rewrite may be made: its bytes must lie in 16-bit code
 * and must not alter what the loader relocates. CheckFix returns the first reason against it, and
 * the other two functions turn a reason into text, including those that BranchTargets::Check
 * gives.
 */
#include "fix/fixguard.h"

#include <algorithm>

namespace dw {

namespace {

// Asked only about bytes in neither 16-bit code nor a data segment. The 16-bit formats take the
// default, since there the place is at fault and not the program's width.
FixRefusal RefusalOfFormat(ExeFormat format) {
    switch (format) {
    case ExeFormat::LeLx:
    case ExeFormat::Pe32:
    case ExeFormat::Elf32:
    case ExeFormat::MachO32:
        return FixRefusal::Program32;
    case ExeFormat::Pe32Plus:
    case ExeFormat::Elf64:
    case ExeFormat::MachO64:
        return FixRefusal::Program64;
    case ExeFormat::MachOFat:
        return FixRefusal::ProgramWide;
    default:
        return FixRefusal::NotCode;
    }
}

} // namespace

FixRefusal CheckFix(const ExeImage& image, std::int64_t offset, std::span<const std::uint8_t> found,
                    std::span<const std::uint8_t> written) {
    const auto length = static_cast<std::int64_t>(std::min(found.size(), written.size()));
    if (!image.IsCode16(offset, length)) {
        if (image.InDataSegment(offset, length)) {
            return FixRefusal::DataSegment;
        }
        return RefusalOfFormat(image.Format());
    }
    for (const ByteRange& range : image.RelocatedIn(offset, length)) {
        // The range is clipped to the rewrite and made relative to it: for offset 100, length 4
        // and relocated bytes 98 to 102, begin is 0 and end is 2. Relocated bytes may lie inside a
        // rewrite that writes them back unchanged.
        const std::int64_t begin = std::max(range.Begin, offset) - offset;
        const std::int64_t end = std::min(range.End, offset + length) - offset;
        if (!std::equal(found.begin() + begin, found.begin() + end, written.begin() + begin)) {
            return FixRefusal::RelocatedBytes;
        }
    }
    return FixRefusal::None;
}

std::string_view RefusalReason(FixRefusal refusal) {
    switch (refusal) {
    case FixRefusal::None:
        return {};
    case FixRefusal::Program32:
        return "32-bit program";
    case FixRefusal::Program64:
        return "64-bit program";
    case FixRefusal::ProgramWide:
        return "32/64-bit program";
    case FixRefusal::DataSegment:
        return "data segment";
    case FixRefusal::NotCode:
        return "not code";
    case FixRefusal::RelocatedBytes:
        return "relocated bytes";
    case FixRefusal::JumpTarget:
        return "jump target";
    case FixRefusal::UnreadableCode:
        return "unreadable code";
    }
    return {};
}

std::string RefusalNote(FixRefusal refusal) {
    // The leading space lets the note follow other text directly, and None adds nothing.
    return refusal == FixRefusal::None ? std::string()
                                       : " not changed: " + std::string(RefusalReason(refusal));
}

} // namespace dw
