#pragma once

// Machine code written out in a test: Bytes({0x2D, 0x6C, 0x07}).

#include <initializer_list>
#include <string>

namespace dw::testing {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

} // namespace dw::testing
