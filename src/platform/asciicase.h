#pragma once

// Upper case of the ASCII letters a-z only, whatever the locale: how DOS compares names.

#include <string>
#include <string_view>

namespace dw {

constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = UpperAscii(c);
    }
    return upper;
}

} // namespace dw
