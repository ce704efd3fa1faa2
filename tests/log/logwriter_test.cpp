/*
 * Checks the way of a found instance into the log: HexDump turns its bytes into text, LogInstance
 * shows the message and writes the record, and OutputSlots appends the lines to the file opened
 * for a slot. A slot is opened, written and closed in that order; its written flag is set by a
 * write that succeeds and cleared by closing. Write limits act as a full disk. One test also loads
 * the written record with LoadFindRecs, so that writer and reader are held to the same format.
 */
#include "log/findrec.h"
#include "log/logfile.h"
#include "log/outputslots.h"
#include "pattern/mmatch.h"
#include "support/writefault.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/tempdir.h"

#include <array>
#include <gtest/gtest.h>
#include <numeric>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::RecordingDisplay;
using testing::TempDir;
using testing::WriteBytes;

std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const auto line : lines) {
        text.append(line).append("\r\n");
    }
    return text;
}

class SlotsTest : public ::testing::Test {
protected:
    // Closing is repeated for slots that a test has closed already or never opened, so CloseOutput
    // has to accept both. The write limits are kept outside the fixture and would otherwise reach
    // later tests.
    ~SlotsTest() override {
        for (int slot = 0; slot < OutputSlotCount; ++slot) {
            slots.CloseOutput(slot);
        }
        testhooks::ClearWriteLimits();
    }
    // Declared before the slots, so it is destroyed after them and the directory outlives the
    // outputs.
    TempDir dir;
    OutputSlots slots;
};

TEST_F(SlotsTest, AppendsToAnExistingFileAndCreatesAMissingOne) {
    const std::string existing = dir / "KRVFind.Log";
    WriteBytes(existing, "old\r\n");
    slots.OpenOutput(LogSlot, existing);
    slots.OpenOutput(CopyBatchSlot, dir / "COPYFILE.BAT");
    // Opening alone does not count as writing. The batch file gets no line, so its flag is still
    // clear after the log's flag is set.
    EXPECT_FALSE(slots.OutputWritten(LogSlot));
    slots.WriteOutputLine(LogSlot, "new");
    slots.WriteOutputFmt(LogSlot, "Find In %s at %d, (%s)", "X", 7, "N");
    EXPECT_TRUE(slots.OutputWritten(LogSlot));
    EXPECT_FALSE(slots.OutputWritten(CopyBatchSlot));
    slots.CloseOutput(LogSlot);
    slots.CloseOutput(CopyBatchSlot);

    EXPECT_FALSE(slots.OutputWritten(LogSlot));
    EXPECT_EQ(ReadBytes(existing), "old\r\nnew\r\nFind In X at 7, (N)\r\n");
    EXPECT_EQ(ReadBytes(dir / "COPYFILE.BAT"), "");
}

// The line has 5 + 304 + 1 + 300 = 610 characters before its line end, so a fixed buffer of a few
// hundred would cut it.
TEST_F(SlotsTest, LongLinesAreWrittenWhole) {
    const std::string path(300, 'p');
    slots.OpenOutput(CopyBatchSlot, dir / "COPYFILE.BAT");
    slots.WriteOutputFmt(CopyBatchSlot, "COPY %s %s", path + ".~20", path);
    slots.CloseOutput(CopyBatchSlot);
    EXPECT_EQ(ReadBytes(dir / "COPYFILE.BAT"), "COPY " + path + ".~20 " + path + "\r\n");
}

// The two ways of writing have their own message texts, including the two spaces before "Write",
// and the test holds them to the letter.
TEST_F(SlotsTest, ShortWritesRaiseTheirOwnErrorAndLeaveTheFlagClear) {
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string message;
    };
    const std::array<Case, 2> cases{{
        {"line", [this] { slots.WriteOutputLine(LogSlot, "0123456789"); }, "File  Write Error: "},
        {"formatted", [this] { slots.WriteOutputFmt(LogSlot, "%s", "0123456789"); },
         "Log File  Write Error: "},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = dir / (std::string(c.name) + ".log");
        // Five of the ten characters fit. Each case has a log of its own, so neither the limit nor
        // leftover bytes carry over to the next.
        testhooks::LimitWrites(log, 5);
        slots.OpenOutput(LogSlot, log);
        try {
            c.write();
            ADD_FAILURE() << "no error";
        } catch (const TUserException& error) {
            // The program's message, then the file and the system's reason: a full disk says so.
            EXPECT_EQ(error.what(), c.message + ("\"" + log + "\": No space left on device"));
        }
        // The flag tells of complete writes, so a line that was cut short must not set it.
        EXPECT_FALSE(slots.OutputWritten(LogSlot));
        slots.CloseOutput(LogSlot);
    }
}

TEST_F(SlotsTest, AFileThatCannotBeCreatedFailsAtTheFirstWrite) {
    // Opening must not throw here, since this call stands outside EXPECT_THROW; the error belongs
    // to the first write.
    slots.OpenOutput(LogSlot, dir / "missing-dir/KRVFind.Log");
    EXPECT_THROW(slots.WriteOutputLine(LogSlot, "x"), TUserException);
}

