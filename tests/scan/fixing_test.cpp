/*
 * Checks the steps between finding an instance and changing its file: asking, choosing a backup
 * name, copying, and swapping a read handle for a writable one. A test puts real files in a
 * temporary directory, queues the answers to the questions, and calls AskModify, MakeBackupName,
 * CopyFileTo or PrepareWrite on the fixture's TKRVSeek. It then compares the result with the
 * recorded questions and messages, the SearchState and the bytes on disk. The later tests repeat
 * PrepareWrite on a program that is running, where the change goes to a temporary copy and
 * COPYFILE.BAT gets the COPY line for it.
 */
#include "log/outputslots.h"
#include "support/writefault.h"
#include "run/output.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/runningprogram.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class Fixing : public ::testing::Test {
protected:
    void SetUp() override { seek.Outputs.OpenOutput(CopyBatchSlot, dir / "COPYFILE.BAT"); }
    // This may be the second close of the slot, since a test that reads COPYFILE.BAT closes it
    // first. TearDown also runs after a failed ASSERT, so a write limit does not outlive its test.
    void TearDown() override {
        seek.Outputs.CloseOutput(CopyBatchSlot);
        testhooks::ClearWriteLimits();
    }

    // The search state of a file just opened for reading, as the search holds it.
    SearchState StateOf(const std::string& path) {
        SearchState state;
        state.FileName = path;
        // The result is dereferenced unchecked, so the path must exist. Entry stays as read here,
        // even if the file is replaced later.
        state.Entry = *ReadFileInfo(path);
        state.Handle = File::Open(path, File::Mode::Read);
        return state;
    }

    TempDir dir;
    testing::ScriptedQuestions questions;
    testing::RecordingDisplay display;
    // Declared last because its constructor takes the addresses of display and questions, which
    // must outlive it.
    TKRVSeek seek{&display, &questions};
};

TEST_F(Fixing, AskModifyAnswers) {
    // The last two columns are the options after the answer; both start as true. OK clears AskEach
    // and leaves ModifyAll, so later instances are accepted unasked; Ignore clears both, so they
    // are declined unasked.
    const struct {
        ModalResult answer;
        bool result;
        bool modifyAll;
        bool askEach;
    } cases[] = {
        {ModalResult::Yes, true, true, true},       {ModalResult::No, false, true, true},
        {ModalResult::OK, true, true, false},       // Yes all
        {ModalResult::Ignore, false, false, false}, // No All
        {ModalResult::None, false, true, true},     // closed otherwise
    };
    for (const auto& c : cases) {
        // Set again for each row, because the OK and Ignore rows leave them changed.
        seek.Options.ModifyAll = true;
        seek.Options.AskEach = true;
        questions.ModifyAnswers = {c.answer};
        EXPECT_EQ(seek.AskModify("/x/A.EXE", 4096), c.result);
        EXPECT_EQ(seek.Options.ModifyAll, c.modifyAll);
        EXPECT_EQ(seek.Options.AskEach, c.askEach);
    }
    EXPECT_EQ(questions.ModifyQuestions.back(),
              "Found in file /x/A.EXE at position 4096,Do you want to modify now?");

    // Once answered for all, or in a search-only run, nothing is asked.
    questions.ModifyQuestions.clear();
    // With AskEach off, the result is simply ModifyAll.
    seek.Options.AskEach = false;
    seek.Options.ModifyAll = true;
    EXPECT_TRUE(seek.AskModify("/x/A.EXE", 0));
    seek.Options.ModifyAll = false;
    EXPECT_FALSE(seek.AskModify("/x/A.EXE", 0));
    EXPECT_TRUE(questions.ModifyQuestions.empty());
}

