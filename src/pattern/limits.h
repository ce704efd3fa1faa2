#pragma once

// The limits of the pattern engine, each with the reason it exists.

#include <cstddef>

namespace dw {

// Longest line of a pattern file: the format's short texts hold 255 characters. A longer line is
// an error, never cut, because a cut find text matches bytes that are no instance.
inline constexpr std::size_t PatternLineLimit = 255;

// Eleven variables, %0 to %A; a higher number names none and never matches.
inline constexpr int VariableCount = 11;

// Failed tries of the rest of a pattern after a gap whose outcome depends on variables bound
// before the gap are kept in a table of at most this many entries (some 40 MB), which starts
// afresh when full. Tries that depend on no such variable are kept in a bit table of one bit per
// gap and data position, which needs no limit.
inline constexpr std::size_t MaxRememberedBindings = std::size_t{1} << 20;

} // namespace dw
