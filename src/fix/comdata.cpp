#include "fix/comdata.h"

#include "exe/disassembler.h"

#include <string>

namespace dw::fix {

namespace {

constexpr std::int64_t LoadAddress = 0x100;
constexpr int StartUpInstructions = 48; // the start-up code read for the DS it sets

bool IsReg(const exe::Operand& op, std::string_view reg) {
    return op.Type == exe::Operand::Kind::Reg && op.Reg == reg;
}

} // namespace

std::optional<std::int64_t> ComDataAddress(std::string_view image) {
    const exe::Disassembler decoder;
    std::int64_t at = 0;
    // The start-up code often begins with a jump over the run-time's data.
    const auto first = decoder.DecodeDetailed(image.substr(0, std::min<std::size_t>(image.size(), 3)));
    if (!first.empty() && first.front().Mnemonic == "jmp" && first.front().Plain.RelativeJump)
        at = first.front().Plain.Target;
    if (at < 0 || at >= static_cast<std::int64_t>(image.size()))
        return std::nullopt;
    const std::string_view code = image.substr(static_cast<std::size_t>(at), 256);
    const auto in = decoder.DecodeDetailed(code, at);
    // The register DS is loaded from, and what it holds: CS plus a number of paragraphs.
    std::string reg;
    std::int64_t paragraphs = 0;
    bool fromCs = false;
    bool csPushed = false; // the last push was PUSH CS
    for (std::size_t k = 0; k < in.size() && k < StartUpInstructions; ++k) {
        const exe::DetailedInstruction& i = in[k];
        if (!i.Plain.Valid || i.Plain.RelativeCall || i.Mnemonic == "ret" || i.Mnemonic == "retf")
            break;
        if (i.Operands.size() == 2 && i.Mnemonic == "mov" && IsReg(i.Operands[1], "cs") &&
            i.Operands[0].Type == exe::Operand::Kind::Reg) {
            reg = i.Operands[0].Reg;
            paragraphs = 0;
            fromCs = true;
        } else if (i.Operands.size() == 2 && i.Mnemonic == "add" && fromCs &&
                   IsReg(i.Operands[0], reg) && i.Operands[1].Type == exe::Operand::Kind::Imm) {
            paragraphs += i.Operands[1].Imm & 0xFFFF;
        } else if (i.Operands.size() == 2 && i.Mnemonic == "mov" && IsReg(i.Operands[0], "ds")) {
            if (!(fromCs && IsReg(i.Operands[1], reg)))
                return std::nullopt;
            return LoadAddress - 16 * paragraphs;
        } else if (!reg.empty() && !i.Operands.empty() && IsReg(i.Operands[0], reg)) {
            fromCs = false; // the register is loaded with something else
        } else if (i.Mnemonic == "pop" && !i.Operands.empty() && IsReg(i.Operands[0], "ds")) {
            return csPushed ? std::optional<std::int64_t>(LoadAddress) : std::nullopt;
        }
        if (i.Mnemonic == "push")
            csPushed = !i.Operands.empty() && IsReg(i.Operands[0], "cs");
    }
    return LoadAddress; // DS stays where DOS set it: the image's own segment
}

} // namespace dw::fix
