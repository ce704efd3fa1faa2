#pragma once

// What a printf-style format does with each argument word after it: the C run-time's printf,
// sprintf and fprintf are called with the format's address, and the words pushed after it are the
// values of its conversions in order. Reading the format tells how a value is shown: "%02d" as
// two digits, "%d" in full, "19%02d" as two digits behind a literal century.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dw::fix {

enum class Shown {
    TwoDigits,    // %02d, %2d, %.2d
    AfterCentury, // two digits behind a literal "19": 1900 or 19100 in 2000
    InFull,       // %d, %u, %i of any other width
    Other,        // %x, %c, %s, a pointer, or a word of a longer value
};

struct FormatUse {
    Shown How = Shown::Other;
    std::string Conversion; // "%02d"
    std::size_t Begin = 0;  // where the conversion's '%' stands in the format
    std::size_t End = 0;    // one past its last character
};

// The text of a format at bytes[at], ended by its zero byte: printable ASCII, tabs and line ends,
// at least one conversion; nullopt for anything else.
std::optional<std::string> FormatText(std::string_view bytes, std::size_t at);

// The conversion that takes argument word `word` (0: the first word after the format); nullopt
// where the format ends before it or a conversion cannot be read.
std::optional<FormatUse> ConversionOfWord(std::string_view format, std::size_t word);

} // namespace dw::fix
