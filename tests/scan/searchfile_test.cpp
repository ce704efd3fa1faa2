#include "fix/provenancepolicy.h"
#include "log/findrec.h"
#include "log/logfile.h"
#include "run/output.h"
#include "scan/searchrun.h"
#include "support/busyprogram.h"
#include "support/dosimage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dw {
namespace {

using testing::Filler;
using testing::ReadBytes;
using testing::SubBytes;
using testing::SubFixed;
using testing::SubPatterns;
using testing::With;
using testing::WriteBytes;

using SearchFile = testing::SearchRun;

// One instance at each offset, also across every window boundary: found once, and the fix lands
// exactly on its bytes.
TEST_F(SearchFile, InstanceAnywhereIsFoundOnceAndFixedInPlace) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::size_t size = 4000;
    for (std::size_t offset : {0, 10, 1000, 1021, 1022, 1023, 1024, 1253, 1277, 1278, 1279, 1280,
                               2045, 2046, 2047, 3000, 3997}) {
        const std::string path = dir / ("F" + std::to_string(offset) + ".COM");
        const std::string original = With(Filler(size), offset, SubBytes);
        WriteBytes(path, original);
        display.Messages.clear();
        EXPECT_EQ(Search(path), 1) << offset;
        EXPECT_EQ(ReadBytes(path), With(original, offset, SubFixed)) << offset;
        const auto shown = ShownPositions();
        ASSERT_EQ(shown.size(), 1u) << offset;
        // The position is the instance's first byte.
        EXPECT_EQ(shown[0], static_cast<std::int64_t>(offset));
    }
}

// The window keeps its last two bytes (the longest record less one), so a crossing instance is
// found in the next window; the line names its first byte wherever the window began.
TEST_F(SearchFile, PositionsAtTheWindowEnds) {
    LoadPatterns(SubPatterns);
    SetFix(false);
    // 1021 is the last instance that fits into the first window, 1022 crosses into the second
    // (it starts at 1024 - 2), 2045 fits into the second, 2046 crosses into the third.
    for (const std::size_t offset : {1021, 1022, 1023, 1024, 1054, 1055, 2045, 2046}) {
        const std::string path = dir / "W.COM";
        WriteBytes(path, With(Filler(4000), offset, SubBytes));
        display.Messages.clear();
        EXPECT_EQ(Search(path), 1) << offset;
        EXPECT_EQ(ShownPositions(), (std::vector<std::int64_t>{static_cast<std::int64_t>(offset)}))
            << offset;
    }
}

TEST_F(SearchFile, SmallestFileAndContextStart) {
    LoadPatterns(SubPatterns);
    SetFix(false);
    WriteBytes(dir / "EIGHT.COM", With(Filler(8), 5, SubBytes));
    WriteBytes(dir / "TEN.COM", With(Filler(100), 10, SubBytes));
    WriteBytes(dir / "FAR.COM", With(Filler(100), 50, SubBytes));
    EXPECT_EQ(Search(dir / "EIGHT.COM"), 1);
    EXPECT_EQ(Search(dir / "TEN.COM"), 1);
    EXPECT_EQ(Search(dir / "FAR.COM"), 1);
    EXPECT_EQ(ShownPositions(), (std::vector<std::int64_t>{5, 10, 50}));
    EXPECT_EQ(display.Messages[2], "  3 " + dir / "FAR.COM" + ",50");
}

