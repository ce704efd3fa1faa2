/*
 * Exercises the DOS-style file layer against the real file system of the host: name masks, path
 * expansion, directory listings, attributes mapped to permission bits, and file handles. The
 * attribute tests share one pattern: a FileInfo is read first, the file is changed, and the saved
 * entry then serves to put the mode back. Disk-full and read errors are provoked through test
 * hooks that go by path, so they must be set before the transfers they should affect and cleared
 * afterwards.
 */
#include "platform/files.h"
#include "support/writefault.h"
#include "support/tempdir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dw {
namespace {

using testing::TempDir;
using testing::WriteBytes;

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

TEST(MaskMatches, FollowsDosRules) {
    // A star may run across dots, so *.EXE takes a.b.exe, while a question mark stands for one
    // character. FOO.* takes FOO without any dot, but not FOOD, because the part before the dot
    // must match in full.
    const MaskCase cases[] = {
        {"*.*", "README", true}, // *.* also takes a name without a dot
        {"*.*", ".profile", true},
        {"*.*", "libc.so.6", true},
        {"*.EXE", "prog.exe", true}, // letter case ignored
        {"*.exe", "PROG.EXE", true},
        {"*.EXE", "PROG.EX", false},
        {"*.EXE", "PROG.EXE.BAK", false},
        {"*.EXE", "a.b.exe", true},
        {"P?OG.EXE", "PROG.EXE", true},
        {"?.EXE", "AB.EXE", false},
        {"MAIN.EXE", "main.exe", true},
        {"MAIN.EXE", "MAIN.EXEC", false},
        {"FOO.*", "FOO", true},
        {"FOO.*", "FOOD", false},
        {"*.", "README", true}, // a bare final dot: names without an extension only
        {"*.", "A.B", false},
        {"*", "A.B", true},
        {"", "A", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
    }
}

TEST(ExpandPath, ResolvesLexicallyAndKeepsCase) {
    const std::string cwd = std::filesystem::current_path().string();
    // Two dots at the root stay at the root, and relative paths are put behind the current
    // directory. An empty path gives that directory without a final separator.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"/Apps/./Sub/../Main.EXE", "/Apps/Main.EXE"},
        {"/Apps//Sub", "/Apps/Sub"},
        {"/Apps/Sub/", "/Apps/Sub/"}, // a final separator stays: the walk then appends *.*
        {"/..", "/"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"rel/File.Exe", cwd + "/rel/File.Exe"},
        {"", cwd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandPath(c.in), c.out) << c.in;
    }
}

TEST(ExpandPath, DoesNotResolveLinks) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_EQ(ExpandPath(dir / "link/../x"), dir / "x");
}

TEST(FindEntries, SortedRegularFilesOrDirectoriesNeverLinksOrSpecials) {
    TempDir dir;
    WriteBytes(dir / "b.exe", "bb");
    WriteBytes(dir / "A.EXE", "aaaa");
    WriteBytes(dir / ".hidden", "h");
    WriteBytes(dir / "c.txt", "c");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / ".git");
    std::filesystem::create_symlink(dir / "b.exe", dir / "link.exe");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "linkdir");
    // The pipe and link.exe both fit *.exe and *.*, so only their type can keep them out of the
    // lists below.
    ASSERT_EQ(::mkfifo((dir / "pipe.exe").c_str(), 0644), 0);

    std::vector<std::string> files;
    // The directory is given with a final separator here and without one below; both forms must
    // work.
    for (const auto& e : FindEntries(dir.Path() + "/", "*.*", faAnyFile)) {
        files.push_back(e.Name);
    }
    // The order is by name and not by creation: b.exe was made first, yet comes after A.EXE.
    EXPECT_EQ(files, (std::vector<std::string>{".hidden", "A.EXE", "b.exe", "c.txt"}));

    std::vector<std::string> exes;
    for (const auto& e : FindEntries(dir.Path(), "*.exe", faAnyFile)) {
        exes.push_back(e.Name);
    }
    EXPECT_EQ(exes, (std::vector<std::string>{"A.EXE", "b.exe"}));

    std::vector<std::string> dirs;
    // faDirectory yields directories alone, and the entries for the directory itself and its
    // parent are not among them.
    for (const auto& e : FindEntries(dir.Path(), "*.*", faDirectory)) {
        dirs.push_back(e.Name);
        EXPECT_NE(e.Attr & faDirectory, 0);
    }
    EXPECT_EQ(dirs, (std::vector<std::string>{".git", "sub"}));

    EXPECT_TRUE(FindEntries(dir / "missing", "*.*", faAnyFile).empty());
}

