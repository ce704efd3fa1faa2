/*
 * One test for control bytes serves both the refusal of a path and its printable form.
 */
#include "log/safename.h"

#include <algorithm>

namespace dw {

namespace {

bool IsControl(char c) {
    // As a signed char, 80h and above would be negative and so below 20h.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool LogCanCarry(std::string_view path) {
    return std::none_of(path.begin(), path.end(), IsControl);
}

std::string PrintableName(std::string_view path) {
    std::string shown(path);
    std::replace_if(shown.begin(), shown.end(), IsControl, '?');
    return shown;
}

} // namespace dw
