#pragma once

// How the results and the question box show machine code: hex bytes for now, one place to put a
// disassembler's text later.

#include <QString>
#include <string>

namespace dw::ui {

// "2D 6C 07"; an empty text for no bytes.
QString InstructionText(const std::string& bytes);

} // namespace dw::ui