TEST(FindEntries, AttributesComeFromTheHost) {
    TempDir dir;
    WriteBytes(dir / "ro.exe", "12345678");
    WriteBytes(dir / ".rw", "x");
    ::chmod((dir / "ro.exe").c_str(), 0444);

    const auto entries = FindEntries(dir.Path(), "*.*", faAnyFile);
    ASSERT_EQ(entries.size(), 2u);
    // The list is sorted and a dot comes before letters, so .rw is entry 0 and ro.exe entry 1.
    const FileInfo& hidden = entries[0];
    const FileInfo& readOnly = entries[1];
    EXPECT_EQ(hidden.Attr, faHidden | faArchive);
    EXPECT_EQ(readOnly.Attr, faReadOnly | faArchive);
    EXPECT_EQ(readOnly.Size, 8);
    // HostMode holds the permission bits without the file type; with it, a regular file would show
    // 0100444.
    EXPECT_EQ(readOnly.HostMode, 0444u);
}

TEST(Attributes, ClearAndRestoreGiveBackTheExactMode) {
    TempDir dir;
    const std::string path = dir / "prog.exe";
    WriteBytes(path, "12345678");
    ASSERT_EQ(::chmod(path.c_str(), 02551), 0); // odd bits on purpose: setgid, no owner write
    const auto entry = ReadFileInfo(path);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->Attr & faReadOnly, 0);

    ASSERT_TRUE(ClearReadOnly(path, *entry));
    EXPECT_NE(testing::ModeOf(path) & S_IWUSR, 0u);
    EXPECT_FALSE(ReadFileInfo(path)->Attr & faReadOnly);

    // The entry was read before the change and carries the full mode. The read-only attribute
    // alone could not tell 02551 from 0444.
    ASSERT_TRUE(RestoreAttributes(path, *entry));
    EXPECT_EQ(testing::ModeOf(path), 02551u);
}

// Root could otherwise hand a program of another user a set-user-ID bit on a copy that root owns.
TEST(Attributes, SetIdBitsOnlyOnAFileOfTheEntrysOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files away needs root";
    }
    TempDir dir;
    const std::string original = dir / "prog";
    const std::string copy = dir / "copy";
    WriteBytes(original, "12345678");
    WriteBytes(copy, "12345678");
    ASSERT_EQ(::chown(original.c_str(), 1234, 5678), 0);
    // The mode has to be set after the owner, because Linux clears the set-ID bits of an
    // executable when its owner or group changes.
    ASSERT_EQ(::chmod(original.c_str(), 06755), 0);
    const auto entry = *ReadFileInfo(original);

    // Each set-ID bit depends on its own match: owner 1234 allows 04000 and group 5678 allows
    // 02000. The plain 0755 part is restored in every case.
    const struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {0, 0, 0755},
        {1234, 0, 04755},
        {0, 5678, 02755},
        {1234, 5678, 06755},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chown(copy.c_str(), c.owner, c.group), 0);
        ASSERT_TRUE(RestoreAttributes(copy, entry));
        EXPECT_EQ(testing::ModeOf(copy), c.mode) << c.owner << ":" << c.group;
    }
    // The file already had owner write permission, so clearing read-only must leave its mode
    // alone, set-ID bits included.
    ASSERT_TRUE(ClearReadOnly(original, entry));
    EXPECT_EQ(testing::ModeOf(original), 06755u);
}

TEST(Attributes, NeverChangedThroughALink) {
    TempDir dir;
    const std::string victim = dir / "victim";
    WriteBytes(victim, "12345678");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    std::filesystem::create_symlink(victim, dir / "prog");
    FileInfo entry;
    // The mode differs from the victim's 0600, so a change that went through the link would show
    // up in the last check.
    entry.HostMode = 0777;
    EXPECT_FALSE(RestoreAttributes(dir / "prog", entry));
    EXPECT_FALSE(ClearReadOnly(dir / "prog", entry));
    EXPECT_EQ(testing::ModeOf(victim), 0600u);
}

