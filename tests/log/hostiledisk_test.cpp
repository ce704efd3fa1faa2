// What a run finds on the disk is a claim, never an order: a forged or huge companion of the log,
// links and other users' files in the place of the run's own files, a user's file under the name
// of an unfinished copy, a second run on the same tree, and a file that changes while its
// question waits.

#include "log/attrjournal.h"
#include "log/logfile.h"
#include "scan/fixing.h"
#include "scanfixture.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dw::testing {
namespace {

class HostileDiskTest : public ScanRunTest {
protected:
    std::string Program(char tag) { return Filler(100, tag) + Instance(tag, 2) + Filler(50, tag); }

    // One complete changed record of the log: the file held found at position, Fix wrote repl.
    void Record(const std::string& path, std::int64_t position, const std::string& found,
                const std::string& repl) {
        const auto hex = [](const std::string& bytes) {
            return HexDump(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<std::int64_t>(bytes.size()),
                           static_cast<std::int64_t>(bytes.size()));
        };
        log_ += "Find In " + path + " at " + std::to_string(position) + ", (DATECMP)\r\n" +
                hex(found) + "\r\nRepl With \r\n" + hex(repl) + "\r\n\r\n";
        WriteBytes(options.LogFile, log_);
    }

    static std::string Identity(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
    }

    std::string Companion() const { return AttrJournalPath(options.LogFile); }

