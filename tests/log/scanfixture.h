#pragma once

// A program home (pattern file, log, COPYFILE.BAT) and a target tree in real temporary
// directories, and one call that runs a command through the shared driver as the main window does.

#include "commands/rundriver.h"
#include "log/outputslots.h"
#include "platform/exceptions.h"
#include "support/writefault.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace dw::testing {

// One anchor and one match record: B8 6C 07 3D x y becomes B8 6C 07 3D 90 90.
inline constexpr const char* TestPatterns = "; test patterns\r\n"
                                            "@ 0\r\n"
                                            "B8 6C 07\r\n"
                                            "# DATECMP\r\n"
                                            "B8 6C 07 3D ?? ??\r\n"
                                            "?? ?? ?? ?? 90 90\r\n";

// An instance of the test pattern, told apart by its last two bytes.
inline std::string Instance(char a, char b) {
    return std::string("\xB8\x6C\x07\x3D", 4) + a + b;
}
inline const std::string Patched = std::string("\xB8\x6C\x07\x3D\x90\x90", 6);

// Filler that holds no anchor, and no branch opcode (70h and above): read as 16-bit code, it
// jumps nowhere, so no jump target stops a fix.
inline std::string Filler(std::size_t length, char seed = 0) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((static_cast<std::size_t>(seed) + i * 7) % 0x70);
    }
    return bytes;
}

struct RunOutcome {
    std::string error; // the error box's message, empty when none
    bool aborted = false;
    bool resultShown = false;
    std::int32_t unreadable = 0; // entries the run could not read or change
};

class ScanRunTest : public ::testing::Test {
protected:
    ScanRunTest() {
        WriteBytes(home / "Pattern.KRV", TestPatterns);
        options.HomeDir = home.Path();
        options.PatternFile = home / "Pattern.KRV";
        options.SearchPatternFile = home / "Pattern.KRV";
        options.LogFile = home / "KRVFind.Log";
        options.BackupModified = false;
        // Scripts that act at the N-th call or status count on the calls of one thread, in the
        // walk's order; the same output on every number of threads is shown by its own tests.
        options.Jobs = 1;
    }
    ~ScanRunTest() override { testhooks::ClearWriteLimits(); }

    // The command frame: a fresh scan run, the command, the error box.
    RunOutcome Run(ScanCommand command, const std::string& target) {
        RunOutcome outcome;
        TKRVSeek seek(&display, &questions);
        seek.ProgressInterval = {}; // progress for every piece, so a script can stop at one
        currentRun = &seek;
        try {
            RunCommand(command, seek, options, target, [&outcome] { outcome.resultShown = true; });
        } catch (const EAbort&) {
            outcome.aborted = true;
        } catch (const Exception& error) {
            outcome.error = error.what();
        }
        outcome.unreadable = seek.Tally.UnreadableEntries;
        currentRun = nullptr;
        return outcome;
    }

    // Writes a file into the tree with an old time stamp and the given mode.
    std::string Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        const std::string path = tree / name;
        WriteBytes(path, bytes);
        ::chmod(path.c_str(), mode);
        SetOldMtime(path, 946684800 + static_cast<std::int64_t>(name.size()), 123456789);
        return path;
    }

    bool HasMessage(const std::string& line) const {
        return std::find(display.Messages.begin(), display.Messages.end(), line) !=
               display.Messages.end();
    }
    bool HasMessageStarting(const std::string& start) const {
        return std::any_of(display.Messages.begin(), display.Messages.end(),
                           [&start](const std::string& line) { return line.starts_with(start); });
    }
    // The two summary lines of a search are the last lines before any notice.
    void ExpectSummary(int searched, int found, int inFiles, int modified, int modifiedFiles) {
        EXPECT_TRUE(HasMessage(std::to_string(searched) + " File(s) Searched " +
                               std::to_string(found) + " instance(s) found in " +
                               std::to_string(inFiles) + " File(s)"));
        EXPECT_TRUE(HasMessage("               " + std::to_string(modified) +
                               " instance(s) modified in " + std::to_string(modifiedFiles) +
                               " File(s)"));
    }

    TempDir home;
    TempDir tree;
    RunOptions options;
    RecordingDisplay display;
    ScriptedQuestions questions;
    TKRVSeek* currentRun = nullptr; // the run of the command under way, for scripts that stop it
};

} // namespace dw::testing
