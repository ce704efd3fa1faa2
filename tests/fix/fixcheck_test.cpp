// The instruction-level check of fix entries: sound fixes pass, fixes that cut or swallow an
// instruction are refused with the entry's name.

#include "fix/fixcheck.h"
#include "pattern/mmatch.h"

#include <gtest/gtest.h>

namespace dw::exe {
namespace {

TMMatch Entry(const char* name, const char* find, const char* replace) {
    TMMatch m;
    m.Name = name;
    m.CompileFind(find);
    m.CompileReplace(replace);
    return m;
}

TEST(FixCheck, PassesFixesThatRewriteWholeInstructions) {
    const Disassembler decoder;
    const TMMatch sound[] = {
        Entry("SubAx1900Aam", "2D 6C 07 D4 0A", "CD 81 90"),
        Entry("SetDate", "81 C1 6C 07 B4 2B CD 21", "91 CD 81 91"),
        Entry("RtcJc", "B4 04 CD 1A 72 ?? B5 19", "?? ?? ?? ?? ?? ?? 90 90"),
        // the next instruction's opcode, from a set, is kept and so not checked
        Entry("AddAxNext", "05 6C 07 [50 5E 89]", "CD 81 90 ??"),
        // an address carried over by variables
        Entry("MovMem", "B8 6C 07 03 06 %1 %2", "A1 %1 %2 CD 81 90 90"),
        Entry("ReportOnly", "3D 64 00 [72 73]", "??"),
    };
    for (const TMMatch& m : sound)
        EXPECT_EQ(CheckFixEntry(decoder, m), std::nullopt) << m.Name;
}

TEST(FixCheck, RefusesAFixThatEndsInsideAnInstruction) {
    const Disassembler decoder;
    const struct {
        TMMatch entry;
        const char* says;
    } bad[] = {
        // MOV AX,imm16 written over SUB AX,1900 swallows the next instruction's first byte
        {Entry("SwallowsTheNext", "2D 6C 07 [50 5E]", "90 B8"), "do not end an instruction"},
        // the fix writes into the next instruction, which the pattern holds only in part
        {Entry("WritesPastTheMatch", "05 6C 07 89", "CD 81 90 90"), "no whole instruction"},
        // the fix writes beyond the instruction the pattern ends with
        {Entry("WritesTooFar", "2D 6C 07 D4", "CD 81 90 90"), "no whole instruction"},
        // the found bytes are no code at all
        {Entry("NoCode", "FF FF 6C 07", "90 90 90 90"), "no whole instruction"},
    };
    for (const auto& b : bad) {
        const auto fault = CheckFixEntry(decoder, b.entry);
        ASSERT_TRUE(fault.has_value()) << b.entry.Name;
        EXPECT_NE(fault->find("entry " + b.entry.Name + ":"), std::string::npos) << *fault;
        EXPECT_NE(fault->find(b.says), std::string::npos) << *fault;
    }
}

TEST(FixCheck, TriesEveryMemberOfASet) {
    const Disassembler decoder;
    // Fine for MOV AX,CX (89 C8), but 8B C1 is the same length and 8A 46 d one byte longer.
    const TMMatch m = Entry("OneMemberFails", "[89 8A] [C8 46] 2D 6C 07", "?? ?? CD 81 90");
    const auto fault = CheckFixEntry(decoder, m);
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find("OneMemberFails"), std::string::npos);
}

} // namespace
} // namespace dw::exe