TEST_F(Fixing, BackupNamesTakeTheFirstFreeSuffix) {
    // The given suffix replaces the extension and one more character makes the name unique:
    // FOO.EXE with "._2" gives FOO._20. A name without an extension gets it appended.
    EXPECT_EQ(seek.MakeBackupName(dir / "FOO.EXE", "._2"), dir / "FOO._20");
    EXPECT_EQ(seek.MakeBackupName(dir / "README", "._2"), dir / "README._20");
    EXPECT_EQ(seek.MakeBackupName(dir / "FOO.C", ".~2"), dir / "FOO.~20");
    // The dot in the directory name must not be taken for the start of an extension.
    EXPECT_EQ(seek.MakeBackupName("/a.b/README", "._2"), "/a.b/README._20");

    // The last character runs from 0 to 9, then A to Z. With 0 to A taken, B is next.
    for (const char* s : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A"}) {
        WriteBytes(dir / (std::string("FOO._2") + s), "");
    }
    EXPECT_EQ(seek.MakeBackupName(dir / "FOO.EXE", "._2"), dir / "FOO._2B");

    // Anything of that name counts as taken, a dangling link too.
    std::filesystem::create_symlink(dir / "nowhere", dir / "FOO._2B");
    EXPECT_EQ(seek.MakeBackupName(dir / "FOO.EXE", "._2"), dir / "FOO._2C");

    for (char s = 'C'; s <= 'Z'; ++s) {
        WriteBytes(dir / (std::string("FOO._2") + s), "");
    }
    // All 36 names are taken now, B by the link, and the empty string reports that.
    EXPECT_EQ(seek.MakeBackupName(dir / "FOO.EXE", "._2"), "");
}

TEST_F(Fixing, CopyKeepsBytesTimeAndMode) {
    const std::string source = dir / "PROG.EXE";
    const std::string bytes(5000, '\x5A');
    WriteBytes(source, bytes + "tail");
    ::chmod(source.c_str(), 0555);
    SearchState state = StateOf(source);
    // Differs from the file's own time, so the check below shows that the copy gets its time from
    // the entry, not from the source on disk.
    const FileTime time{946684800, 5};
    state.Entry.Time = time;

    ASSERT_TRUE(CopyFileTo(seek, state.Handle, source, state.Entry, dir / "PROG._20"));
    EXPECT_EQ(ReadBytes(dir / "PROG._20"), bytes + "tail");
    EXPECT_EQ(ReadFileInfo(dir / "PROG._20")->Time, time);
    EXPECT_EQ(testing::ModeOf(dir / "PROG._20"), 0555u);
    EXPECT_TRUE(questions.MessageBoxes.empty());
}

TEST_F(Fixing, CopyBelongsToTheOwnerOfTheOriginal) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files away needs root";
    }
    const std::string source = dir / "PROG.EXE";
    WriteBytes(source, "12345678");
    ASSERT_EQ(::chown(source.c_str(), 1234, 5678), 0);
    // Set after chown, because changing the owner can clear the set-user-ID bit. The copy has to
    // end up with that bit too.
    ASSERT_EQ(::chmod(source.c_str(), 04755), 0);
    SearchState state = StateOf(source);

    ASSERT_TRUE(CopyFileTo(seek, state.Handle, source, state.Entry, dir / "PROG._20"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "PROG._20").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // The mask drops the file type and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 04755u);
}

