#pragma once

// Writing pattern files in canonical form: filler letters spread through the pattern texts.
// TMMatch::FindText / ReplaceText give the texts, WritePatterns (pattern/patternset.h) writes the file.

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace dw {

// After each character of text, twice: with probability 49 in 100 one letter of G..Z. No filler
// is added where it would make the result longer than limit; text itself is never cut.
std::string AddFillers(std::string_view text, std::mt19937& random, std::size_t limit = 255);

} // namespace dw
