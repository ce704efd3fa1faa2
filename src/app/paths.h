#pragma once

// Paths the main window and the companion build from the program's home and the target fields.

#include <string>

namespace dw {

// The folder that holds the running program, without a trailing separator.
std::string ProgramHomeDir();

// Everything up to and including the last colon; empty when there is none.
std::string DrivePart(const std::string& text);

// dir + name when dir ends with a separator, else dir + separator + name.
std::string JoinPath(const std::string& dir, const std::string& name);

} // namespace dw
