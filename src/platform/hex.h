#pragma once

// Hexadecimal digits as pattern texts and the log write and read them.

#include <cstdint>
#include <string>

namespace dw {

inline constexpr char UpperHexDigits[] = "0123456789ABCDEF";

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

} // namespace dw
