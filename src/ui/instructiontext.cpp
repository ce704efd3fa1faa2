#include "ui/instructiontext.h"

#include "exe/disassembler.h"
#include "platform/hex.h"

namespace dw::ui {

QString InstructionText(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    // 16-bit code reads as instructions; bytes that begin none (data, a cut-off tail) stay hex.
    static const exe::Disassembler decoder;
    std::string text = HexText(bytes);
    std::string decoded;
    for (const exe::Instruction& instruction : decoder.Decode(bytes)) {
        if (!decoded.empty()) {
            decoded += "; ";
        }
        decoded += instruction.Valid
                       ? instruction.Text
                       : HexText(std::string_view(bytes).substr(
                             static_cast<std::size_t>(instruction.Offset),
                             static_cast<std::size_t>(instruction.Size)));
    }
    return QString::fromLatin1(text + " (" + decoded + ")");
}

} // namespace dw::ui