// A link that appears at the chosen name must not make the copy overwrite the file it names.
TEST_F(Fixing, CopyIsNeverWrittenThroughALink) {
    const std::string source = dir / "PROG.EXE";
    const std::string victim = dir / "victim";
    WriteBytes(source, "12345678");
    WriteBytes(victim, "keep");
    std::filesystem::create_symlink(victim, dir / "PROG._20");
    SearchState state = StateOf(source);
    // Ignore gives up on this copy without an exception, so one box is expected. The name being
    // taken counts as a failure to create the copy.
    questions.MessageBoxAnswers = {ModalResult::Ignore};

    EXPECT_FALSE(CopyFileTo(seek, state.Handle, source, state.Entry, dir / "PROG._20"));
    EXPECT_EQ(questions.MessageBoxes.size(), 1u);
    EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST_F(Fixing, CopyThatFailsPartWayLeavesNothing) {
    const std::string source = dir / "PROG.EXE";
    WriteBytes(source, std::string(5000, 'x'));
    SearchState state = StateOf(source);
    // The bytes go to the unfinished name first, so the limit is set there and not on PROG._20. It
    // stops the copy after 3000 of 5000 bytes.
    testhooks::LimitWrites(UnfinishedCopyName(dir / "PROG._20"), 3000);
    EXPECT_FALSE(CopyFileTo(seek, state.Handle, source, state.Entry, dir / "PROG._20"));
    EXPECT_FALSE(EntryExists(dir / "PROG._20"));

    // A handle that was never opened makes the reading side fail, and again no file may appear
    // under the final name.
    File closed;
    EXPECT_FALSE(CopyFileTo(seek, closed, source, state.Entry, dir / "PROG._21"));
    EXPECT_FALSE(EntryExists(dir / "PROG._21"));
}

TEST_F(Fixing, DestinationThatCannotBeCreatedAsksCancelRetryIgnore) {
    const std::string source = dir / "PROG.EXE";
    WriteBytes(source, "12345678");
    SearchState state = StateOf(source);
    // The parent directory does not exist, so creating the file fails again on Retry. Retry then
    // Ignore therefore gives two boxes.
    const std::string dest = dir / "missing/PROG._20";

    questions.MessageBoxAnswers = {ModalResult::Retry, ModalResult::Ignore};
    EXPECT_FALSE(CopyFileTo(seek, state.Handle, source, state.Entry, dest));
    ASSERT_EQ(questions.MessageBoxes.size(), 2u);
    EXPECT_EQ(questions.MessageBoxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(
        questions.MessageBoxes[0].buttons,
        (std::vector<ModalResult>{ModalResult::Cancel, ModalResult::Retry, ModalResult::Ignore}));
    EXPECT_EQ(questions.MessageBoxes[0].text,
              "Can not copy file " + source + " to " + dest + ",Go on searching");

    questions.MessageBoxAnswers = {ModalResult::Cancel};
    try {
        CopyFileTo(seek, state.Handle, source, state.Entry, dest);
        // FAIL records the failure and returns, so a missing exception cannot pass unnoticed.
        FAIL() << "Cancel must end the command";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(),
                     ("File " + source + " can not be backuped ,Search is canceled").c_str());
    }
}

TEST_F(Fixing, PrepareWriteOpensForWritingOnceAndBacksUp) {
    const std::string path = dir / "PROG.EXE";
    WriteBytes(path, "12345678");
    seek.Options.BackupFiles = true;
    SearchState state = StateOf(path);

    ASSERT_TRUE(PrepareWrite(seek, state));
    // The handle was opened for reading, so a successful write shows that PrepareWrite replaced it
    // in the state.
    EXPECT_EQ(state.Handle.Write("AB", 2), 2);
    EXPECT_EQ(ReadBytes(dir / "PROG._20"), "12345678");
    // The operator / binds before +, so the closing quote is written as part of the file name.
    EXPECT_EQ(display.Messages, (std::vector<std::string>{"Backup file \"" + path + "\" to \"" +
                                                          dir / "PROG._20\""}));

    state.Writable = true; // as the search sets it: no second backup in this file
    ASSERT_TRUE(PrepareWrite(seek, state));
    // PROG._20 is taken, so a second backup would have got this name.
    EXPECT_FALSE(EntryExists(dir / "PROG._21"));
    EXPECT_TRUE(questions.InUseLabels.empty());
}

TEST_F(Fixing, ReadOnlyFileIsMadeWritableAndRemembered) {
    const std::string path = dir / "PROG.EXE";
    WriteBytes(path, "12345678");
    ::chmod(path.c_str(), 0444);
    SearchState state = StateOf(path);
    ASSERT_TRUE(PrepareWrite(seek, state));
    EXPECT_NE(testing::ModeOf(path) & S_IWUSR, 0u);
    // The search gives a read-only file its mode back at the end; this list records which paths
    // had it cleared.
    EXPECT_EQ(state.ReadOnlyCleared, (std::vector<std::string>{path}));
}

// A link put in place of the file after the walk found it leads nowhere: the file's work ends.
TEST_F(Fixing, FileReplacedByALinkIsNotOpenedForWriting) {
    const std::string path = dir / "PROG.EXE";
    const std::string victim = dir / "victim";
    WriteBytes(path, "12345678");
    WriteBytes(victim, "keep");
    SearchState state = StateOf(path);
    // Removing the name leaves the open handle valid, so the state still belongs to the old file
    // while the path now leads to the victim.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);

    EXPECT_FALSE(PrepareWrite(seek, state));
    // The refusal must not be taken for a program in use, which would offer a temporary copy.
    EXPECT_TRUE(questions.InUseLabels.empty());
    EXPECT_TRUE(state.Ended);
    EXPECT_EQ(display.Messages.back(),
              "File \"" + path + "\" was replaced during its search, not changed");
    EXPECT_FALSE(OpenInTree(state.Entry, path, File::Mode::Read).IsOpen());
    EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST_F(Fixing, AllBackupNamesTakenGoesThroughTheCopyFailure) {
    const std::string path = dir / "PROG.EXE";
    WriteBytes(path, "12345678");
    for (char s : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        WriteBytes(dir / (std::string("PROG._2") + s), "old");
    }
    seek.Options.BackupFiles = true;
    SearchState state = StateOf(path);
    questions.MessageBoxAnswers = {ModalResult::Ignore};
    EXPECT_FALSE(PrepareWrite(seek, state));
    ASSERT_EQ(questions.MessageBoxes.size(), 1u);
    // With no free name to show, the message has a question mark in place of the last character.
    // The box is the same as for a copy that fails.
    EXPECT_EQ(questions.MessageBoxes[0].text,
              "Can not copy file " + path + " to " + dir / "PROG._2?" + ",Go on searching");
    EXPECT_EQ(ReadBytes(dir / "PROG._2Z"), "old");
    EXPECT_TRUE(display.Messages.empty());
}

// The file under test is being executed, and Linux refuses to open such a file for writing
// (ETXTBSY). That refusal leads to the in-use question. The program is declared last, so it is
// destroyed before the directory that holds its file.
class InUse : public Fixing {
protected:
    void SetUp() override {
        Fixing::SetUp();
        program = std::make_unique<testing::RunningProgram>(path);
    }
    std::string path = dir / "My Apps.EXE"; // a blank: the COPY line quotes it
    std::unique_ptr<testing::RunningProgram> program;
};

TEST_F(InUse, IndirectlyModifyPatchesATemporaryCopy) {
    const std::string before = ReadBytes(path);
    SearchState state = StateOf(path);
    questions.InUseAnswers = {ModalResult::Yes};
    ASSERT_TRUE(PrepareWrite(seek, state));

    // Temporary copies use the suffix ".~2", which keeps them apart from the "._2" backups.
    const std::string temp = dir / "My Apps.~20";
    EXPECT_EQ(questions.InUseLabels, (std::vector<std::string>{"file \"" + path + "\" "}));
    // The state now names the copy, so later writes and messages for this file refer to it.
    EXPECT_EQ(state.FileName, temp);
    EXPECT_EQ(state.Handle.Write("X", 1), 1);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(display.Messages,
              (std::vector<std::string>{"copy file \"" + path + "\" to \"" + temp + "\""}));
    EXPECT_TRUE(seek.Outputs.OutputWritten(CopyBatchSlot));
    // Closed before the batch file is read back. Its line copies the patched file over the
    // original, with both names quoted because of the blank.
    seek.Outputs.CloseOutput(CopyBatchSlot);
    EXPECT_EQ(ReadBytes(dir / "COPYFILE.BAT"), "COPY \"" + temp + "\" \"" + path + "\"\r\n");
}

TEST_F(InUse, SkipKeepsReadingAndCancelEndsTheCommand) {
    SearchState state = StateOf(path);
    // One answer for each of the two PrepareWrite calls: No returns false, Cancel throws.
    questions.InUseAnswers = {ModalResult::No, ModalResult::Cancel};
    EXPECT_FALSE(PrepareWrite(seek, state));
    EXPECT_TRUE(state.Handle.IsOpen());
    char c;
    // After No the state must still be usable for reading, so that the search can go on through
    // the file.
    EXPECT_EQ(state.Handle.Read(&c, 1), 1);
    EXPECT_EQ(state.FileName, path);

    try {
        // The first call left the state as it was, so the same question comes up again.
        PrepareWrite(seek, state);
        FAIL() << "Cancel must end the command";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(),
                     ("File " + path + " can not be modified,Search is canceled").c_str());
    }
    EXPECT_EQ(questions.InUseLabels.size(), 2u);
    EXPECT_FALSE(seek.Outputs.OutputWritten(CopyBatchSlot));
    EXPECT_FALSE(EntryExists(dir / "My Apps.~20"));
}

} // namespace
} // namespace dw
