#include "exe/disassembler.h"

#include <capstone/capstone.h>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace dw::exe {
namespace {

struct InsnFree {
    void operator()(cs_insn* insn) const { cs_free(insn, 1); }
};

Instruction InvalidByte(std::uint8_t byte, std::int64_t offset) {
    char text[12];
    std::snprintf(text, sizeof text, "db 0x%02x", byte);
    return {offset, 1, text, false};
}

bool InGroup(const cs_insn& insn, std::uint8_t group) {
    const cs_detail& detail = *insn.detail;
    for (std::uint8_t i = 0; i < detail.groups_count; ++i)
        if (detail.groups[i] == group)
            return true;
    return false;
}

// Every instruction of bytes in turn, as emit(insn, plain) with the decoder's own record, or
// emit(nullptr, plain) for a byte that begins none.
template <class Emit>
void Sweep(csh handle, std::string_view bytes, std::int64_t offset, Emit&& emit) {
    const std::unique_ptr<cs_insn, InsnFree> insn(cs_malloc(handle));
    const auto* code = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    std::uint64_t address = static_cast<std::uint64_t>(offset);
    while (left > 0) {
        const std::uint8_t* at = code;
        if (!cs_disasm_iter(handle, &code, &left, &address, insn.get())) {
            emit(nullptr, InvalidByte(*at, static_cast<std::int64_t>(address)));
            ++code;
            --left;
            ++address;
            continue;
        }
        Instruction i;
        i.Offset = static_cast<std::int64_t>(insn->address);
        i.Size = insn->size;
        i.Text = insn->mnemonic;
        if (insn->op_str[0] != '\0')
            i.Text += std::string(" ") + insn->op_str;
        const cs_x86& x86 = insn->detail->x86;
        const bool relative = InGroup(*insn, CS_GRP_BRANCH_RELATIVE) && x86.op_count == 1 &&
                              x86.operands[0].type == X86_OP_IMM;
        if (relative) {
            i.RelativeCall = InGroup(*insn, CS_GRP_CALL);
            i.RelativeJump = !i.RelativeCall;
            // A near target wraps within its 64 KiB segment, which the decoder counts from
            // file offset 0; the segment's place in the file is added back.
            i.Target = (i.Offset & ~std::int64_t{0xFFFF}) | (x86.operands[0].imm & 0xFFFF);
        }
        emit(insn.get(), std::move(i));
    }
}

} // namespace

namespace {

// Capstone 4 sorts its table of implicit registers on the first detailed decode, unguarded: two
// threads on their first instructions at once may read it half sorted and lose an operand, and
// the walk over the code then decides on what is not there. One decode before all others, once
// a process, leaves the table sorted for every thread.
void FirstDecodeAlone() {
    static std::once_flag once;
    std::call_once(once, [] {
        csh handle = 0;
        if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK)
            return;
        cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
        static const std::uint8_t code[] = {0x05, 0x6C, 0x07, 0xEC}; // add ax,1900 / in al,dx
        cs_insn* insn = nullptr;
        const std::size_t count = cs_disasm(handle, code, sizeof code, 0, 0, &insn);
        cs_free(insn, count);
        cs_close(&handle);
    });
}

} // namespace

Disassembler::Disassembler() {
    FirstDecodeAlone();
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK)
        throw std::runtime_error("the x86 disassembler cannot be opened");
    // Details give the instruction groups, which tell relative jumps and calls.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    handle_ = handle;
}

Disassembler::~Disassembler() {
    csh handle = handle_;
    cs_close(&handle);
}

std::vector<Instruction> Disassembler::Decode(std::string_view bytes, std::int64_t offset) const {
    // Without the operands apart: a sweep of a whole program for its jump targets needs none.
    std::vector<Instruction> out;
    Sweep(handle_, bytes, offset,
          [&out](const cs_insn*, Instruction&& plain) { out.push_back(std::move(plain)); });
    return out;
}

std::vector<DetailedInstruction> Disassembler::DecodeDetailed(std::string_view bytes,
                                                              std::int64_t offset) const {
    std::vector<DetailedInstruction> out;
    const csh handle = handle_;
    const auto name = [handle](unsigned reg) {
        const char* n = reg == X86_REG_INVALID ? nullptr : cs_reg_name(handle, reg);
        return n != nullptr ? std::string_view(n) : std::string_view();
    };
    Sweep(handle_, bytes, offset, [&](const cs_insn* insn, Instruction&& plain) {
        if (insn == nullptr) {
            out.push_back({std::move(plain), "db", {}});
            return;
        }
        DetailedInstruction d{std::move(plain), insn->mnemonic, {}};
        const cs_x86& x86 = insn->detail->x86;
        d.Operands.reserve(x86.op_count);
        for (std::uint8_t k = 0; k < x86.op_count; ++k) {
            const cs_x86_op& op = x86.operands[k];
            Operand o;
            o.Size = op.size;
            if (op.type == X86_OP_REG) {
                o.Type = Operand::Kind::Reg;
                o.Reg = name(op.reg);
            } else if (op.type == X86_OP_IMM) {
                o.Type = Operand::Kind::Imm;
                o.Imm = op.imm;
            } else if (op.type == X86_OP_MEM) {
                o.Type = Operand::Kind::Mem;
                o.Base = name(op.mem.base);
                o.Index = name(op.mem.index);
                o.Segment = name(op.mem.segment);
                o.Imm = op.mem.disp;
            }
            d.Operands.push_back(std::move(o));
        }
        out.push_back(std::move(d));
    });
    return out;
}

} // namespace dw::exe
