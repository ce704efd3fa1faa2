// Whole commands through the shared driver over real trees: Fix then Undo, files in use, the log
// question, and runs that end early by Stop, by an error or by a full log.

#include "log/attrjournal.h"
#include "log/scanfixture.h"
#include "support/busyprogram.h"
#include "support/dosimage.h"

namespace dw::testing {
namespace {

// The tree gives fixed counts that the tests below rely on: Fix searches four files and finds 3 +
// 2 + 1 = 6 instances in three of them, while Undo counts all six files. BuildTree is called by
// the test and not from SetUp, so a test or a derived fixture can lay out a tree of its own.
class FixUndoTest : public ScanRunTest {
protected:
    // Several instances per file, one across a read boundary, a read-only file, a deeper folder,
    // a file without instances, a file of a type Fix does not search and one that is too small.
    void BuildTree() {
        // The second instance starts at 10 + 6 + 1004 = 1020 and ends at 1025, so it lies across
        // offset 1024. The third starts at 1026 + 3000 = 4026. Changing a filler length moves the
        // position 1020 that the Undo messages are checked for.
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(1004) + Instance(3, 4) + Filler(3000) +
                         Instance(5, 6) + Filler(7));
        Put("sub/B.DLL", MzProgram(Instance(7, 8) + Filler(40) + Instance(9, 10)), 0444);
        // The instance takes bytes 2047 to 2052 and so has a single byte before offset 2048.
        Put("sub/deeper/C.COM", Filler(2047) + Instance(11, 12), 0755);
        Put("D.COM", Filler(5000));
        // This file and TINY.COM both hold a complete match, so searching either by mistake would
        // raise the expected 4 files and 6 instances.
        Put("E.TXT", Instance(13, 14) + Filler(20));
        Put("TINY.COM", std::string("\xB8\x6C\x07\x3D\x01\x02\x03", 7));
    }
};

// The log in the home directory is what links the commands: each Run builds a new TKRVSeek, so
// Undo can know the former bytes from nothing that Fix kept in memory.
TEST_F(FixUndoTest, UndoLeavesEveryFileAsItWasBeforeFix) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    // Taken before the first command and compared after the last one, so a file left open by any
    // of the three runs shows as a higher count.
    const int descriptors = OpenDescriptorCount();
    questions.ModifyAnswers = {ModalResult::OK}; // Yes all

    const RunOutcome fix = Run(ScanCommand::Fix, tree.Path());
    ASSERT_EQ(fix.error, "");
    EXPECT_TRUE(fix.resultShown);
    ExpectSummary(4, 6, 3, 6, 3);
    const TreeSnapshot fixed = SnapshotTree(tree.Path());
    // The bytes must differ while mode and time stay equal. Put gave the files time stamps in the
    // past, with a nanosecond part, so a write that did not put the time back, or put back whole
    // seconds, would show here.
    for (const char* name : {"A.COM", "sub/B.DLL", "sub/deeper/C.COM"}) {
        SCOPED_TRACE(name);
        const FileState& was = before.at(tree / name);
        const FileState& now = fixed.at(tree / name);
        EXPECT_NE(now.bytes, was.bytes);
        EXPECT_EQ(now.mode, was.mode);
        EXPECT_EQ(now.mtimeSeconds, was.mtimeSeconds);
        EXPECT_EQ(now.mtimeNanoseconds, was.mtimeNanoseconds);
    }
    // The instance across offset 1024 is checked by itself, since a search that treated each block
    // alone would miss it.
    EXPECT_EQ(fixed.at(tree / "A.COM").bytes.find(Instance(3, 4)), std::string::npos);

    const RunOutcome undo = Run(ScanCommand::Undo, tree.Path());
    ASSERT_EQ(undo.error, "");
    EXPECT_TRUE(undo.resultShown);
    // The Undo line can be at the front only when the messages of the Fix run are gone, so the
    // message checks from here on speak of Undo alone.
    EXPECT_EQ(display.Messages.front(), "Undo Orvane DateWise in files \"" + tree.Path() + "\"");
    EXPECT_TRUE(HasMessage("There is 6 Modified Record(s)"));
    EXPECT_TRUE(HasMessage("File \"" + tree / "A.COM" + "\" is changed back at position 1020"));
    EXPECT_TRUE(HasMessage("6 File(s) searched 6 instance(s) undo in 3 File(s)"));
    // The snapshots are compared whole, so a file that was added, lost or left with another mode
    // or time fails as well as one with wrong bytes.
    EXPECT_EQ(SnapshotTree(tree.Path()), before);

