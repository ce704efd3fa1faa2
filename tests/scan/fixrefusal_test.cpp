// What a Fix (yes to all) leaves alone: everything but 16-bit code, the bytes the loader
// relocates, and an instruction that a jump or call lands on. Each such instance is still found,
// its message-area line says why it was not changed, and its log record has no replacement.

#include "log/outputslots.h"
#include "scan/searchrun.h"
#include "support/dosimage.h"
#include "support/exebuilder.h"
#include "support/nasm.h"

#include <filesystem>

namespace dw::testing {
namespace {

class FixRefusal : public SearchRun {
protected:
    struct Outcome {
        std::string line; // the instance's message-area line, from the first comma on
        std::string bytes;
        bool logged = false; // one record in the log
        bool loggedReplacement = false;
    };

    // A Fix run with yes to all over one file holding one instance.
    Outcome Fix(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        WriteBytes(path, bytes);
        SetFix(true);
        display.Messages.clear();
        EXPECT_EQ(Search(path), 1) << name;
        seek.Outputs.CloseOutput(LogSlot);
        const std::string log = ReadBytes(LogPath());
        std::filesystem::remove(LogPath());
        seek.Outputs.OpenOutput(LogSlot, LogPath()); // a fresh log for the next run
        Outcome outcome;
        outcome.bytes = ReadBytes(path);
        for (const std::string& line : display.Messages) {
            if (line.find(path + ",") != std::string::npos) {
                outcome.line = line.substr(line.rfind(','));
            }
        }
        outcome.logged = log.find("Find In " + path + " at ") != std::string::npos;
        outcome.loggedReplacement = log.find("Repl With") != std::string::npos;
        return outcome;
    }