// Which instances one window gives, by the order of the scheme records and the advance.
TEST_F(SearchFile, InstancesInOneWindow) {
    const std::vector<std::string> twoGroups = {"@ 0",      "2D 6C 07", "@ 1",      "05 6C 07",
                                                "# SUB",    "2D 6C 07", "CD 81 90", "# ADD",
                                                "05 6C 07", "CD 81 90"};
    const std::vector<std::string> pair = {"@ 0", "2D 2D", "# TWO", "2D 2D", "90 90"};
    const struct {
        const char* what;
        std::vector<std::string> patterns;
        std::string data;
        std::vector<std::int64_t> positions;
    } cases[] = {
        {"back to back", SubPatterns, With(Filler(600), 300, SubBytes + SubBytes), {300, 303}},
        {"overlapping", pair, With(Filler(600), 300, "\x2D\x2D\x2D"), {300}},
        // The earlier instance comes first, whichever scheme record leads to it; none is dropped.
        {"later group first",
         twoGroups,
         With(With(Filler(600), 200, "\x05\x6C\x07"), 300, SubBytes),
         {200, 300}},
        {"nothing", SubPatterns, Filler(3000), {}},
    };
    SetFix(false);
    for (const auto& c : cases) {
        LoadPatterns(c.patterns);
        WriteBytes(dir / "P.COM", c.data);
        display.Messages.clear();
        Search(dir / "P.COM");
        EXPECT_EQ(ShownPositions(), c.positions) << c.what;
        EXPECT_EQ(ReadBytes(dir / "P.COM"), c.data) << c.what;
    }
    EXPECT_EQ(seek.Tally.FilesSearched, 4);
    EXPECT_EQ(seek.Tally.FilesFound, 3);
    EXPECT_EQ(seek.Tally.InstancesFound, 5);
    EXPECT_EQ(seek.Tally.InstancesModified, 0);
}

// A gap makes an instance longer than its counted elements. With the anchor at its end, the
// match begins long before the anchor, and an instance near a window end needs more overlap.
TEST_F(SearchFile, GappedInstancesAreFoundWhereverTheyLie) {
    const struct {
        const char* find;
        std::size_t gap;
    } patterns[] = {
        {"3D *FF *FF B8 6C 07", 400},
        // Longer than one read: a refill takes several reads.
        {"3D *FF *FF *FF *FF *FF B8 6C 07", 1200},
    };
    SetFix(true);
    for (const auto& pattern : patterns) {
        LoadPatterns({"@ 0", "B8 6C 07", "# GAPPED", pattern.find, "91"});
        ASSERT_GT(seek.Patterns->MaxMatchSpan, static_cast<int>(pattern.gap));
        const std::string instance = "\x3D" + Filler(pattern.gap) + "\xB8\x6C\x07";
        for (std::size_t offset :
             {0, 100, 500, 620, 621, 900, 1000, 1023, 1024, 1200, 1279, 1500, 1800, 2000, 2600}) {
            const std::string path = dir / ("G" + std::to_string(offset) + ".COM");
            const std::string original = With(Filler(5000), offset, instance);
            WriteBytes(path, original);
            EXPECT_EQ(Search(path), 1) << pattern.find << " at " << offset;
            EXPECT_EQ(ReadBytes(path), With(original, offset, "\x91"))
                << pattern.find << " at " << offset;
        }
    }
}

// With many counted elements the found context must reach past the last rewritten byte, or the
// log could not give back the former bytes.
TEST_F(SearchFile, LogRecordCoversEveryRewrittenByte) {
    std::string find = "2D 6C 07";
    std::string replace;
    std::string bytes = SubBytes;
    for (int i = 0; i < 57; ++i) {
        find += " 11";
        bytes += '\x11';
    }
    for (int i = 0; i < 60; ++i) {
        replace += "90 ";
    }
    LoadPatterns({"@ 0", "2D 6C 07", "# LONG", find, replace});
    SetFix(true);
    const std::string path = dir / "LONG.COM";
    WriteBytes(path, With(Filler(2000), 500, bytes));
    ASSERT_EQ(Search(path), 1);
    seek.Outputs.CloseOutput(LogSlot);

    TKRVSeek reader;
    ASSERT_EQ(LoadFindRecs(reader, reader.Logged, LogPath()), 1);
    const TFindRec& rec = *reader.Logged.FindRecList[0].second;
    EXPECT_EQ(rec.Position, 500);
    EXPECT_EQ(rec.FoundBytes, bytes);
    EXPECT_EQ(rec.ReplBytes, std::string(60, '\x90'));
}

