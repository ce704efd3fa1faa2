/*
 * Works out which conversion of a printf-style format consumes a given argument word, and whether
 * it prints that word as two digits. FormatText cuts a zero-terminated text out of raw bytes;
 * ConversionOfWord walks such a text from the left, has ReadConversion parse at each '%', and adds
 * up the argument words taken so far. A conversion that cannot be read ends the walk with nullopt,
 * because the position of the arguments behind it would be a guess.
 */
#include "fix/printformat.h"

#include <cctype>

namespace dw::fix {

namespace {

// The zero byte must come while fewer than this many characters are gathered, so the longest text
// accepted has 255.
constexpr std::size_t LongestFormat = 256;

bool FormatChar(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
}

struct Conversion {
    std::size_t Begin = 0; // the '%'
    std::size_t End = 0;   // one past the conversion character
    std::size_t Words = 0; // argument words it takes, '*' widths included
    std::size_t StarWords = 0;
    bool Zero = false;
    int Width = -1;
    int Precision = -1;
    char Length = 0;
    char Type = 0;
};

// The conversion at format[at] == '%'; nullopt where it cannot be read.
std::optional<Conversion> ReadConversion(std::string_view f, std::size_t at) {
    Conversion c;
    c.Begin = at;
    std::size_t i = at + 1;
    for (; i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos; ++i)
        c.Zero = c.Zero || f[i] == '0';
    const auto number = [&f, &i, &c](int& into) {
        // A '*' takes its number from an argument, so the field keeps its preset value: "%*d"
        // leaves Width at -1 and later counts as InFull.
        if (i < f.size() && f[i] == '*') {
            ++c.StarWords;
            ++i;
            return;
        }
        int n = -1;
        // Stopping once n reaches 1000 keeps it from overflowing; in "%12345d" the 5 is left over,
        // is taken as the type, and the conversion is refused.
        for (; i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && n < 1000; ++i)
            n = (n < 0 ? 0 : n * 10) + (f[i] - '0');
        into = n;
    };
    number(c.Width);
    if (i < f.size() && f[i] == '.') {
        ++i;
        c.Precision = 0;
        number(c.Precision);
    }
    // h, l, L and the DOS compilers' far and near pointer marks.
    for (; i < f.size() && std::string_view("hlLFN").find(f[i]) != std::string_view::npos; ++i)
        c.Length = c.Length == 0 || f[i] == 'l' || f[i] == 'F' ? f[i] : c.Length;
    if (i >= f.size())
        return std::nullopt;
    c.Type = f[i];
    c.End = i + 1;
    const bool wide = c.Length == 'l' || c.Length == 'F';
    switch (c.Type) {
    case '%':
        c.Words = 0;
        break;
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
    case 's': case 'p': case 'n':
        c.Words = wide ? 2 : 1;
        break;
    case 'e': case 'E': case 'f': case 'g': case 'G':
        // Counted in 16-bit words: a double fills 4, an 80-bit long double 5.
        c.Words = c.Length == 'L' ? 5 : 4;
        break;
    default:
        return std::nullopt;
    }
    return c;
}

} // namespace

std::optional<std::string> FormatText(std::string_view bytes, std::size_t at) {
    std::string text;
    for (std::size_t i = at; i < bytes.size() && text.size() < LongestFormat; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return text.find('%') == std::string::npos ? std::nullopt
                                                       : std::optional<std::string>(text);
        if (!FormatChar(c))
            return std::nullopt;
        text += static_cast<char>(c);
    }
    return std::nullopt;
}

std::optional<FormatUse> ConversionOfWord(std::string_view format, std::size_t word) {
    std::size_t next = 0; // the first word of the conversion read next
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        const std::optional<Conversion> c = ReadConversion(format, i);
        if (!c)
            return std::nullopt;
        i = c->End - 1;
        // Star arguments come before the value, so they are stepped over first. For "%*d", word 0
        // is the width and yields Other, word 1 is the number.
        next += c->StarWords;
        const std::string conversion(format.substr(c->Begin, c->End - c->Begin));
        if (word < next)
            return FormatUse{Shown::Other, conversion, c->Begin, c->End};
        const std::size_t words = c->Words;
        // "%%" takes no words and so always passes on here. In "%ld %02d" words 0 and 1 belong to
        // the long, and word 2 reaches "%02d".
        if (word >= next + words) {
            next += words;
            continue;
        }
        FormatUse use{Shown::Other, conversion, c->Begin, c->End};
        const bool decimal = (c->Type == 'd' || c->Type == 'i' || c->Type == 'u') && words == 1;
        if (decimal) {
            const bool two = c->Width == 2 || c->Precision == 2;
            use.How = !two ? Shown::InFull
                      : c->Begin >= 2 && format.substr(c->Begin - 2, 2) == "19" ? Shown::AfterCentury
                                                                                : Shown::TwoDigits;
        }
        return use;
    }
    return std::nullopt;
}

} // namespace dw::fix
