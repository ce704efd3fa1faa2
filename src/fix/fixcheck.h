#pragma once

// Whether a fix entry rewrites whole instructions: the bytes it finds and the bytes it writes must
// each decode into complete instructions that end at the same boundary, or a patched program
// runs on into the middle of an instruction.

#include "exe/disassembler.h"

#include <optional>
#include <string>

namespace dw {
class TMMatch;
}

namespace dw::exe {

// Checks one pair of byte strings of the same length, where the bytes behind `written`'s last
// changed byte are kept. Returns what is wrong, or nothing when both decode into whole
// instructions up to a common boundary at or behind the last changed byte.
std::optional<std::string> CheckRewrite(const Disassembler& decoder, const std::string& found,
                                        const std::string& written);

// Checks a fix entry for every combination of its set members (variables and any-byte elements
// take representative values). Returns the first fault, naming the entry, or nothing. An entry
// that writes nothing passes.
std::optional<std::string> CheckFixEntry(const Disassembler& decoder, const TMMatch& entry);

} // namespace dw::exe
