/*
 * Turns an instance's bytes into one line: first all bytes in hex, then in parentheses what they
 * decode to, with "; " between the parts. The bytes B4 2A CD 21 give "B4 2A CD 21 (", two
 * instructions and ")".
 */
#include "app/ui/instructiontext.h"

#include "exe/disassembler.h"
#include "platform/hex.h"

namespace dw::ui {

namespace {

std::string HexText(const std::string& bytes) {
    std::string text;
    // Two digits and a space for each byte.
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        // Without the cast a byte from 0x80 up would be negative where char is signed.
        AppendHexByte(text, static_cast<std::uint8_t>(byte));
    }
    return text;
}

} // namespace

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
                       : HexText(bytes.substr(static_cast<std::size_t>(instruction.Offset),
                                              static_cast<std::size_t>(instruction.Size)));
    }
    return QString::fromLatin1(text + " (" + decoded + ")");
}

} // namespace dw::ui