// Adjacent sets count two elements for one byte: at the end of the file the match covers fewer
// bytes than it counts. The fix stays inside the file.
TEST_F(SearchFile, DegenerateMatchAtTheEndStaysInTheFile) {
    LoadPatterns({"@ 0", "B8 6C", "# DEGEN", "B8 6C [3031][3233]", "90 90 90 90"});
    SetFix(true);
    const std::string path = dir / "D.COM";
    const std::string original = Filler(100) + "\xB8\x6C\x30";
    WriteBytes(path, original);
    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(ReadBytes(path), Filler(100) + "\x90\x90\x90");
}

// The code that a fix lies in is swept for jumps before the fix: where it cannot all be read, no
// jump onto the instance can be ruled out, and nothing is written.
TEST_F(SearchFile, ReadErrorEndsTheFileWithoutWriting) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "BAD.COM";
    const std::string original = With(With(Filler(4000), 100, SubBytes), 3000, SubBytes);
    WriteBytes(path, original);
    testhooks::FailReadsAfter(path, 2048);
    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(seek.Tally.FilesModified, 0);
    ASSERT_EQ(display.Instances.size(), 1u);
    EXPECT_EQ(display.Instances[0].Reason, "unreadable code");
}

TEST_F(SearchFile, FileThatCannotBeOpenedIsReportedAndNotCountedAsSearched) {
    LoadPatterns(SubPatterns);
    FileInfo entry;
    entry.Size = 100;
    EXPECT_EQ(seek.SearchFile(dir / "GONE.COM", entry), 0);
    EXPECT_EQ(seek.Tally.FilesSearched, 0);
    EXPECT_EQ(seek.Tally.UnreadableEntries, 1);
    EXPECT_EQ(display.Messages, (std::vector<std::string>{"File \"" + dir / "GONE.COM" +
                                                          "\" can not be read: No such file or "
                                                          "directory"}));
}

TEST_F(SearchFile, ModifiedReadOnlyFileGetsModeAndTimeBack) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "RO.COM";
    WriteBytes(path, With(Filler(3000), 1500, SubBytes));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {915148799, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(ReadBytes(path).substr(1500, 3), SubFixed);
    EXPECT_EQ(testing::ModeOf(path), 0444u);
    EXPECT_EQ(testing::MtimeOf(path).tv_sec, 915148799);
    EXPECT_EQ(testing::MtimeOf(path).tv_nsec, 123456789);
    EXPECT_EQ(seek.Tally.FilesModified, 1);
}

// Read-only was cleared but nothing was written: it comes back all the same.
TEST_F(SearchFile, ReadOnlyComesBackWhenNothingWasWritten) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    seek.Options.BackupFiles = true;
    const std::string path = dir / "FULL.COM";
    const std::string original = With(Filler(3000), 1500, SubBytes);
    WriteBytes(path, original);
    for (char s : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        WriteBytes(dir / (std::string("FULL._2") + s), "");
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    questions.MessageBoxAnswers = {ModalResult::Ignore};

    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(testing::ModeOf(path), 0444u);
    EXPECT_EQ(seek.Tally.InstancesModified, 0);
    EXPECT_EQ(seek.Tally.FilesModified, 0);
}

TEST_F(SearchFile, ReadOnlyProgramInUseSkippedKeepsItsMode) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "RUN.COM";
    testing::BusyProgram program(path, Filler(50) + SubBytes + Filler(50));
    ASSERT_EQ(::chmod(path.c_str(), 0555), 0);
    const std::string before = ReadBytes(path);
    questions.InUseAnswers = {ModalResult::No};

    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(questions.InUseLabels.size(), 1u);
    EXPECT_EQ(testing::ModeOf(path), 0555u);
    EXPECT_EQ(ReadBytes(path), before);
}

