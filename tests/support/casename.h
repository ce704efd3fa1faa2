#pragma once

// A name for a case of a parameterised test, made of a text of the case and its place in the
// table: stable from build to build, unique, and readable in the list of tests.

#include <cctype>
#include <cstddef>
#include <string>

namespace dw::testing {

inline std::string SanitizedCaseName(const char* text, std::size_t index) {
    std::string name;
    for (const char* c = text; *c != '\0' && name.size() < 40; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        name += std::isalnum(byte) != 0 ? static_cast<char>(byte) : '_';
    }
    return name + (name.empty() ? "" : "_") + std::to_string(index);
}

} // namespace dw::testing
