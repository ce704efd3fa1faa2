#include "app/ui/instructiontext.h"

#include "platform/hex.h"

namespace dw::ui {

QString InstructionText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        AppendHexByte(text, static_cast<std::uint8_t>(byte));
    }
    return QString::fromLatin1(text);
}

} // namespace dw::ui
