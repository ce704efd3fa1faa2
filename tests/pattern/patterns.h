#pragma once

// Small helpers for the pattern engine's tests: compiled records from texts, bytes written in hex,
// and kinds spelled as letters.

#include "pattern/mmatch.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace dw::testing {

inline TMMatch Compiled(const std::string& find, const std::string& replace = "") {
    TMMatch m;
    m.CompileFind(find);
    m.CompileReplace(replace);
    return m;
}

// "B8 6C 07" -> the three bytes.
inline std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return out;
}

// The bytes as "B8 6C 07".
template <class Container> std::string Hex(const Container& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const auto b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Kinds as letters: L literal, A any byte, V variable, S set member, G gap.
inline std::string Kinds(const std::string& kinds) {
    std::string out;
    for (const char k : kinds) {
        out += "LAVSG?"[std::min<int>(static_cast<unsigned char>(k), 5)];
    }
    return out;
}

} // namespace dw::testing
