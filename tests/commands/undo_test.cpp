// Undo on its own, from logs written for the case: files that cannot be opened, former bytes that
// cannot be written back, small files, a missing log.

#include "log/logfile.h"
#include "log/scanfixture.h"
#include "commands/undo.h"
#include "support/runningprogram.h"

#include <unistd.h>

namespace dw::testing {
namespace {

// Builds the log by hand, so that a case can pair any file with any record without running Fix
// first. Tests call Record for each change and then run Undo over the tree.
class UndoTest : public ScanRunTest {
protected:
    // One log record: the file held found at position, Fix wrote repl there.
    void Record(const std::string& path, std::int64_t position, const std::string& found,
                const std::string& repl) {
        const auto hex = [](const std::string& bytes) {
            return HexDump(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<std::int64_t>(bytes.size()),
                           static_cast<std::int64_t>(bytes.size()));
        };
        // The layout has to match what Undo parses: path and position, the former bytes in hex,
        // the written bytes in hex, then a blank line, all with CR LF.
        log_ += "Find In " + path + " at " + std::to_string(position) + ", (DATECMP)\r\n" +
                hex(found) + "\r\nRepl With \r\n" + hex(repl) + "\r\n\r\n";
        // The whole log is written anew each time, so the file is complete after every call. A
        // test that never calls Record has no log written by this fixture.
        WriteBytes(options.LogFile, log_);
    }

    // All records so far, in the order Undo will read them.
    std::string log_;
};

struct BusyCase {
    const char* name;
    // Given to the message boxes in order. Their number is also the number of boxes expected, so
    // retry_then_ignore has to ask twice.
    std::vector<ModalResult> answers;
    mode_t mode;
    bool cancelled;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

class BusyUndoTest : public UndoTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyUndoTest, FileThatCannotBeOpenedIsAsked) {
    const BusyCase& c = GetParam();
    const std::string program = tree / "RUN.COM";
    // Has to live until the end of the test: the case rests on the file being in use while Undo
    // tries to open it.
    RunningProgram running(program, Patched);
    ::chmod(program.c_str(), c.mode);
    // The written bytes are the last six of the file, so the record starts six before its end.
    const std::int64_t at = static_cast<std::int64_t>(ReadBytes(program).size()) - 6;
    Record(program, at, Instance(1, 2), Patched);
    // Taken after the chmod and the log, so the comparison at the end covers the mode of this case
    // as well.
    const TreeSnapshot before = SnapshotTree(tree.Path());
    questions.MessageBoxAnswers.assign(c.answers.begin(), c.answers.end());