    std::string log_;
};

// Lines nobody's Fix wrote: modes with set-ID and sticky bits for files the log never changed,
// one with the file's true identity, and a claim for a changed file that asks for set-ID bits.
TEST_F(HostileDiskTest, ForgedCompanionLinesChangeNoModeTheLogDoesNotBearOut) {
    const std::string never = Put("NEVER.COM", Program('n'), 0644);
    const std::string twice = Put("TWICE.COM", Program('t'), 0640);
    const std::string changed = Put("CHANGED.COM", Filler(40) + Patched + Filler(40), 0644);
    Record(changed, 40, Instance(1, 2), Patched);
    WriteBytes(Companion(), "Prepare 6777 946684800.000000000 " + never + "\r\n" +
                                "Began 7777 946684800.000000000 " + Identity(twice) + " 0 " +
                                twice + "\r\n" + "Prepare 6755 946684800.000000000 " + changed +
                                "\r\n" + "Began 6777 1.000000000 1 2 not-a-number " + never +
                                "\r\n");

    const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(ModeOf(never), 0644u);
    EXPECT_EQ(ModeOf(twice), 0640u);
    EXPECT_EQ(ReadBytes(never), Program('n'));
    // The changed file gets the claimed mode, but no set-ID bit that it does not have.
    EXPECT_EQ(ReadBytes(changed), Filler(40) + Instance(1, 2) + Filler(40));
    EXPECT_EQ(ModeOf(changed), 0755u);
    EXPECT_TRUE(
        HasMessage("Log File \"" + Companion() +
                   "\" holds 2 line(s) that the log does not bear out, they are left alone"));
    EXPECT_EQ(outcome.unreadable, 2); // reported as an incomplete run
}

// A claim is only for the file it names: after the file was replaced by another of that name its
// mode and time stay; and a claim from before an older record belongs to an older run.
TEST_F(HostileDiskTest, ClaimsHoldOnlyForTheirFileAndTheirRun) {
    const std::string replaced = Put("REPL.COM", Filler(40) + Patched + Filler(40), 0644);
    const std::string older = Put("OLDER.COM", Filler(40) + Patched + Filler(40), 0644);
    Record(older, 40, Instance(1, 2), Patched);
    const auto offset = static_cast<std::int64_t>(log_.size());
    Record(replaced, 40, Instance(1, 2), Patched);
    WriteBytes(Companion(), "Began 4755 946684800.000000000 1 1 " + std::to_string(offset) + " " +
                                replaced + "\r\n" + "Began 444 946684800.000000000 " +
                                Identity(older) + " " + std::to_string(offset) + " " + older +
                                "\r\n");
    const FileState before = SnapshotTree(tree.Path()).at(replaced);

    EXPECT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_EQ(ModeOf(replaced), before.mode);
    EXPECT_EQ(MtimeOf(replaced).tv_sec, before.mtimeSeconds);
    EXPECT_TRUE(HasMessage("File \"" + replaced +
                           "\" is not the file its Fix began on, its mode and time stay"));
    // The older record came before the claim: the claim only takes back a write permission.
    EXPECT_EQ(ModeOf(older), 0444u);
    EXPECT_NE(MtimeOf(older).tv_sec, 946684800);
}

// A sparse companion of 64 GiB (or one of 1 GiB) is no run's: it is not read, and Undo touches
// nothing.
TEST_F(HostileDiskTest, HugeCompanionIsRefusedBeforeAnythingChanges) {
    for (const std::int64_t size : {std::int64_t{64} << 30, std::int64_t{1} << 30}) {
        const std::string path = Put("A.COM", Filler(40) + Patched + Filler(40), 0444);
        log_.clear();
        Record(path, 40, Instance(1, 2), Patched);
        WriteBytes(Companion(), "Began 644 946684800.000000000 1 1 0 " + path + "\r\n");
        ASSERT_EQ(::truncate(Companion().c_str(), size), 0);
        const TreeSnapshot before = SnapshotTree(tree.Path());

        const RunOutcome outcome = Run(ScanCommand::Undo, tree.Path());
        EXPECT_EQ(outcome.error, "Log File \"" + Companion() +
                                     "\" is larger than its log could have made it,Can not Undo");
        EXPECT_EQ(SnapshotTree(tree.Path()), before) << size;
    }
}

// A line a killed Fix left cut is no claim: the next Fix cuts it back, and Undo then finds
// nothing to refuse.
TEST_F(HostileDiskTest, LineCutByAKilledFixIsCutBack) {
    const std::string path = Put("A.COM", Program('a'), 0444);
    const std::string whole = "Done " + path + "\r\n";
    WriteBytes(Companion(), whole + "Began 644 9466");
    questions.ModifyAnswers = {ModalResult::OK};
    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    const std::string companion = ReadBytes(Companion());
    EXPECT_TRUE(companion.starts_with(whole + "Began 444 ")) << companion;

    const RunOutcome undo = Run(ScanCommand::Undo, tree.Path());
    EXPECT_EQ(undo.error, "");
    EXPECT_EQ(undo.unreadable, 0);
    EXPECT_FALSE(HasMessageStarting("Log File \"" + Companion() + "\" holds"));
    EXPECT_EQ(ReadBytes(path), Program('a'));
    EXPECT_EQ(ModeOf(path), 0444u);
}

// Someone who may write into the log's folder puts links to a file of root's there, or a file of
// their own: the run writes into none of them.
TEST_F(HostileDiskTest, OwnFilesThatAreLinksOrNotOursAreRefused) {
    TempDir elsewhere;
    const std::string precious = elsewhere / "shadow";
    WriteBytes(precious, "root:x:0:0\nlast line\n");
    const std::string program = Put("A.COM", Program('a'), 0444);
    const TreeSnapshot treeBefore = SnapshotTree(tree.Path());
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> plant;
    };
    const Case cases[] = {
        {"link", [&](const std::string& path) { ::symlink(precious.c_str(), path.c_str()); }},
        {"hard link", [&](const std::string& path) { ::link(precious.c_str(), path.c_str()); }},
        {"another user's file",
         [&](const std::string& path) {
             WriteBytes(path, "");
             ::chown(path.c_str(), 65534, 65534);
         }},
    };
    for (const std::string& planted :
         {options.LogFile, Companion(), options.HomeDir + "/COPYFILE.BAT"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(planted + ": " + c.name);
            std::filesystem::remove(options.LogFile);
            std::filesystem::remove(Companion());
            c.plant(planted);
            questions.ModifyAnswers = {ModalResult::OK};

            const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
            const std::string what = planted.ends_with(".BAT") ? "File \"" : "Log File \"";
            EXPECT_EQ(outcome.error,
                      what + planted + "\" can not be opened: " + SystemReason(NotOwnFileError));
            EXPECT_EQ(ReadBytes(precious), "root:x:0:0\nlast line\n");
            EXPECT_EQ(SnapshotTree(tree.Path()), treeBefore);
            std::filesystem::remove(planted);
        }
    }
    // A log of its own is made for the user alone.
    std::filesystem::remove(options.LogFile);
    std::filesystem::remove(Companion());
    questions.ModifyAnswers = {ModalResult::OK};
    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    EXPECT_EQ(ModeOf(options.LogFile), 0600u);
    EXPECT_EQ(ModeOf(Companion()), 0600u);
    EXPECT_NE(ReadBytes(program), Program('a'));
}

