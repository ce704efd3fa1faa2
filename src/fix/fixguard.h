#pragma once

// Whether a fix may be written: only over 16-bit code, and never so that a byte the loader
// rewrites at load time changes.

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