// A file in use is patched through a temporary copy; the file itself stays as it is.
TEST_F(SearchFile, ProgramInUseIsPatchedThroughATemporaryCopy) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "RUN.COM";
    testing::BusyProgram program(path, Filler(50) + SubBytes + Filler(3000) + SubBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
    const std::string before = ReadBytes(path);
    const auto entry = *ReadFileInfo(path);
    questions.InUseAnswers = {ModalResult::Yes};

    EXPECT_EQ(seek.SearchFile(path, entry), 2);
    const std::string temp = dir / "RUN.~20";
    EXPECT_EQ(questions.InUseLabels.size(), 1u); // the second instance goes to the same copy
    EXPECT_EQ(ReadBytes(path), before);
    const std::size_t first = before.size() - 3 - 3000 - 3;
    EXPECT_EQ(ReadBytes(temp), With(With(before, first, SubFixed), before.size() - 3, SubFixed));
    EXPECT_EQ(testing::ModeOf(temp), 0751u);
    EXPECT_EQ(ReadFileInfo(temp)->Time, entry.Time);
    EXPECT_EQ(seek.Tally.FilesModified, 1);
    // The records name the copy that was patched.
    ASSERT_GE(display.Messages.size(), 3u);
    EXPECT_EQ(display.Messages[0], "copy file \"" + path + "\" to \"" + temp + "\"");
    EXPECT_EQ(display.Messages[1].substr(4, temp.size() + 1), temp + ",");
    seek.Outputs.CloseOutput(CopyBatchSlot);
    EXPECT_EQ(ReadBytes(dir / "COPYFILE.BAT"), "COPY " + temp + " " + path + "\r\n");
}

TEST_F(SearchFile, BackupBeforeTheFirstWriteOnly) {
    LoadPatterns(SubPatterns);
    SetFix(true, true);
    seek.Options.BackupFiles = true;
    const std::string path = dir / "FOO.COM";
    const std::string original =
        With(With(With(Filler(5000), 100, SubBytes), 2000, SubBytes), 4000, SubBytes);
    WriteBytes(path, original);
    questions.ModifyAnswers = {ModalResult::No, ModalResult::Yes, ModalResult::Yes};

    EXPECT_EQ(Search(path), 3);
    EXPECT_EQ(ReadBytes(dir / "FOO._20"), original);
    EXPECT_FALSE(EntryExists(dir / "FOO._21"));
    EXPECT_EQ(ReadBytes(path), With(With(original, 2000, SubFixed), 4000, SubFixed));
    EXPECT_EQ(questions.ModifyQuestions.size(), 3u);
    const auto backups = std::count(display.Messages.begin(), display.Messages.end(),
                                    "Backup file \"" + path + "\" to \"" + dir / "FOO._20\"");
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(seek.Tally.InstancesModified, 2);
}

TEST_F(SearchFile, StopClosesTheFileAtTheNextRead) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "LONG.COM";
    const std::string original = With(With(Filler(10000), 100, SubBytes), 9000, SubBytes);
    WriteBytes(path, original);
    questions.OnProcessMessages = [&](int call) {
        if (call == 3) {
            seek.Stop();
        }
    };
    EXPECT_EQ(Search(path), 1);
    EXPECT_EQ(ReadBytes(path), With(original, 100, SubFixed));
}

struct WriteFailure {
    const char* what;
    bool logFull; // else the searched file
    std::string message;
};