// A user's own file under the name an unfinished copy would have is never removed.
TEST_F(HostileDiskTest, FileUnderAnUnfinishedCopysNameIsLeftAlone) {
    Put("A.COM", Program('a'));
    const std::string mine = Put("A._20~", "my own notes");
    options.BackupModified = true;
    questions.ModifyAnswers = {ModalResult::OK};

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    EXPECT_EQ(ReadBytes(mine), "my own notes");
    EXPECT_TRUE(HasMessage("The name \"" + mine + "\" is taken, the file there is left alone"));
    EXPECT_EQ(ReadBytes(tree / "A._21"), Program('a'));
    EXPECT_FALSE(EntryExists(tree / "A._20"));
}

// A file truncated, or rewritten in place, while its question waits: the answer Yes changes
// nothing in it, says why, and Undo then has nothing to write.
TEST_F(HostileDiskTest, FileChangedWhileItsQuestionWaitsIsNotWritten) {
    struct Case {
        const char* name;
        std::string now; // what the file holds when the answer comes
        const char* why;
    };
    const std::string original = Filler(500) + Instance(1, 2) + Filler(20);
    const Case cases[] = {
        {"truncated", Filler(6), "the file's size changed since its search"},
        {"rewritten", Filler(500) + Instance(8, 9) + Filler(20),
         "the file changed since its search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree.Path());
        std::filesystem::create_directory(tree.Path());
        std::filesystem::remove(options.LogFile);
        std::filesystem::remove(Companion());
        const std::string path = Put("A.COM", original, 0444);
        questions.ModifyAnswers = {ModalResult::Yes};
        questions.OnAskModify = [&](int) {
            ::chmod(path.c_str(), 0644);
            WriteBytes(path, c.now);
            ::chmod(path.c_str(), 0444);
        };
        const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
        questions.OnAskModify = nullptr;
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(ReadBytes(path), c.now);
        EXPECT_EQ(ModeOf(path), 0444u);
        EXPECT_TRUE(HasMessage("  1 " + path + ",500 not changed: " + std::string(c.why)))
            << ::testing::PrintToString(display.Messages);

        display.Messages.clear();
        EXPECT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
        EXPECT_EQ(ReadBytes(path), c.now);
    }
}

// Two Fixes with different logs on one tree at the same time: the second finds the file the first
// is changing locked and leaves it; both Undos then give back every byte, mode and time.
TEST_F(HostileDiskTest, SecondFixOnTheSameTreeNeverInterleaves) {
    Put("A.COM", Filler(100, 1) + Instance(1, 2) + Filler(100, 2) + Instance(3, 4) + Filler(9),
        0444);
    Put("B.COM", Program('b'), 0444);
    const TreeSnapshot pristine = SnapshotTree(tree.Path());
    const std::string secondLog = home / "Second.Log";

    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0; // 1: the first run holds A.COM; 2: the second has asked; 3: the first is done
    const auto reach = [&](int next) {
        std::lock_guard<std::mutex> hold(mutex);
        stage = next;
        changed.notify_all();
    };
    const auto await = [&](int wanted) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return stage >= wanted; });
    };

    RecordingDisplay secondDisplay;
    ScriptedQuestions second;
    second.ModifyAnswers = {ModalResult::Yes, ModalResult::Yes, ModalResult::Yes, ModalResult::Yes};
    second.OnAskModify = [&](int asked) {
        if (asked == 1) {
            reach(2);
            await(3);
        }
    };
    std::thread secondRun;
    questions.ModifyAnswers = {ModalResult::Yes, ModalResult::Yes, ModalResult::Yes};
    questions.OnAskModify = [&](int asked) {
        if (asked == 2) { // A.COM's first instance is written: the first run holds the file
            secondRun = std::thread([&] {
                TKRVSeek seek(&secondDisplay, &second);
                RunOptions secondOptions = options;
                secondOptions.LogFile = secondLog;
                try {
                    RunCommand(ScanCommand::Fix, seek, secondOptions, tree.Path(), {});
                } catch (const std::exception& error) {
                    ADD_FAILURE() << error.what();
                }
            });
            reach(1);
            EXPECT_TRUE(await(2));
        }
    };
    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    reach(3);
    secondRun.join();
    questions.OnAskModify = nullptr;

    EXPECT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    RunOptions secondUndo = options;
    secondUndo.LogFile = secondLog;
    {
        TKRVSeek seek(&secondDisplay, &second);
        RunCommand(ScanCommand::Undo, seek, secondUndo, tree.Path(), {});
    }
    const TreeSnapshot after = SnapshotTree(tree.Path());
    for (const auto& [path, state] : pristine) {
        ASSERT_TRUE(after.contains(path)) << path;
        EXPECT_EQ(after.at(path), state) << path;
    }
}

} // namespace
} // namespace dw::testing