    void LoadShippedPatterns() { seek.LoadPatterns(SHIPPED_PATTERN_KRV); }
};

// Idioms that are fixes in the shipped library, in their 16-bit and their 66h-prefixed form.
const std::string SubAx1900Aam("\x2D\x6C\x07\xD4\x0A", 5);
const std::string SubAx1900AamFixed("\xCD\x81\x90\xD4\x0A", 5);
const std::string SetDate("\x81\xC1\x6C\x07\xB4\x2B\xCD\x21", 8);
const std::string SetDateFixed("\x91\xCD\x81\x91\xB4\x2B\xCD\x21", 8);
const std::string RtcCentury("\xB4\x04\xCD\x1A\xB5\x19", 6);
const std::string RtcCenturyFixed("\xB4\x04\xCD\x1A\x90\x90", 6);
const std::string Prefixed = "\x66";

// Code around the idioms: NOPs, which neither jump nor match.
std::string Code(const std::string& idiom, std::size_t at = 0x40, std::size_t size = 0x100) {
    return With(std::string(size, '\x90'), at, idiom);
}

TEST_F(FixRefusal, OnlySixteenBitCodeThatTheLoaderLeavesAlone) {
    LoadShippedPatterns();
    const std::string nops(0x80, '\x90');
    const struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::string note; // "" when fixed
        std::string fixed;
    } cases[] = {
        {"COM", "A.COM", Code(SubAx1900Aam), "", Code(SubAx1900AamFixed)},
        // the SUB's immediate is a relocated word (a segment value)
        {"MZ, relocated word in the fix", "R.EXE", MzProgram(Code(SubAx1900Aam), {{0x41, 0}}),
         " not changed: relocated bytes", ""},
        // the relocated word is INT 1Ah, carried over unchanged by the fix
        {"MZ, relocated word kept", "K.EXE", MzProgram(Code(RtcCentury), {{0x42, 0}}), "",
         MzProgram(Code(RtcCenturyFixed), {{0x42, 0}})},
        {"NE code segment", "C.DLL", NeProgram(Code(SetDate), nops), "",
         NeProgram(Code(SetDateFixed), nops)},
        {"NE data segment", "D.DLL", NeProgram(nops, Code(SetDate)), " not changed: data segment",
         ""},
        {"PE32", "P.DLL", PeProgram(0x10B, Code(SubAx1900Aam)), " not changed: 32-bit program", ""},
        {"PE32, 66h form", "Q.DLL", PeProgram(0x10B, Code(Prefixed + SubAx1900Aam)),
         " not changed: 32-bit program", ""},
        {"PE32+", "P64.DLL", PeProgram(0x20B, Code(SetDate)), " not changed: 64-bit program", ""},
        {"PE32+, 66h form", "Q64.DLL", PeProgram(0x20B, Code(Prefixed + SetDate)),
         " not changed: 64-bit program", ""},
        {"ELF 32", "lib32.so", ElfProgram(1, Code(Prefixed + SetDate)),
         " not changed: 32-bit program", ""},
        {"ELF 64", "lib64.so", ElfProgram(2, Code(Prefixed + SubAx1900Aam)),
         " not changed: 64-bit program", ""},
        {"ELF 64, the plain form", "lib64b.so", ElfProgram(2, Code(SubAx1900Aam)),
         " not changed: 64-bit program", ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Fix(c.name, c.bytes);
        EXPECT_TRUE(outcome.logged) << c.what;
        if (c.note.empty()) {
            EXPECT_TRUE(outcome.line.ends_with(" Modified")) << c.what << ": " << outcome.line;
            EXPECT_EQ(outcome.bytes, c.fixed) << c.what;
            EXPECT_TRUE(outcome.loggedReplacement) << c.what;
        } else {
            EXPECT_TRUE(outcome.line.ends_with(c.note)) << c.what << ": " << outcome.line;
            EXPECT_EQ(outcome.bytes, c.bytes) << c.what;
            EXPECT_FALSE(outcome.loggedReplacement) << c.what;
        }
    }
}

// Carried-over bytes (%1 %2) keep a relocated word where it was: the fix may be made. Moved to
// another offset, the word would be written over.
TEST_F(FixRefusal, RelocatedWordCarriedOverInPlaceAllowsTheFix) {
    LoadPatterns({"@ 0", "6C 07", "# KeepSegment", "B8 %1 %2 2D 6C 07", "B8 %1 %2 CD 81 90",
                  "# MoveAddress", "B8 6C 07 03 06 %1 %2", "A1 %1 %2 CD 81 90 90"});
    const std::string keep("\xB8\x34\x12\x2D\x6C\x07", 6);
    const std::string kept("\xB8\x34\x12\xCD\x81\x90", 6);
    const std::string move("\xB8\x6C\x07\x03\x06\x34\x12", 7);
    const std::string keepProgram = MzProgram(Code(keep), {{0x41, 0}});
    EXPECT_EQ(Fix("KEEP.EXE", keepProgram).bytes, MzProgram(Code(kept), {{0x41, 0}}));
    const std::string moveProgram = MzProgram(Code(move), {{0x45, 0}});
    const Outcome moved = Fix("MOVE.EXE", moveProgram);
    EXPECT_TRUE(moved.line.ends_with(" not changed: relocated bytes")) << moved.line;
    EXPECT_EQ(moved.bytes, moveProgram);
}

// Programs assembled by NASM, where a branch elsewhere lands inside the matched bytes.
TEST_F(FixRefusal, AJumpTargetInsideTheMatchMustKeepItsInstruction) {
    LoadPatterns({"@ 0", "B4 04 CD 1A", "@ 1", "B8 6C 07", "# RtcCentury19", "B4 04 CD 1A B5 19",
                  "?? ?? ?? ?? 90 90", "# MovAddMem", "B8 6C 07 03 06 %1 %2",
                  "A1 %1 %2 CD 81 90 90"});
    // The idiom at the label "idiom", the branch (if any) after it, then the year variable.
    const auto program = [](const std::string& idiom, const std::string& branch) {
        return "org 100h\n"
               "    jmp short start\n"
               "year: dw 99\n"
               "start: cld\n" +
               idiom +
               "done: mov ax, 4C00h\n"
               "    int 21h\n"
               "elsewhere:\n" +
               branch + "    ret\n";
    };
    const std::string movAdd = "idiom: mov ax, 1900\n"
                               "inside: add ax, [year]\n";
    const std::string rtc = "idiom: mov ah, 04h\n"
                            "    int 1Ah\n"
                            "inside: mov ch, 19h\n";
    const struct Case {
        const char* what;
        std::string source;
        bool fixed;
    } cases[] = {
        {"JMP onto the ADD after MOV AX,1900", program(movAdd, "    jmp inside\n"), false},
        {"no branch into the match", program(movAdd, "    jmp done\n"), true},
        {"JMP onto the MOV, which the fix changes", program(movAdd, "    jmp idiom\n"), false},
        {"short Jcc onto the ADD", program(movAdd, "    jc inside\n"), false},
        {"CALL onto the ADD", program(movAdd, "    call inside\n"), false},
        {"JMP onto the MOV AH,04h, kept as it was", program(rtc, "    jmp idiom\n"), true},
        {"JMP onto the INT 1Ah, kept as it was", program(rtc, "    jmp idiom + 2\n"), true},
        {"JMP onto the MOV CH,19h, which the fix changes", program(rtc, "    jmp inside\n"), false},
        {"JMP into the middle of the MOV AH,04h", program(rtc, "    jmp idiom + 1\n"), false},
    };
    for (const Case& c : cases) {
        const std::string bytes = AssembleFlat(dir, c.source);
        const Outcome outcome = Fix("JUMP.COM", bytes);
        if (c.fixed) {
            EXPECT_NE(outcome.bytes, bytes) << c.what;
            EXPECT_TRUE(outcome.line.ends_with(" Modified")) << c.what << ": " << outcome.line;
        } else {
            EXPECT_EQ(outcome.bytes, bytes) << c.what;
            EXPECT_TRUE(outcome.line.ends_with(" not changed: jump target"))
                << c.what << ": " << outcome.line;
            EXPECT_FALSE(outcome.loggedReplacement) << c.what;
        }
    }
}

} // namespace
} // namespace dw::testing
