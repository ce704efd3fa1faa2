#pragma once

// Reading pattern files: the line reader that passes over comments and blank lines.
// LoadPatternSet (pattern/patternset.h) builds on it.

#include "pattern/limits.h"
#include "platform/textfile.h"

#include <string>

namespace dw {

// The next line that is not empty and does not begin (after spaces) with ";", "*" or a control
// character; an empty text at the end of the file. A line that is not skipped and is longer than
// PatternLineLimit raises a user error naming its line number.
std::string ReadPatternLine(TextReader& file);

} // namespace dw
