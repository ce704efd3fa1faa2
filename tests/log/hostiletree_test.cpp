// Runs over a tree that someone else controls while the run goes on, with names, logs and disks
// that work against it: nothing outside the tree changes, no record is lost or forged, and nothing
// is skipped without a line that says why.

#include "log/attrjournal.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "platform/files.h"
#include "scan/fixing.h"
#include "scanfixture.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dw::testing {
namespace {

// Tests put files in place with Put, and several of them disturb the tree from a callback or a
// fault hook while Run is at work. The outcome is judged from the messages shown, the log and the
// bytes left on disk.
class HostileTreeTest : public ScanRunTest {
protected:
    HostileTreeTest() { questions.ModifyAnswers = {ModalResult::OK}; } // Yes all
    // The faults are kept outside the fixture object, so one left set could hit a later test of
    // the same process.
    ~HostileTreeTest() override {
        testhooks::ClearOpenFaults();
        testhooks::ClearReadFaults();
    }

    // The instance follows 100 filler bytes, which is why the messages expected below name
    // position 100.
    std::string Program(char tag) { return Filler(100, tag) + Instance(tag, 2) + Filler(50, tag); }
    std::string Log() const { return ReadBytes(options.LogFile); }
};

// The link leads to a directory with a B2.COM of its own, so a run that opened sub/B2.COM again by
// its path would change the file outside.
TEST_F(HostileTreeTest, DirectorySwappedForALinkDuringTheRunLeadsNowhereOutside) {
    TempDir outside;
    WriteBytes(outside / "B2.COM", Program('o'));
    const TreeSnapshot outsideBefore = SnapshotTree(outside.Path());
    Put("sub/B1.COM", Program('a'));
    Put("sub/B2.COM", Program('b'));
    options.BackupModified = true;
    bool swapped = false;
    display.OnStatus = [&](const std::string& status) {
        // The swap is done once. The same status can be shown again, and a second rename would try
        // to put the link over the non-empty sub.old and throw.
        if (!swapped && status == "File \"" + tree / "sub/B1.COM" + "\"") {
            std::filesystem::rename(tree / "sub", tree / "sub.old");
            std::filesystem::create_directory_symlink(outside.Path(), tree / "sub");
            swapped = true;
        }
    };

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    ASSERT_TRUE(swapped);
    EXPECT_EQ(SnapshotTree(outside.Path()), outsideBefore);
    // The files of the directory that was moved away were still reached through its descriptor.
    EXPECT_NE(ReadBytes(tree / "sub.old/B2.COM").find(Patched), std::string::npos);
    // The backup has to land beside its program in the moved directory, not at the old path, which
    // is now the link.
    EXPECT_TRUE(FileExists(tree / "sub.old/B2._20"));
}

// The log is read line by line, so a name with a line feed could start a line of its own. The
// second name is built to look like a find line there.
TEST_F(HostileTreeTest, NamesWithLineBreaksAreFoundButNeverChangedOrLogged) {
    const std::string names[] = {"CR\r\nLF.COM", "LF\nFind In X at 0, (DATECMP).COM", "TAB\tX.COM"};
    for (const std::string& name : names) {
        Put(name, Program('n'));
    }
    // One plain name shows that the run does change files, so the others were held back because of
    // their names.
    Put("PLAIN.COM", Program('p'));
    const TreeSnapshot before = SnapshotTree(tree.Path());

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    for (const std::string& name : names) {
        EXPECT_EQ(ReadBytes(tree / name), before.at(tree / name).bytes) << name;
        const std::string line =
            PrintableName(tree / name) + ",100 not changed: name holds a control character";
        // Only the end of the message is compared, because the instance number in front differs
        // from file to file.
        EXPECT_TRUE(
            std::any_of(display.Messages.begin(), display.Messages.end(),
                        [&line](const std::string& shown) { return shown.ends_with(line); }))
            << line;
    }
    // Each control character becomes one question mark, so CR and LF give two. The name is spelled
    // out here so that one check does not rest on PrintableName itself.
    EXPECT_TRUE(HasMessage("  1 " + tree / "CR??LF.COM,100 not changed: name holds a control "
                                           "character"));
    EXPECT_EQ(Log().find("LF"), std::string::npos);
    EXPECT_EQ(Log().find("TAB"), std::string::npos);

    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("There is 1 Modified Record(s)"));
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// A record cut off by a killed run must not swallow the record of the next run.
TEST_F(HostileTreeTest, CutOffLastRecordThenASecondFixKeepsBothRuns) {
    const std::string a = Put("A.COM", Program('a'));
    ASSERT_EQ(Run(ScanCommand::Fix, a).error, "");
    const std::string complete = Log();
    // The tail stops inside a byte line, without a line end, a replacement part or the blank line
    // that closes a record.
    AppendBytes(options.LogFile, "Find In " + tree / "Z.COM" + " at 0, (DATECMP)\r\n8B 46 ");
    const std::string b = Put("B.COM", Program('b'));
    const FileState bBefore = SnapshotTree(tree.Path()).at(b);
    questions.ModifyAnswers = {ModalResult::OK};
    ASSERT_EQ(Run(ScanCommand::Fix, b).error, "");
    // The complete record stays byte for byte, but the cut tail must go before anything is
    // appended. Otherwise the next find line would be joined to the line "8B 46 " and the record
    // of B.COM could not be read.
    EXPECT_TRUE(Log().starts_with(complete));
    EXPECT_EQ(Log().find("Z.COM"), std::string::npos);

    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("There is 2 Modified Record(s)"));
    EXPECT_EQ(SnapshotTree(tree.Path()).at(b), bBefore);
    EXPECT_EQ(ReadBytes(a), Program('a'));
}

