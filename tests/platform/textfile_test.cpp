/*
 * Real files in a temporary folder are read line by line with TextReader and written with
 * WriteTextLines, and the results are compared byte for byte. The reading tests go through
 * ReadAll, which fixes the order of calls: AtEnd before each ReadLine. The writing tests also
 * cover failure, where the old file must survive, using a write limit that belongs to the whole
 * process and must be lifted again.
 */
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/textfile.h"
#include "support/writefault.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dw {
namespace {

using testing::OpenDescriptorCount;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// With the default keep, lines come back whole. Because AtEnd is asked first, a file ending in a
// line end gives no extra empty line.
std::vector<std::string> ReadAll(const std::string& path, std::size_t keep = std::string::npos) {
    TextReader reader(path);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        lines.push_back(reader.ReadLine(keep));
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, SplitsLinesAtCrLfAndLoneLf) {
    TempDir dir;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // Just the one CR directly before the LF belongs to the line end, so "a\r\r\n" keeps its first
    // CR. The NUL case passes explicit lengths, since a string built from a plain literal would
    // stop at the NUL.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}}, // a last line without an end counts
        {"", {}},
        {"\r\n\r\n", {"", ""}},
        {"a\rb\r\n", {"a\rb"}}, // a lone CR is part of the line
        {"a\r\r\n", {"a\r"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "t.txt", c.bytes);
        EXPECT_EQ(ReadAll(dir / "t.txt"), c.lines) << ::testing::PrintToString(c.bytes);
    }
}

TEST(TextReader, KeepsTheFirstCharactersAndSkipsTheRestOfTheLine) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::size_t keep;
        Lines lines;
    };
    // With 256 characters and a keep of 255 the last one is dropped, and the next ReadLine must
    // start at "q", not at the dropped rest.
    const std::vector<Case> cases = {
        {"abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
        {"abc\r\n", 3, {"abc"}},
        {"abc\r\n", 4, {"abc"}}, // the CR of the end is never kept
        {std::string(255, 'p') + "\r\n", 255, {std::string(255, 'p')}},
        {std::string(256, 'p') + "\r\nq", 255, {std::string(255, 'p'), "q"}},
        {std::string(100000, 'p') + "\nq", 255, {std::string(255, 'p'), "q"}},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "t.txt", c.bytes);
        EXPECT_EQ(ReadAll(dir / "t.txt", c.keep), c.lines);
    }
}

TEST(TextReader, ReadsLongLinesWholeAcrossItsBuffer) {
    TempDir dir;
    // Lengths around the reader's 64 KiB buffer put the CR and the LF of the end on either side.
    for (const std::size_t length : {65534U, 65535U, 65536U, 200000U}) {
        // The CR sits at offset length. For 65534 both end bytes close the first buffer, for 65535
        // the CR is its last byte and the LF opens the next, and for 65536 both fall in the
        // second.
        WriteBytes(dir / "t.txt", std::string(length, 'x') + "\r\ntail\r\n");
        const Lines lines = ReadAll(dir / "t.txt");
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_EQ(lines[0].size(), length);
        EXPECT_EQ(lines[1], "tail");
    }
}

TEST(TextReader, ReportsFilesThatDoNotOpenOrCannotBeRead) {
    TempDir dir;
    // Opening a missing file does not throw. The reader keeps the error number and reports its end
    // at once, so a reading loop ends without a line.
    TextReader missing(dir / "none.txt");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_NE(missing.OpenError(), 0);
    EXPECT_TRUE(missing.AtEnd());
    // This process's memory file opens, but reading it at offset 0 fails.
    TextReader unreadable("/proc/self/mem");
    ASSERT_TRUE(unreadable.IsOpen());
    // A failed read must throw; taken for the end of the file, it would pass for an empty one.
    EXPECT_THROW(unreadable.ReadLine(), EInOutError);
}

TEST(TextReader, ClosesItsFile) {
    TempDir dir;
    WriteBytes(dir / "t.txt", "a\r\n");
    // The count covers the whole process, so it is taken right before the reader opens its file.
    const auto before = OpenDescriptorCount();
    {
        TextReader reader(dir / "t.txt");
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(WriteTextLines, EndsEveryLineWithCrLfAndReplacesTheFile) {
    TempDir dir;
    // Longer than the new text, so old bytes left behind the new end would show.
    WriteBytes(dir / "out.txt", std::string(1000, 'o'));
    WriteTextLines(dir / "out.txt", {"@ 0", "", "B86C07"});
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "@ 0\r\n\r\nB86C07\r\n");
    WriteTextLines(dir / "out.txt", {});
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "");
}

TEST(WriteTextLines, FailsNamingThePath) {
    TempDir dir;
    const std::string uncreatable = dir / "no/out.txt";
    try {
        WriteTextLines(uncreatable, {"x"});
        FAIL() << "wrote into a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + uncreatable + "\""), std::string::npos);
    }
    const std::string full = dir / "full.txt";
    WriteBytes(full, "the old file\r\n");
    // The limit is set on the sibling that is filled before it replaces the target. The first line
    // with its CR LF is five bytes, so the write fails within it.
    testhooks::LimitWrites(full + ".new", 4); // the disk fills after four bytes
    try {
        WriteTextLines(full, {"@ 0", "B86C07"});
        // Lifted before FAIL, which returns from the test at once and would leave the limit in
        // place for later tests.
        testhooks::ClearWriteLimits();
        FAIL() << "a short write went unnoticed";
    } catch (const EInOutError& e) {
        testhooks::ClearWriteLimits();
        // The quote right after the path makes sure the message names the target and not the
        // ".new" sibling.
        EXPECT_NE(std::string(e.what()).find("\"" + full + "\""), std::string::npos) << e.what();
    }
    // The old file is whole, and no half-written sibling is left.
    EXPECT_EQ(ReadBytes(full), "the old file\r\n");
    EXPECT_FALSE(EntryExists(full + ".new"));
}

TEST(WriteTextLines, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir / "Pattern.KRV";
    WriteBytes(path, "old");
    // The new content arrives in a new file with a mode of its own, so the old mode has to be
    // carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteTextLines(path, {"@ 0"});
    EXPECT_EQ(ReadBytes(path), "@ 0\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
} // namespace dw