// A failed write ends the command; the file keeps mode and time, and a log that cannot take the
// record leaves the file unchanged.
TEST_F(SearchFile, FailedWritesEndTheCommandAndRestoreTheFile) {
    LoadPatterns(SubPatterns);
    SetFix(true);
    const std::string path = dir / "W.COM";
    const std::string original = With(Filler(3000), 1500, SubBytes);
    for (const WriteFailure& c :
         {WriteFailure{"file", false, "File " + path + " write error,search is canceled"},
          WriteFailure{"log", true,
                       "Log File  Write Error: \"" + LogPath() + "\": No space left on device"}}) {
        WriteBytes(path, original);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const auto entry = *ReadFileInfo(path);
        testhooks::LimitWrites(c.logFull ? LogPath() : path, 0);
        try {
            seek.SearchFile(path, entry);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TUserException& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        testhooks::ClearWriteLimits();
        EXPECT_EQ(testing::ModeOf(path), 0444u) << c.what;
        EXPECT_EQ(ReadFileInfo(path)->Time, entry.Time) << c.what;
        if (c.logFull) {
            EXPECT_EQ(ReadBytes(path), original);
        }
        ::chmod(path.c_str(), 0644);
    }
}

// A year kept whole goes with its format: both rewrites are logged and written, and undone; a
// write that fails between them leaves neither and no record. The search goes on over the
// format as written: the literal "19" it held is no instance any more.
TEST_F(SearchFile, AYearKeptWholeAndItsFormatAreWrittenTogether) {
    std::vector<std::string> patterns = SubPatterns;
    patterns.insert(patterns.begin() + 2, {"@ 1", "31 39 25"});
    patterns.insert(patterns.end(), {"# Format19", "31 39 25 30 32 64", "??"});
    LoadPatterns(patterns);
    seek.Policy = fix::MakeProvenancePolicy();
    SetFix(true);
    const std::string path = dir / "Y.COM";
    WriteBytes(path, testing::Century19Program());
    ASSERT_EQ(Search(path), 1);
    std::string fixed = testing::Century19Program();
    fixed.replace(6, 3, "\x90\x90\x90");
    fixed.replace(27, 8, std::string("%04d\n\0\0\0", 8));
    EXPECT_EQ(ReadBytes(path), fixed);
    EXPECT_EQ(ShownPositions(), (std::vector<std::int64_t>{6, 27}));
    seek.Outputs.CloseOutput(LogSlot);
    TKRVSeek reader;
    ASSERT_EQ(LoadFindRecs(reader, reader.Logged, LogPath()), 2);
    EXPECT_EQ(reader.Logged.FindRecList[1].second->Position, 27);
    EXPECT_EQ(reader.Logged.FindRecList[1].second->FoundBytes,
              std::string("19%02d\n\0", 8));
}

} // namespace
} // namespace dw

namespace dw::testing {
namespace {

// Each instance reaches the display as a record, right after its line, with the bytes and the
// outcome; the question gets the same details before the outcome is known.
TEST_F(SearchRun, InstancesAreReportedWithTheirOutcome) {
    LoadPatterns(SubPatterns);
    SetFix(true, true);
    const std::string path = dir / "R.COM";
    WriteBytes(path, With(With(With(Filler(5000), 100, SubBytes), 2000, SubBytes), 4000, SubBytes));
    questions.ModifyAnswers = {ModalResult::Yes, ModalResult::No, ModalResult::Ignore};
    ASSERT_EQ(Search(path), 3);
    ASSERT_EQ(display.Instances.size(), 3u);
    const InstanceReport& changed = display.Instances[0];
    EXPECT_EQ(changed.Path, path);
    EXPECT_EQ(changed.MatchOffset, 100);
    EXPECT_EQ(changed.ContextPosition, 100);
    EXPECT_EQ(changed.MatchIndex, 0);
    EXPECT_EQ(changed.MatchName, "SUB1900");
    EXPECT_EQ(changed.FoundBytes, SubBytes);
    EXPECT_EQ(changed.WrittenBytes, SubFixed);
    EXPECT_EQ(changed.Outcome, InstanceOutcome::Changed);
    EXPECT_EQ(display.Instances[1].Outcome, InstanceOutcome::AnsweredNo);
    EXPECT_EQ(display.Instances[1].WrittenBytes, "");
    EXPECT_EQ(display.Instances[2].Outcome, InstanceOutcome::AnsweredNo);
    EXPECT_EQ(display.Instances[2].Reason, "answered No All");
    ASSERT_EQ(questions.ModifyDetails.size(), 3u);
    EXPECT_EQ(questions.ModifyDetails[1].MatchOffset, 2000);

    SetFix(false);
    seek.Options.DeclinedAll = false; // as in a fresh run: a search that was never asked anything
    display.Instances.clear();
    ASSERT_EQ(Search(path), 2); // the first one is fixed now
    EXPECT_EQ(display.Instances[0].Outcome, InstanceOutcome::Reported);
}

// On the clock, a long file shows far fewer status lines, but still its start and its end.
TEST_F(SearchRun, ProgressOnAClockStillShowsEachFilesStartAndEnd) {
    LoadPatterns(SubPatterns);
    const std::string path = dir / "BIG.EXE";
    WriteBytes(path, Filler(4 << 20));
    display.Statuses.clear();
    Search(path);
    const std::vector<std::string> everyPiece = display.Statuses;
    display.Statuses.clear();
    seek.ProgressInterval = std::chrono::hours(1);
    Search(path);
    ASSERT_EQ(display.Statuses.size(), 2u);
    EXPECT_EQ(display.Statuses.front(), everyPiece.front());
    EXPECT_EQ(display.Statuses.back(), everyPiece.back());
}

TEST_F(SearchRun, AFileThatCannotBeOpenedIsCounted) {
    LoadPatterns(SubPatterns);
    const std::string path = dir / "GONE.COM";
    WriteBytes(path, Filler(100));
    const FileInfo entry = *ReadFileInfo(path);
    DeleteFile(path);
    EXPECT_EQ(seek.SearchFile(path, entry), 0);
    EXPECT_EQ(seek.Tally.UnreadableEntries, 1);
}

} // namespace
} // namespace dw::testing