// With no second fix in between, undo itself meets the cut record. That record has its "Repl With"
// line but no replacement bytes and no closing blank line, and it must not keep the record before
// it from being undone.
TEST_F(HostileTreeTest, UndoOfACutLogRestoresTheCompleteRecordsAndSaysSo) {
    const std::string a = Put("A.COM", Program('a'));
    ASSERT_EQ(Run(ScanCommand::Fix, a).error, "");
    AppendBytes(options.LogFile, "Find In " + a + " at 96, (DATECMP)\r\n8B 46 \r\nRepl With \r\n");

    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("The last record of log file \"" + options.LogFile +
                           "\" is incomplete, it is left alone"));
    EXPECT_TRUE(HasMessage("There is 1 Modified Record(s)"));
    EXPECT_EQ(ReadBytes(a), Program('a'));
}

// The lock is held through another open of the log in this same process, so it has to conflict
// between two opens and not just between two processes.
TEST_F(HostileTreeTest, ASecondRunOnALockedLogSaysSoAndChangesNothing) {
    Put("A.COM", Program('a'));
    const TreeSnapshot before = SnapshotTree(tree.Path());
    File otherRun = File::OpenAppend(options.LogFile);
    ASSERT_TRUE(otherRun.TryLock(File::Lock::Exclusive));
    const std::string inUse =
        "Log File \"" + options.LogFile + "\" is used by another run,Can not go on";

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, inUse);
    EXPECT_EQ(Run(ScanCommand::Undo, tree.Path()).error, inUse);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_EQ(Log(), "");
}

// The rename puts another file under the name while the old one is being searched. Position 100
// was found in the old bytes, and the new file is only 54 bytes long, so a write there would
// damage a file that was never searched.
TEST_F(HostileTreeTest, FileReplacedDuringItsSearchIsNeverWrittenThrough) {
    const std::string a = Put("A.COM", Program('a'));
    const std::string replacement = Filler(54, 'r');
    questions.OnProcessMessages = [&](int call) {
        if (call == 1) {
            WriteBytes(tree / "new", replacement);
            std::filesystem::rename(tree / "new", a);
        }
    };

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    EXPECT_EQ(ReadBytes(a), replacement);
    EXPECT_TRUE(HasMessage("File \"" + a + "\" was replaced during its search, not changed"));
    // A logged replacement would make a later undo act on a change that did not take place.
    EXPECT_EQ(Log().find("Repl With"), std::string::npos);
}