    const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
    ASSERT_EQ(questions.MessageBoxes.size(), c.answers.size());
    for (const auto& box : questions.MessageBoxes) {
        EXPECT_EQ(box.kind, BoxKind::Error);
        EXPECT_EQ(box.buttons, (std::vector<ModalResult>{ModalResult::Cancel, ModalResult::Retry,
                                                         ModalResult::Ignore}));
        EXPECT_EQ(box.text,
                  "Undo file \"" + program + "\",But it can not be Modified,Go On searching");
    }
    // The file counts as searched even though nothing in it was changed back. This holds for a
    // cancelled run too.
    EXPECT_TRUE(HasMessage("1 File(s) searched 0 instance(s) undo in 0 File(s)"));
    // Cancel ends the run with an error and without a result; after Ignore the run finishes
    // normally.
    EXPECT_EQ(outcome.resultShown, !c.cancelled);
    EXPECT_EQ(outcome.error,
              c.cancelled ? "File " + program + " Can not be Modified,Undo is canceled" : "");
    // Also the read-only attribute that was taken away for the attempt is back.
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// The name of each case becomes part of the test's name, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, BusyUndoTest,
    ::testing::Values(
        BusyCase{"ignore", {ModalResult::Ignore}, 0755, false},
        BusyCase{"retry_then_ignore", {ModalResult::Retry, ModalResult::Ignore}, 0755, false},
        BusyCase{"ignore_read_only", {ModalResult::Ignore}, 0555, false},
        BusyCase{"cancel_read_only", {ModalResult::Cancel}, 0555, true}),
    [](const ::testing::TestParamInfo<BusyCase>& tested) { return tested.param.name; });

TEST_F(UndoTest, FileReplacedByALinkIsNeverWrittenThrough) {
    const std::string outside = Put("OUTSIDE.BIN", Filler(40) + Patched);
    const std::string path = tree / "A.COM";
    // The information comes from the link's target. A check that followed the link would find the
    // very file it expects, so the refusal has to come from noticing the link itself.
    const FileInfo entry = *ReadFileInfo(outside);
    ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
    questions.MessageBoxAnswers.assign({ModalResult::Ignore});

    File file;
    // Called directly, without a log or a walk over the tree. No display is given, as only the
    // question is needed here.
    EXPECT_FALSE(OpenForUndo(TKRVSeek(nullptr, &questions), path, entry, file));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(questions.MessageBoxes.size(), 1u);
    EXPECT_EQ(questions.MessageBoxes[0].text,
              "Undo file \"" + path + "\",But it can not be Modified,Go On searching");
    EXPECT_EQ(ReadBytes(outside), Filler(40) + Patched);
}

TEST_F(UndoTest, FormerBytesThatCannotBeWrittenAreNotCounted) {
    const std::string path = Put("A.COM", Filler(40) + Patched + Filler(40) + Patched, 0444);
    Record(path, 40, Instance(1, 2), Patched);
    // 86 is 40 filler bytes, 6 written bytes and 40 more filler bytes.
    Record(path, 86, Instance(3, 4), Patched);
    const TreeSnapshot before = SnapshotTree(tree.Path());
    // Set after the file is made, so that the limit meets only Undo's own writes: with room for 0
    // bytes the first one fails.
    testhooks::LimitWrites(path, 0);

    const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(outcome.error, "");
    // The failed write ends the file's work, with the system's reason; the run is incomplete.
    EXPECT_TRUE(HasMessage("File \"" + path + "\" can not be changed back at position 40"));
    EXPECT_TRUE(HasMessage("File \"" + path + "\" can not be written: No space left on device"));
    EXPECT_FALSE(
        HasMessageStarting("File \"" + path + "\" can not be changed back at position 86"));
    // One file counts once, although two of its records were not applied.
    EXPECT_EQ(outcome.unreadable, 1);
    EXPECT_FALSE(HasMessageStarting("File \"" + path + "\" is changed back"));
    EXPECT_TRUE(HasMessage("1 File(s) searched 0 instance(s) undo in 0 File(s)"));
    // The file was put there with mode 0444, so this also shows that the read-only attribute is
    // back after the failure.
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

TEST_F(UndoTest, RecordsApplyInLogOrderAndMismatchesAreLeftAlone) {
    // The six written bytes fill 0 to 5 and the filler 6 to 25, so the second instance begins at
    // 26.
    const std::string path = Put("A.COM", Patched + Filler(20) + Instance(7, 7) + Filler(20));
    const std::string other = Put("B.COM", Filler(30));
    Record(path, 0, Instance(1, 2), Patched);
    // This record counts among the three in the log, but its file lies outside the target A.COM,
    // so it ends up in the "left alone" message.
    Record(other, 0, Filler(30), Filler(30));
    Record(path, 26, Instance(3, 4), Patched); // the file no longer holds what Fix wrote there
    const RunOutcome outcome = Run(ScanCommand::Undo, tree / "A.COM");
    EXPECT_EQ(outcome.error, "");
    // The whole list is compared, so the order of the messages and the absence of others are
    // checked too.
    EXPECT_EQ(display.Messages,
              (std::vector<std::string>{
                  "Undo Orvane DateWise in files \"" + tree / "A.COM" + "\"",
                  "There is 3 Modified Record(s)",
                  "File \"" + path + "\" is changed back at position 0",
                  "File \"" + path + "\" has been modified at position 26",
                  "1 File(s) searched 1 instance(s) undo in 1 File(s)",
                  "1 record(s) left alone: their files are not within \"" + tree / "A.COM" + "\"",
              }));
    EXPECT_EQ(ReadBytes(path), Instance(1, 2) + Filler(20) + Instance(7, 7) + Filler(20));
}

TEST_F(UndoTest, FilesOfFewerThanEightBytesAreCountedButNotTouched) {
    const std::string tiny = Put("TINY.COM", std::string("\x90\x90\x90", 3));
    // The three bytes in the file match the record exactly, so nothing but the file's size keeps
    // Undo from changing it.
    Record(tiny, 0, std::string("\x01\x02\x03", 3), std::string("\x90\x90\x90", 3));
    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_EQ(ReadBytes(tiny), std::string("\x90\x90\x90", 3));
    EXPECT_TRUE(HasMessage("1 File(s) searched 0 instance(s) undo in 0 File(s)"));
}

TEST_F(UndoTest, StopEndsTheWalkAfterTheCurrentFile) {
    const std::string a = Put("A.COM", Patched + Filler(20));
    const std::string b = Put("B.COM", Patched + Filler(20));
    Record(a, 0, Instance(1, 2), Patched);
    Record(b, 0, Instance(3, 4), Patched);
    // Stops the run the first time it processes messages. The file in hand is still finished and
    // counted, while B.COM is not begun.
    questions.OnProcessMessages = [this](int) { currentRun->Stop(); };
    const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(outcome.error, "");
    // A stopped run still shows its result, unlike one that was cancelled.
    EXPECT_TRUE(outcome.resultShown);
    EXPECT_TRUE(HasMessage("1 File(s) searched 1 instance(s) undo in 1 File(s)"));
    EXPECT_EQ(ReadBytes(a), Instance(1, 2) + Filler(20));
    EXPECT_EQ(ReadBytes(b), Patched + Filler(20));
}

TEST_F(UndoTest, MissingLogEndsBeforeAnyFile) {
    Put("A.COM", Patched + Filler(20));
    const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(outcome.error, "Log File \"" + options.LogFile + "\" is Not Exist");
    EXPECT_FALSE(outcome.resultShown);
    // One message is out before the missing log ends the run; nothing about A.COM follows it.
    EXPECT_EQ(display.Messages.size(), 1U);
}

} // namespace
} // namespace dw::testing
