#pragma once

// Where the relative jumps and calls of 16-bit code land. Compilers share code tails: a branch
// elsewhere may land inside the bytes a fix rewrites (a JMP onto the ADD after a MOV AX,1900), and
// a rewrite that moves the instruction boundary there, or changes the instruction, breaks the path
// through that branch. A linear sweep of the code finds the targets; a rewrite must leave the
// instruction at each target inside it as it was.

#include "exe/disassembler.h"
#include "exe/exeimage.h"
#include "fix/fixguard.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dw {

class File;

// How a stretch of 16-bit code turns a branch's displacement into a file offset.
struct CodeSegment {
    ByteRange Code;        // the bytes swept
    bool Wraps = false;    // near targets wrap within the 64 KiB that begin at Base
    std::int64_t Base = 0; // file offset of IP 0; only where Wraps
};

// A COM image runs at IP 100h, an NE code segment at IP 0, both in one segment of their own. An
// MZ load module spans segments whose bases only the running program knows: its targets are
// taken as the displacement gives them, unwrapped.
CodeSegment SegmentOf(const ExeImage& image, const ByteRange& stretch);

// The targets that the relative jumps and calls decoded from code (the bytes at file offset
// offset, within segment) give, inside segment.Code, appended to targets. Returns the offset
// behind the last instruction that begins before stopAt, where a sweep of the next piece goes on.
std::int64_t AddBranchTargets(const exe::Disassembler& decoder, std::string_view code,
                              std::int64_t offset, std::int64_t stopAt, const CodeSegment& segment,
                              std::vector<std::int64_t>& targets);

// Whether a rewrite of the bytes at offset keeps the instruction at every target inside them:
// the same bytes, beginning an instruction both in found and in written. Both go on with the
// same bytes past the rewritten ones (the file's next bytes), so that an instruction that ends
// behind the rewrite is seen whole; length is how many bytes the rewrite covers.
bool KeepsBranchTargets(const exe::Disassembler& decoder, std::int64_t offset, std::int64_t length,
                        std::span<const std::uint8_t> found, std::span<const std::uint8_t> written,
                        std::span<const std::int64_t> targets);

// The branch targets of one file's 16-bit code, each stretch swept once, when a rewrite in it is
// first checked, in bounded pieces.
class BranchTargets {
public:
    // JumpTarget where KeepsBranchTargets fails, UnreadableCode where the stretch that holds
    // offset cannot be read; the file is read only to sweep that stretch.
    FixRefusal Check(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset,
                     std::int64_t length, std::span<const std::uint8_t> found,
                     std::span<const std::uint8_t> written);

    // The sorted targets of the stretch of code that holds offset; nullptr outside 16-bit code
    // or where the stretch cannot be read.
    const std::vector<std::int64_t>* Of(File& file, std::int64_t size, const ExeImage& image,
                                        std::int64_t offset);

    // Sweeps ahead, on any thread, through an open of its own, the stretch that holds offset.
    // Check and Of use that sweep only where the file they are given holds the same bytes there,
    // so the result is the same as without it. The bytes kept for that check.
    std::int64_t Ahead(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset);

private:
    struct Swept {
        std::optional<std::vector<std::int64_t>> Targets; // nullopt: it could not be read
        std::optional<std::vector<std::uint8_t>> Ahead;   // the bytes swept ahead, unchecked
    };

    const exe::Disassembler& Decoder();

    // Made when first needed and let go after a sweep ahead: judges made ahead wait in numbers.
    std::unique_ptr<exe::Disassembler> decoder_;
    // By the stretch's first byte.
    std::map<std::int64_t, Swept> swept_;
};

} // namespace dw