TEST(HexDump, RendersSixteenBytesPerLine) {
    std::array<std::uint8_t, 40> bytes{};
    // The values count up from F0 and wrap around after FF, so the seventeenth byte is 00.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xF0});
    EXPECT_EQ(HexDump(bytes.data(), 0, 40), "");
    EXPECT_EQ(HexDump(bytes.data(), 3, 40), "F0 F1 F2 ");
    // The last argument is the number of bytes available, and it caps the number asked for: 80
    // asked with 2 available gives two.
    EXPECT_EQ(HexDump(bytes.data(), 80, 2), "F0 F1 ");
    const std::string seventeen = HexDump(bytes.data(), 17, 40);
    // The line break comes between lines, after sixteen bytes, and not after a last line that is
    // partly filled.
    EXPECT_EQ(seventeen, "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \r\n00 ");
    // Long contexts are never cut: 40 bytes take more than 100 characters over three lines.
    EXPECT_EQ(HexToBytes(HexDump(bytes.data(), 40, 40)),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Logs one instance of the match record DATECMP into a fresh log.
class LogInstanceTest : public SlotsTest {
protected:
    // An empty replacement stands for an instance that was found but not changed.
    void LogOne(const std::string& path, std::int64_t position, const std::string& found,
                const std::string& replacement, int instanceNumber) {
        TMMatch match;
        match.Name = "DATECMP";
        TKRVSeek seek(&display, nullptr);
        // The number must be set before LogInstance is called, because it is passed on from here
        // and appears, padded to three places, in front of the message.
        seek.Tally.InstancesFound = instanceNumber;
        seek.Outputs.OpenOutput(LogSlot, log);
        LogInstance(path, position, found, replacement, match, seek, seek.Outputs,
                    seek.Tally.InstancesFound);
        // The log is closed before the test reads it, so the record is complete on disk by then.
        seek.Outputs.CloseOutput(LogSlot);
    }

    RecordingDisplay display;
    // The initializer can use dir because the base class is constructed before the members of this
    // one.
    const std::string log = dir / "KRVFind.Log";
};

// The example of a fixed instance: written by the log writer, read back by the reader.
TEST_F(LogInstanceTest, PayrollRecordIsWrittenAndReadBackExactly) {
    std::array<std::uint8_t, 80> window{0x8B, 0x46, 0xFC, 0x3D, 0x10, 0x00, 0x75, 0x05, 0xB8,
                                        0x01, 0x00, 0xEB, 0x02, 0x33, 0xC0, 0x89, 0x46, 0xFA,
                                        0x8B, 0x46, 0xF8, 0x2B, 0x46, 0xF4, 0x89, 0x46, 0xF6,
                                        0x83, 0x7E, 0xF6, 0x00, 0x7D, 0x2D, 0x6C, 0x07, 0x89};
    // The 44 bytes after the written-out 36 get the values 10 to 3B, so a shifted or missing byte
    // would show in the dump.
    std::iota(window.begin() + 36, window.end(), std::uint8_t{0x10});
    // The found context must be dumped before the patch below, because both dumps are made from
    // the same buffer.
    const std::string found = HexDump(window.data(), 80, 80);
    std::fill_n(window.begin() + 32, 4, std::uint8_t{0x90});
    // The dump ends with the last patched byte: 32 unchanged bytes and the four of 90 make 36.
    const std::string replacement = HexDump(window.data(), 36, 80);

    LogOne("C:\\APPS\\PAYROLL.EXE", 4096, found, replacement, 1);

    EXPECT_EQ(display.Messages,
              std::vector<std::string>{"  1 C:\\APPS\\PAYROLL.EXE,4096 Modified"});
    EXPECT_EQ(ReadBytes(log), Lines({
                                  "Find In C:\\APPS\\PAYROLL.EXE at 4096, (DATECMP)",
                                  "8B 46 FC 3D 10 00 75 05 B8 01 00 EB 02 33 C0 89 ",
                                  "46 FA 8B 46 F8 2B 46 F4 89 46 F6 83 7E F6 00 7D ",
                                  "2D 6C 07 89 10 11 12 13 14 15 16 17 18 19 1A 1B ",
                                  "1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B ",
                                  "2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B ",
                                  "Repl With ",
                                  "8B 46 FC 3D 10 00 75 05 B8 01 00 EB 02 33 C0 89 ",
                                  "46 FA 8B 46 F8 2B 46 F4 89 46 F6 83 7E F6 00 7D ",
                                  "90 90 90 90 ",
                                  "",
                              }));

    TKRVSeek undo;
    ASSERT_EQ(LoadFindRecs(undo, undo.Logged, log), 1);
    const auto& [path, rec] = undo.Logged.FindRecList.front();
    EXPECT_EQ(path, FindRecKey("C:\\APPS\\PAYROLL.EXE"));
    EXPECT_TRUE(rec->IsModified);
    // The first 32 bytes of both contexts are equal, so the position is 4096 + 32 = 4128. The
    // found bytes are cut to the four that the replacement covers, although 80 were logged.
    EXPECT_EQ(rec->Position, 4128);
    EXPECT_EQ(rec->ReplBytes, "\x90\x90\x90\x90");
    EXPECT_EQ(rec->FoundBytes, "\x2D\x6C\x07\x89");
}

// Without a replacement the message lacks "Modified" and the record goes from its byte line
// straight to the closing blank line. Undo relies on this, since the reader adds no record that
// has no replacement.
TEST_F(LogInstanceTest, AnInstanceOnlyFoundHasNoReplacementPart) {
    const std::array<std::uint8_t, 4> bytes{0x2D, 0x6C, 0x07, 0x89};
    LogOne("/apps/PAY.EXE", 7, HexDump(bytes.data(), 80, 4), "", 12);
    EXPECT_EQ(display.Messages, std::vector<std::string>{" 12 /apps/PAY.EXE,7"});
    EXPECT_EQ(ReadBytes(log), Lines({"Find In /apps/PAY.EXE at 7, (DATECMP)", "2D 6C 07 89 ", ""}));
}

} // namespace
} // namespace dw