    // The log is unchanged by Undo, so a second Undo finds the former bytes everywhere: each
    // record is already restored, and nothing is written.
    const RunOutcome again = Run(ScanCommand::Undo, tree.Path());
    ASSERT_EQ(again.error, "");
    EXPECT_TRUE(HasMessage("File \"" + tree / "A.COM" + "\" is already restored at position 1020"));
    EXPECT_FALSE(HasMessage("File \"" + tree / "A.COM" + "\" has been modified at position 1020"));
    EXPECT_TRUE(HasMessage("6 File(s) searched 0 instance(s) undo in 0 File(s)"));
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// The second run appends its records, which find the bytes the first run wrote; Undo takes the
// records in log order and still ends at the very first state.
TEST_F(FixUndoTest, TwoFixRunsAreUndoneFromOneLog) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    // The last two bytes of the pattern are wildcards, so the patched 90 90 matches again and the
    // second run logs six more records. The answer is set anew in each pass, so the second run
    // does not depend on what the first left of it.
    for (int run = 0; run < 2; ++run) {
        questions.ModifyAnswers = {ModalResult::OK};
        ASSERT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    }
    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    // Twelve records are read but six instances count as undone: half of the records cause no
    // counted change.
    EXPECT_TRUE(HasMessage("There is 12 Modified Record(s)"));
    EXPECT_TRUE(HasMessage("6 File(s) searched 6 instance(s) undo in 3 File(s)"));
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// The mask has no folder part below the tree, yet it must reach sub/B.DLL. One file with two
// instances is restored, and A.COM must equal its fixed state in mode and time too, not just in
// bytes.
TEST_F(FixUndoTest, UndoTouchesOnlyTheFilesOfItsTarget) {
    BuildTree();
    questions.ModifyAnswers = {ModalResult::OK};
    ASSERT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    const TreeSnapshot fixed = SnapshotTree(tree.Path());

    ASSERT_EQ(Run(ScanCommand::Undo, tree / "*.DLL").error, "");
    EXPECT_TRUE(HasMessage("1 File(s) searched 2 instance(s) undo in 1 File(s)"));
    const TreeSnapshot after = SnapshotTree(tree.Path());
    EXPECT_EQ(after.at(tree / "A.COM"), fixed.at(tree / "A.COM"));
    EXPECT_NE(after.at(tree / "sub/B.DLL").bytes, fixed.at(tree / "sub/B.DLL").bytes);
}

// A search logs what it finds but changes nothing, so its records give Undo no work. The message
// list is compared whole, which also rules out a count line or a summary after the notice.
TEST_F(FixUndoTest, UndoAfterASearchHasNothingToDo) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    ASSERT_EQ(Run(ScanCommand::Search, tree.Path()).error, "");
    ExpectSummary(4, 6, 3, 0, 0);
    EXPECT_FALSE(FileExists(home / "COPYFILE.BAT"));

