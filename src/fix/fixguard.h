#pragma once

// Whether a fix may be written: only over 16-bit code, and never so that a byte the loader
// rewrites at load time changes.
//
// The fix policy, the rules that stand between a match and a rewrite, each because breaking it
// breaks a working program on every date:
// - Only 16-bit code. The 32-bit forms of the idioms are the same bytes as the 16-bit ones, and
//   the same bytes occur in correct 32- and 64-bit programs (a tm_year + 1900); INT 81h there
//   crashes. Which bytes are 16-bit code follows from the format (exe/exeimage.h): a COM image,
//   an MZ load module without a new header, NE code segments. PE, LE/LX, ELF, Mach-O: never.
// - Never under the loader. MZ relocation entries and NE relocation records name words the loader
//   rewrites at load time; a rewrite over one is overwritten or corrupts the patched bytes.
// - Never across a jump target (branchtargets.h). A branch elsewhere may land inside the matched
//   bytes; the instruction at such a target must stay byte-identical, or the path through the
//   branch runs into the middle of a new instruction.
// - Whole instructions (fixcheck.h). A fix entry must rewrite complete instructions that end at
//   the same boundary as the ones it replaces; the build refuses a pattern file that does not.
// - Right on every date the original was right. No byte pattern can tell today's year from a
//   stored birth year or a count of years; only the code around the instance can. An instance
//   whose value's origin and use the code does not show stays report-only.

#include "exe/exeimage.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dw {

enum class FixRefusal {
    None,
    Program32,
    Program64,
    ProgramWide, // an image for several CPUs of 32 and 64 bits
    DataSegment,
    NotCode,
    RelocatedBytes,
    JumpTarget,     // a branch lands on an instruction the rewrite changes or cuts
    UnreadableCode, // the code around it cannot be read, so no branch can be ruled out
};

// found and written: the instance's bytes at offset before and after the rewrite. A relocated
// word that the rewrite carries over unchanged at its own offset does not stop the fix.
FixRefusal CheckFix(const ExeImage& image, std::int64_t offset, std::span<const std::uint8_t> found,
                    std::span<const std::uint8_t> written);

// Why in a few words ("32-bit program"); empty for None.
std::string_view RefusalReason(FixRefusal refusal);
// The note the instance's message-area line ends with; empty for None.
std::string RefusalNote(FixRefusal refusal);

} // namespace dw