namespace dw::testing {
namespace {

// A candidate the code does not prove (here: a report-only entry's, from the library) is asked
// only with the offer on, each time, also after "Yes all", and "Yes all" never takes it.
TEST_F(SearchRun, YesAllNeverTakesAnUnprovenCandidate) {
    const std::vector<std::string> patterns = {"@ 0",      "2D 6C 07", "@ 1",   "05 6C 07", "# SUB",
                                               "2D 6C 07", "CD 81 90", "# ADD", "05 6C 07", "??"};
    const std::string add("\x05\x6C\x07", 3);
    const std::string original =
        With(With(With(With(Filler(900), 100, SubBytes), 300, add), 500, SubBytes), 700, add);
    const struct {
        const char* what;
        bool offer;
        std::deque<ModalResult> answers;
        std::size_t asked;
        std::string after;
    } cases[] = {
        {"offers off: only the proven are asked",
         false,
         {ModalResult::OK},
         1,
         With(With(original, 100, SubFixed), 500, SubFixed)},
        {"Yes all at the first, Yes all again at the offered one",
         true,
         {ModalResult::OK, ModalResult::OK, ModalResult::No},
         3,
         With(With(original, 100, SubFixed), 500, SubFixed)},
        {"Yes at an offered one takes that one only",
         true,
         {ModalResult::OK, ModalResult::Yes, ModalResult::No},
         3,
         With(With(With(original, 100, SubFixed), 300, SubFixed), 500, SubFixed)},
    };
    for (const auto& c : cases) {
        LoadPatterns(patterns);
        SetFix(true, true);
        seek.Options.OfferUnproven = c.offer;
        seek.Options.DeclinedAll = false;
        questions.ModifyAnswers = c.answers;
        questions.ModifyDetails.clear();
        display.Messages.clear();
        const std::string path = dir / "Y.COM";
        WriteBytes(path, original);
        ASSERT_EQ(Search(path), 4) << c.what;
        EXPECT_EQ(questions.ModifyDetails.size(), c.asked) << c.what;
        EXPECT_EQ(ReadBytes(path), c.after) << c.what;
        if (!c.offer) {
            EXPECT_TRUE(display.Messages[1].ends_with(",300 not changed: not proven")) << c.what;
        } else {
            EXPECT_TRUE(OfferedOnly(questions.ModifyDetails[1])) << c.what;
            EXPECT_EQ(questions.ModifyDetails[1].Offer.ReplacementBytes, SubFixed) << c.what;
        }
    }
}

} // namespace
} // namespace dw::testing