TEST(File, TimeIsRestoredAtFullPrecision) {
    TempDir dir;
    const std::string path = dir / "f";
    WriteBytes(path, "abc");
    // The second value is not round, so a time cut to a coarser unit would not compare equal.
    const FileTime wanted{1'000'000'007, 123'456'789};
    {
        File f = File::Open(path, File::Mode::ReadWrite);
        ASSERT_TRUE(f.IsOpen());
        ASSERT_EQ(f.Write("xyz", 3), 3);
        // The time is set after the write, since writing updates the modification time. The block
        // then closes the file before the time is read back.
        ASSERT_TRUE(f.SetTime(wanted));
    }
    EXPECT_EQ(ReadFileInfo(path)->Time, wanted);
}

TEST(File, ReadAndWriteReportFailures) {
    TempDir dir;
    // A failed open does not throw. It returns a File that is not open, keeps the error number,
    // and answers reads with -1.
    File missing = File::Open(dir / "none", File::Mode::Read);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.LastError(), ENOENT);
    char buffer[4];
    EXPECT_EQ(missing.Read(buffer, 4), -1);

    WriteBytes(dir / "ro", "data");
    File readOnly = File::Open(dir / "ro", File::Mode::Read);
    EXPECT_EQ(readOnly.Write("x", 1), -1);

    File created = File::Create(dir / "ro"); // an existing file is emptied
    ASSERT_TRUE(created.IsOpen());
    EXPECT_EQ(created.Size(), 0);
}

TEST(File, MovedHandleClosesOnce) {
    TempDir dir;
    WriteBytes(dir / "f", "12");
    File a = File::Open(dir / "f", File::Mode::Read);
    File b = std::move(a);
    // The moved-from object must give up its descriptor. Otherwise both destructors would close
    // the same number, which might by then belong to another file.
    EXPECT_FALSE(a.IsOpen());
    char c[2];
    EXPECT_EQ(b.Read(c, 2), 2);
}

class WriteLimit : public ::testing::Test {
protected:
    // Limits and faults live outside the fixture and would carry over into later tests. TearDown
    // also runs when an assertion has ended the test early.
    void TearDown() override {
        testhooks::ClearWriteLimits();
        testhooks::ClearReadFaults();
    }
    TempDir dir;
};

TEST_F(WriteLimit, ShortWriteThenDiskFull) {
    const std::string path = dir / "log";
    testhooks::LimitWrites(path, 5);
    File f = File::Create(path);
    // Of the 8 bytes only the 5 allowed are stored, which counts as a short write and not as an
    // error. The next write finds nothing left and fails with ENOSPC.
    EXPECT_EQ(f.Write("12345678", 8), 5);
    EXPECT_EQ(f.Write("9", 1), -1);
    EXPECT_EQ(f.LastError(), ENOSPC);
    f.Close();
    EXPECT_EQ(testing::ReadBytes(path), "12345");
}

TEST_F(WriteLimit, GoesByExpandedPathAndLeavesOthersAlone) {
    // No directory named sub exists; the path still means dir/log, because it is expanded as text
    // before it is compared.
    testhooks::LimitWrites(dir.Path() + "/sub/../log", 0);
    File limited = File::Create(dir / "log");
    File free = File::Create(dir / "other");
    EXPECT_EQ(limited.Write("a", 1), -1);
    EXPECT_EQ(free.Write("a", 1), 1);
    testhooks::ClearWriteLimits();
    // Clearing the limits takes effect on a handle that is already open.
    EXPECT_EQ(limited.Write("a", 1), 1);
}

TEST_F(WriteLimit, ReadFaultGivesWhatFitsThenFails) {
    const std::string path = dir / "data";
    WriteBytes(path, std::string(3000, 'x'));
    // The first read takes 1024 bytes and the second the remaining 1500 - 1024 = 476. The third
    // fails although the file holds 3000 bytes, so this is an error and not the end of the file.
    testhooks::FailReadsAfter(path, 1500);
    File f = File::Open(path, File::Mode::Read);
    char buffer[1024];
    EXPECT_EQ(f.Read(buffer, 1024), 1024);
    EXPECT_EQ(f.Read(buffer, 1024), 476);
    EXPECT_EQ(f.Read(buffer, 1024), -1);
    EXPECT_EQ(f.LastError(), EIO);
}

// EntryExists asks whether the name is taken by anything at all, even a link that leads nowhere.
// FileExists is false for such a link and for a directory.
TEST(EntryExists, SeesDanglingLinksAndDirectories) {
    TempDir dir;
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    std::filesystem::create_directory(dir / "d");
    EXPECT_TRUE(EntryExists(dir / "dangling"));
    EXPECT_FALSE(FileExists(dir / "dangling"));
    EXPECT_TRUE(EntryExists(dir / "d"));
    EXPECT_FALSE(FileExists(dir / "d"));
    EXPECT_FALSE(EntryExists(dir / "none"));
}

} // namespace
} // namespace dw