// A plain open of a FIFO for reading blocks until a writer comes, and none comes here, so the run
// would hang.
TEST_F(HostileTreeTest, FifoInAFilesPlaceIsRefusedWithoutWaiting) {
    Put("A.COM", Program('a'));
    const std::string b = Put("B.COM", Program('b'));
    int seen = 0; // the counting walk goes first: the search sees the FIFO only after its listing
    display.OnStatus = [&](const std::string& status) {
        if (status == "File \"" + tree / "A.COM" + "\"" && ++seen == 2) {
            std::filesystem::remove(b);
            ASSERT_EQ(::mkfifo(b.c_str(), 0644), 0);
        }
    };

    EXPECT_EQ(Run(ScanCommand::Fix, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("File \"" + b + "\" can not be read: not a regular file"));
}

TEST_F(HostileTreeTest, LogInsideTheTreeIsNeverSearchedAndFilesEndWhereTheirSearchBegan) {
    options.LogFile = tree / "KRVFind.Log";
    // With the filter off, the log's name no longer keeps it out of the search, although it holds
    // an instance.
    options.OnlyExecFiles = false;
    WriteBytes(options.LogFile, Program('l')); // holds an instance itself
    const std::string a = Put("A.COM", Program('a'));
    questions.OnProcessMessages = [&](int call) {
        if (call == 1) {
            AppendBytes(a, Program('g')); // grows while it is searched
        }
    };

    EXPECT_EQ(Run(ScanCommand::Search, tree.Path()).error, "");
    // The appended program brings a second instance, but it lies past the length A.COM had when
    // its search began, so one instance is counted.
    ExpectSummary(1, 1, 1, 0, 0);
    EXPECT_FALSE(HasMessageStarting("  1 " + options.LogFile));
}

TEST_F(HostileTreeTest, UnreadableFilesAndDirectoriesAreNamedWithTheReason) {
    Put("A.COM", Program('a'));
    const std::string bad = Put("BAD.COM", Program('b'));
    Put("closed/C.COM", Program('c'));
    testhooks::FailOpens(tree / "closed", EACCES);
    testhooks::FailReadsAfter(bad, 0);

    const RunOutcome outcome = Run(ScanCommand::Search, tree.Path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(HasMessage("File \"" + bad + "\" can not be read: Input/output error"));
    EXPECT_TRUE(
        HasMessage("Directory \"" + tree / "closed/" + "\" can not be read: Permission denied"));
    // One is BAD.COM and the other is the directory. C.COM adds nothing, since its directory could
    // not be listed.
    EXPECT_EQ(outcome.unreadable, 2);
}

TEST_F(HostileTreeTest, BackupThatFailsOnAFullDiskIsNamedAndLeavesNoCopy) {
    const std::string a = Put("A.COM", Program('a'));
    options.BackupModified = true;
    // The limit is set on the unfinished name because the copy is written there first. Ten bytes
    // fit, then the write fails as on a full disk.
    testhooks::LimitWrites(UnfinishedCopyName(tree / "A._20"), 10);

    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(HasMessage("Can not copy file " + a + " to " + tree / "A._20" +
                           ": No space left on device"));
    // A program whose backup failed must stay unmodified, or its old bytes would be kept nowhere
    // but in the log.
    EXPECT_EQ(ReadBytes(a), Program('a'));
    EXPECT_FALSE(EntryExists(tree / "A._20"));
    EXPECT_FALSE(EntryExists(UnfinishedCopyName(tree / "A._20")));
    EXPECT_EQ(outcome.unreadable, 1);
}

TEST_F(HostileTreeTest, MissingTargetIsAnErrorWithItsReason) {
    for (const ScanCommand command : {ScanCommand::Fix, ScanCommand::Search}) {
        EXPECT_EQ(Run(command, tree / "gone/*.COM").error,
                  "Path \"" + tree / "gone/" + "\" can not be searched: No such file or directory");
    }
}

// Made and read through descriptors: the full paths are longer than the system's limit.
class DeepTree {
public:
    // Goes down one level at a time, relative to the parent's descriptor, so no call is given the
    // long path. The loop closes each descriptor it leaves, so it starts from a duplicate and
    // rootFd_ stays open for the destructor.
    explicit DeepTree(const std::string& root) : rootFd_(::open(root.c_str(), O_DIRECTORY)) {
        path_ = root;
        int fd = ::dup(rootFd_);
        for (int level = 0; level < Levels; ++level) {
            ::mkdirat(fd, Name().c_str(), 0755);
            const int next = ::openat(fd, Name().c_str(), O_DIRECTORY);
            ::close(fd);
            fd = next;
            path_ += "/" + Name();
        }
        leafFd_ = fd;
    }
    ~DeepTree() {
        // Removal starts from rootFd_, so it must come before the descriptors are closed. A
        // DeepTree local to a test is gone before the fixture's own directory is cleaned up.
        RemoveBelow(rootFd_, 0);
        ::close(leafFd_);
        ::close(rootFd_);
    }
    // A copy would close the same two descriptors a second time.
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        const int fd = ::openat(leafFd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::string Read(const std::string& name) const {
        const int fd = ::openat(leafFd_, name.c_str(), O_RDONLY);
        // One read of at most 4096 bytes is made, so a longer file would come back cut. A failed
        // read gives an empty string.
        std::string bytes(4096, '\0');
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

private:
    // Each level adds a slash and 200 characters, so 24 levels add 4824, more than the 4096 of
    // PATH_MAX on Linux. A single name stays under the usual limit of 255.
    static constexpr int Levels = 24;
    static std::string Name() { return std::string(200, 'd'); }
    // Works depth first, because AT_REMOVEDIR removes only an empty directory. On the last level a
    // missing backup does no harm: unlinkat fails and its result is ignored.
    static void RemoveBelow(int fd, int level) {
        if (level < Levels) {
            const int sub = ::openat(fd, Name().c_str(), O_DIRECTORY);
            if (sub >= 0) {
                RemoveBelow(sub, level + 1);
                ::close(sub);
            }
            ::unlinkat(fd, Name().c_str(), AT_REMOVEDIR);
        } else {
            for (const char* name : {"DEEP.COM", "DEEP._20"}) {
                ::unlinkat(fd, name, 0);
            }
        }
    }
    int rootFd_;
    int leafFd_ = -1;
    std::string path_;
};

TEST_F(HostileTreeTest, FilesDeeperThanThePathLimitAreFixedAndUndone) {
    const DeepTree deep(tree.Path());
    // On a system with a larger limit the test would prove nothing, so it stops here.
    ASSERT_GT(deep.Path("DEEP.COM").size(), static_cast<std::size_t>(PATH_MAX));
    deep.Write("DEEP.COM", Program('d'));

    const RunOutcome outcome = Run(ScanCommand::Fix, tree.Path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_NE(deep.Read("DEEP.COM").find(Patched), std::string::npos);
    EXPECT_EQ(outcome.unreadable, 0);
    EXPECT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_EQ(deep.Read("DEEP.COM"), Program('d'));
}

} // namespace
} // namespace dw::testing
