// The 16-bit decoder: texts, sizes and offsets, relative jumps and calls with their targets, and
// bytes that begin no instruction.

#include "exe/disassembler.h"

#include <gtest/gtest.h>

namespace dw::exe {
namespace {

TEST(Disassembler, DecodesYearArithmeticAtItsFileOffset) {
    const Disassembler decoder;
    // mov ax,[bp+4] / add ax,-1900 / pop si / ret, as bcc ends "return year - 1900;"
    const auto code = decoder.Decode("\x8B\x46\x04\x05\x94\xF8\x5E\xC3", 0x55);
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(code[0], (Instruction{0x55, 3, "mov ax, word ptr [bp + 4]"}));
    EXPECT_EQ(code[1], (Instruction{0x58, 3, "add ax, 0xf894"}));
    EXPECT_EQ(code[2].Text, "pop si");
    EXPECT_EQ(code[3].Offset, 0x5C);
    EXPECT_FALSE(code[1].RelativeJump || code[1].RelativeCall);
}

TEST(Disassembler, GivesTheTargetsOfRelativeJumpsAndCalls) {
    const Disassembler decoder;
    const struct {
        const char* bytes;
        std::size_t length;
        bool jump, call;
        std::int64_t target;
    } cases[] = {
        {"\x74\x05", 2, true, false, 0x107},     // jz short, forward
        {"\xEB\xFE", 2, true, false, 0x100},     // jmp short to itself
        {"\xE8\x2D\x01", 3, false, true, 0x230}, // call near
        {"\xE9\x00\xFF", 3, true, false, 0x003}, // jmp near, backward
        {"\xE2\xFC", 2, true, false, 0xFE},      // loop
        {"\xFF\xD3", 2, false, false, -1},       // call bx: no displacement
        {"\xCD\x81", 2, false, false, -1},       // int 81h
    };
    for (const auto& c : cases) {
        const auto code = decoder.Decode({c.bytes, c.length}, 0x100);
        ASSERT_EQ(code.size(), 1u) << c.bytes;
        EXPECT_EQ(code[0].RelativeJump, c.jump) << code[0].Text;
        EXPECT_EQ(code[0].RelativeCall, c.call) << code[0].Text;
        EXPECT_EQ(code[0].Target, c.target) << code[0].Text;
    }
}

TEST(Disassembler, KeepsJumpTargetsInTheirSegmentOfTheFile) {
    const Disassembler decoder;
    const auto code = decoder.Decode("\xEB\x10", 0x1FFF0);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].Target, 0x10002);
}

TEST(Disassembler, GivesUndecodableAndCutOffBytesOneByOne) {
    const Disassembler decoder;
    // FF /7 is no instruction, and a lone FF is cut off; decoding goes on behind each
    const auto invalid = decoder.Decode("\xFF\xFF", 0);
    ASSERT_EQ(invalid.size(), 2u);
    EXPECT_EQ(invalid[0], (Instruction{0, 1, "db 0xff", false}));
    EXPECT_EQ(invalid[1], (Instruction{1, 1, "db 0xff", false}));
    // mov ax,imm16 cut after its opcode
    const auto cut = decoder.Decode("\x90\xB8", 0x10);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], (Instruction{0x10, 1, "nop"}));
    EXPECT_EQ(cut[1], (Instruction{0x11, 1, "db 0xb8", false}));
    EXPECT_TRUE(decoder.Decode("", 0).empty());
}

} // namespace
} // namespace dw::exe
