#pragma once

// Names that the log and COPYFILE.BAT cannot carry: both are line-based texts, so a line break in
// a path would end a record early and could make up one of its own; other control characters are
// refused with them, since nothing shows them unambiguously.

#include <string>
#include <string_view>

namespace dw {

bool LogCanCarry(std::string_view path);

// The path with every control character shown as "?", for a message line.
std::string PrintableName(std::string_view path);

} // namespace dw
