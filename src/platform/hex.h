#pragma once

// Hexadecimal digits as pattern texts and the log write and read them.

#include <cstdint>
#include <string>
#include <string_view>

namespace dw {

inline constexpr char UpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char LowerHexDigits[] = "0123456789abcdef";

// 0..15 for 0-9, A-F and a-f; -1 for any other character.
constexpr int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Two upper-case digits.
inline void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += UpperHexDigits[byte >> 4];
    out += UpperHexDigits[byte & 0x0F];
}

// Every byte as two digits, separator between them: "2D 6C 07", or "2d6c07" for JSON.
inline std::string HexText(std::string_view bytes, std::string_view separator = " ",
                           const char (&digits)[17] = UpperHexDigits) {
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (!text.empty()) {
            text += separator;
        }
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace dw