    const RunOutcome undo = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(display.Messages,
              (std::vector<std::string>{"Undo Orvane DateWise in files \"" + tree.Path() + "\"",
                                        "There is 0 Modified Record(s)",
                                        "No one file need to be undo fix"}));
    EXPECT_TRUE(undo.resultShown);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// Three files of 20000 bytes make 60000 bytes, which gives 0.06 at two decimals whether a megabyte
// is taken as 1000000 or 1048576 bytes. The size check comes first because the two lines are then
// read by index.
TEST_F(ScanRunTest, CountLineAndFirstLine) {
    for (const char* name : {"A.COM", "B.COM", "C.COM"}) {
        Put(name, Filler(20000));
    }
    ASSERT_EQ(Run(ScanCommand::WideSearch, tree / "*.COM").error, "");
    ASSERT_GE(display.Messages.size(), 2U);
    EXPECT_EQ(display.Messages[0], "Wide Search Y2K in files \"" + tree / "*.COM" + "\"");
    EXPECT_EQ(display.Messages[1], "Count 3 file(s),0.06 MB are scanning");
}

// The pattern file has to be checked before any output is opened, or a failed command would leave
// an empty log or batch file behind. SearchPatternFile still names an existing file, so Fix must
// not fall back to it.
TEST_F(ScanRunTest, MissingPatternFileOpensNoOutput) {
    Put("A.COM", Instance(1, 2) + Filler(20));
    options.PatternFile = home / "Missing.KRV";
    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(outcome.error, "Pattern File \"" + home / "Missing.KRV" + "\" is Not Found ");
    EXPECT_FALSE(outcome.resultShown);
    EXPECT_FALSE(FileExists(options.LogFile));
    EXPECT_FALSE(FileExists(home / "COPYFILE.BAT"));
}

// One row of the log question: the option and the state of the log on entry, the scripted answers,
// and what must follow. An empty answer list in a row that expects the question stands for a box
// closed without a choice.
struct OverwriteCase {
    const char* name;
    bool option;
    bool logExists;
    std::vector<ModalResult> answers;
    bool asked;
    bool oldLinesKept;
    bool aborted;
};

// GoogleTest finds this overload through the namespace of the type and prints the name of the case
// in place of its raw bytes.
void PrintTo(const OverwriteCase& c, std::ostream* out) {
    *out << c.name;
}

// ScanRunTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class OverwriteLogTest : public ScanRunTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteLogTest, AsksOnlyWithTheOptionAndAnExistingLog) {
    const OverwriteCase& c = GetParam();
    Put("A.COM", Instance(1, 2) + Filler(20));
    // The old record names a file outside the tree, so the new search cannot write the same line
    // and starts_with tells kept lines from new ones.
    const std::string oldLines = "Find In /old/X.EXE at 1, (N)\r\n01 \r\n\r\n";
    const std::string oldClaims = "Prepare 4755 1.000000000 " + tree / "A.COM" + "\r\n";
    if (c.logExists) {
        WriteBytes(options.LogFile, oldLines);
        WriteBytes(AttrJournalPath(options.LogFile), oldClaims);
    }
    options.OverwriteLog = c.option;
    questions.MessageBoxAnswers.assign(c.answers.begin(), c.answers.end());

