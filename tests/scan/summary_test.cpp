/*
 * Runs whole searches over small temporary directory trees and checks what comes out at the end:
 * the number of instances returned, the last two message lines and the gauge. Each test loads its
 * patterns, options and scripted answers before calling SearchAll, since the search uses them as
 * it goes. The counters are read back mostly through the summary text, so counting and wording are
 * checked together, also when a search is stopped or canceled.
 */
#include "run/output.h"
#include "scan/searchrun.h"
#include "scan/walk.h"
#include "support/busyprogram.h"

#include <gtest/gtest.h>

namespace dw {
namespace {

using testing::Filler;
using testing::SubBytes;
using testing::SubPatterns;
using testing::With;
using testing::WriteBytes;

using SearchAll = testing::SearchRun;

// A list shorter than two comes back whole, so a missing summary fails the comparison instead of
// forming an iterator before the start.
std::vector<std::string> LastTwo(const std::vector<std::string>& lines) {
    if (lines.size() < 2) {
        return lines;
    }
    return {lines.end() - 2, lines.end()};
}

TEST_F(SearchAll, SummaryCountsFilesInstancesAndModifications) {
    LoadPatterns(SubPatterns);
    SetFix(true, true);
    const std::string apps = dir / "APPS";
    WriteBytes(apps + "/A.COM", With(With(Filler(3000), 100, SubBytes), 2000, SubBytes));
    WriteBytes(apps + "/SUB/B.DLL", With(Filler(3000), 100, SubBytes));
    for (int i = 0; i < 10; ++i) {
        WriteBytes(apps + "/C" + std::to_string(i) + ".COM", Filler(100));
    }
    WriteBytes(apps + "/NOTES.TXT", With(Filler(100), 10, SubBytes)); // not an executable type
    // Both Yes answers go to A.COM and the No to B.DLL, which gives 2 modified in 1 file. The 12
    // files are these two plus the ten C files.
    questions.ModifyAnswers = {ModalResult::Yes, ModalResult::Yes, ModalResult::No};

    EXPECT_EQ(seek.SearchAll(apps), 3);
    EXPECT_EQ(LastTwo(display.Messages),
              (std::vector<std::string>{"12 File(s) Searched 3 instance(s) found in 2 File(s)",
                                        "               2 instance(s) modified in 1 File(s)"}));
    EXPECT_EQ(display.Messages.size(), 5u); // the three instance lines come first
}

TEST_F(SearchAll, NothingAcceptedStillGivesTheSummary) {
    LoadPatterns(SubPatterns);
    seek.Tally.FilesSearched = 7; // counters start from zero for every search
    EXPECT_EQ(seek.SearchAll(dir / "*.COM"), 0);
    EXPECT_EQ(display.Messages,
              (std::vector<std::string>{"0 File(s) Searched 0 instance(s) found in 0 File(s)",
                                        "               0 instance(s) modified in 0 File(s)"}));
}

TEST_F(SearchAll, GaugeReachesTheEndOfWhatWasCounted) {
    LoadPatterns(SubPatterns);
    WriteBytes(dir / "A.COM", Filler(5000));
    WriteBytes(dir / "S/B.COM", Filler(3000));
    // This file must stay out of the count as well as the search; counted but never searched, its
    // 9000 bytes would keep the gauge below 100.
    WriteBytes(dir / "S/C.TXT", Filler(9000));
    GaugeStart(seek, CountFiles(seek, dir.Path()).Kilobytes);
    seek.SearchAll(dir.Path());
    EXPECT_EQ(GaugePercent(seek), 100);
}

TEST_F(SearchAll, StopEndsTheWalkWithTheSummary) {
    LoadPatterns(SubPatterns);
    for (const char* name : {"A.COM", "B.COM", "C.COM"}) {
        WriteBytes(dir / name, With(Filler(5000), 100, SubBytes));
    }
    // The second file still counts as searched, while C.COM is never reached.
    questions.OnProcessMessages = [&](int) {
        if (seek.Tally.InstancesFound == 2) { // the second file, after its instance
            seek.Stop();
        }
    };
    EXPECT_EQ(seek.SearchAll(dir.Path()), 2);
    EXPECT_EQ(LastTwo(display.Messages),
              (std::vector<std::string>{"2 File(s) Searched 2 instance(s) found in 2 File(s)",
                                        "               0 instance(s) modified in 0 File(s)"}));
}

TEST_F(SearchAll, CancelEndsTheCommandAfterTheSummary) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    WriteBytes(dir / "A.COM", With(Filler(3000), 100, SubBytes));
    testing::BusyProgram program(dir / "B.COM", Filler(40) + SubBytes);
    WriteBytes(dir / "C.COM", With(Filler(3000), 100, SubBytes));
    // B.COM's instance counts as found but not modified, hence 2 found and 1 modified, the latter
    // in A.COM.
    questions.InUseAnswers = {ModalResult::Cancel};

    try {
        seek.SearchAll(dir.Path());
        FAIL() << "Cancel must end the command";
    } catch (const TUserException& e) {
        // The / binds tighter than +, so the path is built before the text is joined.
        EXPECT_EQ(e.what(), "File " + dir / "B.COM" + " can not be modified,Search is canceled");
    }
    EXPECT_EQ(LastTwo(display.Messages),
              (std::vector<std::string>{"2 File(s) Searched 2 instance(s) found in 2 File(s)",
                                        "               1 instance(s) modified in 1 File(s)"}));
    // Unchanged bytes show that the cancel came before C.COM, although fixing was on for all
    // files.
    EXPECT_EQ(testing::ReadBytes(dir / "C.COM"), With(Filler(3000), 100, SubBytes));
}

} // namespace
} // namespace dw
