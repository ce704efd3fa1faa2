#pragma once

// 16-bit x86 instructions decoded from a file's bytes, for the pattern library's build-time check
// and for showing users what a match holds. The decoder behind it (Capstone) stays in the .cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dw::exe {

struct Instruction {
    std::int64_t Offset = 0; // file offset of its first byte
    int Size = 0;            // bytes, 1..15
    std::string Text;        // mnemonic and operands, "add ax, 0x76c"; "db 0x.." when not valid
    bool Valid = true;       // false: a byte that begins no instruction, or one cut off at the end
    bool RelativeJump = false; // JMP, Jcc, LOOP, JCXZ with a displacement
    bool RelativeCall = false; // CALL with a displacement
    std::int64_t Target = -1;  // for a relative jump or call: the file offset it goes to,
                               // within the same 64 KiB segment

    bool operator==(const Instruction&) const = default;
};

// An operand as the provenance walk reads it. Registers are named as the decoder names them
// ("ax", "cl", "bp"); a memory operand gives base, index, displacement and segment override.
// The names are the decoder's own constant texts, which live as long as the program: a code
// image holds tens of thousands of operands, and four strings each would make it several times
// larger.
struct Operand {
    enum class Kind { None, Reg, Imm, Mem };
    Kind Type = Kind::None;
    std::string_view Reg;                  // Reg: the register
    std::int64_t Imm = 0;                  // Imm: the value; Mem: the displacement
    std::string_view Base, Index, Segment; // Mem: empty where absent
    int Size = 0;                     // bytes: 1 or 2 (4 for 32-bit operands)
};

// An instruction with its mnemonic and operands apart, for the walk over a routine's code.
struct DetailedInstruction {
    Instruction Plain;
    std::string Mnemonic; // "add", "rep movsb"
    std::vector<Operand> Operands;
};

class Disassembler {
public:
    Disassembler(); // 16-bit real-mode code
    ~Disassembler();
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    // Decodes bytes that lie at file offset `offset`, one instruction after another to the end.
    // A byte that begins no instruction is given as one invalid instruction of one byte, and the
    // decoding goes on behind it, so every byte belongs to exactly one entry.
    std::vector<Instruction> Decode(std::string_view bytes, std::int64_t offset = 0) const;

    // The same with every operand apart; an invalid byte has the mnemonic "db" and no operands.
    std::vector<DetailedInstruction> DecodeDetailed(std::string_view bytes,
                                                    std::int64_t offset = 0) const;

private:
    std::size_t handle_ = 0;
};

} // namespace dw::exe