    const RunOutcome outcome = Run(ScanCommand::Search, tree.Path());
    ASSERT_EQ(questions.MessageBoxes.size(), c.asked ? 1U : 0U);
    if (c.asked) {
        EXPECT_EQ(questions.MessageBoxes[0].kind, BoxKind::Warning);
        EXPECT_EQ(
            questions.MessageBoxes[0].buttons,
            (std::vector<ModalResult>{ModalResult::Yes, ModalResult::No, ModalResult::Cancel}));
        EXPECT_EQ(questions.MessageBoxes[0].text,
                  "If you overwrite log file ,you CAN NOT undo,Go on anyway?");
    }
    // Run sets aborted when the command ends by EAbort. The result callback must then not have
    // been called, so the two flags are opposites in each row.
    EXPECT_EQ(outcome.aborted, c.aborted);
    EXPECT_EQ(outcome.resultShown, !c.aborted);
    const std::string log = ReadBytes(options.LogFile);
    EXPECT_EQ(log.starts_with(oldLines), c.oldLinesKept);
    if (c.logExists) {
        // The companion's claims go with the log they speak of.
        const std::string companion = ReadBytes(AttrJournalPath(options.LogFile));
        EXPECT_EQ(companion.find(oldClaims) != std::string::npos, c.oldLinesKept);
    }
    if (c.aborted) {
        // The log must be equal to the old lines, not merely start with them: a cancelled command
        // appends nothing.
        EXPECT_EQ(log, oldLines);
        EXPECT_EQ(display.Messages.size(), 2U); // the first line and the count line
    } else {
        // The instance is at the very start of A.COM, hence position 0. This record is expected in
        // a new log and in an appended one alike.
        EXPECT_NE(log.find("Find In " + tree / "A.COM" + " at 0, (DATECMP)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteLogTest,
    ::testing::Values(
        OverwriteCase{"yes_starts_a_new_log", true, true, {ModalResult::Yes}, true, false, false},
        OverwriteCase{"no_appends", true, true, {ModalResult::No}, true, true, false},
        OverwriteCase{"cancel_ends_silently", true, true, {ModalResult::Cancel}, true, true, true},
        OverwriteCase{"closed_box_ends_silently", true, true, {}, true, true, true},
        OverwriteCase{"no_log_no_question", true, false, {}, false, false, false},
        OverwriteCase{"option_off_appends", false, true, {}, false, true, false}),
    [](const ::testing::TestParamInfo<OverwriteCase>& tested) { return tested.param.name; });

// A running program cannot be opened for writing: the in-use question decides.
struct InUseCase {
    const char* name;
    std::vector<ModalResult> answers;
    // Counts questions, not instances: the file holds two instances, but after Yes the second is
    // patched without asking, while after No it is asked about again.
    std::size_t questionsAsked;
    bool patchedCopy;
    bool cancelled;
    int modified;
};

void PrintTo(const InUseCase& c, std::ostream* out) {
    *out << c.name;
}

class InUseTest : public ScanRunTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(InUseTest, RunningProgram) {
    const InUseCase& c = GetParam();
    // The expected counts allow for just the two instances passed to BusyProgram, so an anchor
    // within /bin/sleep would make them unreliable. The length 3 is given because the search is
    // for raw bytes.
    ASSERT_EQ(ReadBytes("/bin/sleep").find("\xB8\x6C\x07", 0, 3), std::string::npos);
    const std::string program = tree / "RUN.COM";
    BusyProgram running(program, Filler(100) + Instance(1, 2) + Filler(100) + Instance(3, 4));
    ::chmod(program.c_str(), 0755);
    SetOldMtime(program, 1000000000, 5);
    // The snapshot has to follow the chmod and the time stamp, since the program is later compared
    // with it in full.
    const TreeSnapshot before = SnapshotTree(tree.Path());
    const std::string copy = tree / "RUN.~20";
    const std::string batch = home / "COPYFILE.BAT";
    // A line from an earlier run shows that the command appends to the batch file and leaves it
    // alone when no copy is made.
    WriteBytes(batch, "REM earlier run\r\n");
    questions.ModifyAnswers = {ModalResult::OK};
    questions.InUseAnswers.assign(c.answers.begin(), c.answers.end());

    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(questions.InUseLabels,
              std::vector<std::string>(c.questionsAsked, "file \"" + program + "\" "));
    // Holds for each answer: the running program keeps its bytes, mode and time, and any patch
    // goes to the copy.
    EXPECT_EQ(SnapshotTree(tree.Path()).at(program), before.at(program));
    const std::string notice = "Undirectly modify used,please run \"" + batch + "\"";
    if (c.patchedCopy) {
        const std::string patched = ReadBytes(copy);
        EXPECT_EQ(patched.find(Instance(1, 2)), std::string::npos);
        EXPECT_EQ(patched.size(), before.at(program).bytes.size());
        EXPECT_EQ(ModeOf(copy), 0755U);
        EXPECT_TRUE(HasMessage("copy file \"" + program + "\" to \"" + copy + "\""));
        // The copy is the source and the program the target, so running the batch file puts the
        // patched bytes in place of the original.
        EXPECT_EQ(ReadBytes(batch), "REM earlier run\r\nCOPY " + copy + " " + program + "\r\n");
        EXPECT_TRUE(HasMessage(notice));
        ASSERT_EQ(questions.MessageBoxes.size(), 1U);
        EXPECT_EQ(questions.MessageBoxes[0].kind, BoxKind::Confirmation);
        EXPECT_EQ(questions.MessageBoxes[0].text, notice);
    } else {
        EXPECT_FALSE(FileExists(copy));
        EXPECT_EQ(ReadBytes(batch), "REM earlier run\r\n");
        EXPECT_FALSE(HasMessage(notice));
    }
    // Cancel ends the search at the first instance, so one is found and none modified. In the
    // other rows the search goes on to the second instance, and a skipped instance still counts as
    // found.
    if (c.cancelled) {
        EXPECT_EQ(outcome.error, "File " + program + " can not be modified,Search is canceled");
        EXPECT_FALSE(outcome.resultShown);
        ExpectSummary(1, 1, 1, 0, 0);
    } else {
        EXPECT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.resultShown);
        ExpectSummary(1, 2, 1, c.modified, c.modified > 0 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InUseTest,
    ::testing::Values(InUseCase{"indirectly_modify", {ModalResult::Yes}, 1, true, false, 2},
                      InUseCase{"skip_asks_again_at_the_next_instance",
                                {ModalResult::No, ModalResult::No},
                                2,
                                false,
                                false,
                                0},
                      InUseCase{"cancel", {ModalResult::Cancel}, 1, false, true, 0}),
    [](const ::testing::TestParamInfo<InUseCase>& tested) { return tested.param.name; });

// The log has to name the copy and not the program it was made from. Undo then patches the copy
// back, and since the program was never changed, the two files must end up equal.
TEST_F(FixUndoTest, IndirectCopyIsUndoneUnderItsOwnName) {
    const std::string program = tree / "RUN.COM";
    BusyProgram running(program, Filler(64) + Instance(1, 2));
    questions.ModifyAnswers = {ModalResult::OK};
    questions.InUseAnswers = {ModalResult::Yes};
    ASSERT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    const std::string copy = tree / "RUN.~20";
    ASSERT_TRUE(FileExists(copy));
    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_EQ(ReadBytes(copy), ReadBytes(program));
}

// Runs that end early: each still writes the summary, closes every file it opened and leaves
// every file with its mode and time; Undo then brings the tree back exactly.
class EarlyEndTest : public FixUndoTest {
protected:
    // The tree is complete before the snapshot and the descriptor count are taken. A.COM has
    // instances at 100 and 1606, B.COM at 0 and 3006, C.COM at 50; the summaries of the early ends
    // follow from this layout.
    void SetUp() override {
        Put("A.COM", Filler(100) + Instance(1, 2) + Filler(1500) + Instance(3, 4) + Filler(1500));
        Put("B.COM", Instance(5, 6) + Filler(3000) + Instance(7, 8), 0444);
        Put("C.COM", Filler(50) + Instance(9, 10) + Filler(50));
        before = SnapshotTree(tree.Path());
        descriptors = OpenDescriptorCount();
        questions.ModifyAnswers = {ModalResult::OK};
    }

    // Call this last in a test: it runs Undo, which rewrites the files and replaces the messages.
    // Mode and time are compared before Undo, as the interrupted run itself must have put them
    // back; the bytes are compared after it.
    void ExpectClosedAndRestored() {
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        for (const auto& [path, was] : before) {
            SCOPED_TRACE(path);
            const FileState now = SnapshotTree(tree.Path()).at(path);
            EXPECT_EQ(now.mode, was.mode);
            EXPECT_EQ(now.mtimeSeconds, was.mtimeSeconds);
            EXPECT_EQ(now.mtimeNanoseconds, was.mtimeNanoseconds);
        }
        // A limit still in force could make the writes of Undo fail as well.
        testhooks::ClearWriteLimits();
        ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
        EXPECT_EQ(SnapshotTree(tree.Path()), before);
    }

    TreeSnapshot before;
    int descriptors = 0;
};

TEST_F(EarlyEndTest, StopEndsTheRunNormally) {
    // The second refill of the first file takes the stop.
    questions.OnProcessMessages = [this](int call) {
        if (call == 2) {
            currentRun->Stop();
        }
    };
    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.resultShown);
    // The instance at 100 was found and patched before the stop took effect, the one at 1606 was
    // not reached. The file that was cut short still counts as searched.
    ExpectSummary(1, 1, 1, 1, 1);
    EXPECT_EQ(ReadBytes(tree / "B.COM"), before.at(tree / "B.COM").bytes);
    ExpectClosedAndRestored();
}

// Both instances of A.COM are patched, then the first write to B.COM fails. Its instance counts as
// found but not as modified, giving 3 found in 2 files and 2 modified in 1; C.COM is not reached.
TEST_F(EarlyEndTest, WriteErrorInTheMiddleEndsTheCommand) {
    testhooks::LimitWrites(tree / "B.COM", 0);
    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(outcome.error, "File " + tree / "B.COM" + " write error,search is canceled");
    EXPECT_FALSE(outcome.resultShown);
    ExpectSummary(2, 3, 2, 2, 1);
    EXPECT_EQ(display.Messages.back(), "               2 instance(s) modified in 1 File(s)");
    ExpectClosedAndRestored();
}

// The parameter is the limit set on writes to the log, so each value makes the log fail at another
// point of a record.
class FullLogTest : public EarlyEndTest, public ::testing::WithParamInterface<std::int64_t> {};

// A change must not reach a file before its record is in the log. Undo has just the cut log to
// work from, so a patch made without a record would stay in the tree and fail the last comparison.
// With the limit 0 no record fits, so no file may have been changed.
TEST_P(FullLogTest, FullLogEndsTheCommandWithEveryChangeRecorded) {
    testhooks::LimitWrites(options.LogFile, GetParam());
    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    // The message the program always gave, then the file and the system's reason.
    EXPECT_TRUE(outcome.error ==
                    "Log File  Write Error: \"" + options.LogFile + "\": No space left on device" ||
                outcome.error == "Log File  Write Error: \"" + options.LogFile +
                                     ".Attrib\": No space left on device" ||
                outcome.error.starts_with("File  Write Error: "))
        << outcome.error;
    EXPECT_FALSE(outcome.resultShown);
    EXPECT_TRUE(HasMessageStarting("               "));
    ExpectClosedAndRestored();
}

// Cut in the first find line, in a found context, at "Repl With ", in a replacement, in a later
// record.
INSTANTIATE_TEST_SUITE_P(Limits, FullLogTest, ::testing::Values(0, 20, 200, 300, 340, 700, 1100),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace dw::testing
