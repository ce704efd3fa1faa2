/*
 * Runs the directory walk over a small real tree that is built anew for each fixture test, and
 * compares visited names, sums and status lines with lists written out by hand. Most tests go
 * through Visited, which hands Walk a visit callback that records names and a filter that takes
 * every file. Scope, display, progress interval and stop state live in the shared run object, so a
 * test sets them before it walks. The last three tests need no such tree: they check the file
 * filters, the extension helper and the count that goes before a search.
 */
#include "scan/krvseek.h"
#include "scan/walk.h"
#include "support/recordingdisplay.h"
#include "support/tempdir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace dw {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// APPS/ with files on two levels, a hidden file, a dot directory and a linked directory.
class WalkTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"APPS/MAIN.EXE", "APPS/b.txt", "APPS/.hidden.exe",
                                 "APPS/SUB/MAIN.EXE", "APPS/SUB/tool.exe", "APPS/SUB/DEEP/x.EXE",
                                 "APPS/ZED/main.exe", "APPS/.git/MAIN.EXE", "OUTSIDE/MAIN.EXE"}) {
            WriteBytes(dir / name, "12345678");
        }
        // The target holds a MAIN.EXE, so a walk that followed links would add LINKED/MAIN.EXE to
        // the lists below. In the same way .git/MAIN.EXE would show up if dot directories were
        // entered.
        std::filesystem::create_directory_symlink(dir / "OUTSIDE", dir / "APPS/LINKED");
        apps = dir / "APPS";
    }

    // Names relative to APPS/, in visit order.
    std::vector<std::string> Visited(const std::string& path) {
        std::vector<std::string> names;
        Walk(
            run, path,
            [&](const std::string& full, const FileInfo&) {
                // Cuts "<apps>/" off the front. This works for a path such as APPS/SUB/../ only
                // because Walk passes on the expanded path.
                names.push_back(full.substr(apps.size() + 1));
                return std::int64_t{1};
            },
            AcceptAll);
        return names;
    }

    TempDir dir;
    std::string apps;
    // Settings made on it last through every Visited call of one test, but not into the next test,
    // which gets a new fixture.
    TKRVSeek run;
};

TEST_F(WalkTree, DirectoryWithOrWithoutSeparatorWalksEverythingDepthFirst) {
    // The files of a directory come before its subdirectories, both in byte order: '.' before 'M'
    // before 'b'. So b.txt precedes SUB, and SUB/tool.exe precedes SUB/DEEP.
    const std::vector<std::string> all = {".hidden.exe",  "MAIN.EXE",     "b.txt",
                                          "SUB/MAIN.EXE", "SUB/tool.exe", "SUB/DEEP/x.EXE",
                                          "ZED/main.exe"};
    EXPECT_EQ(Visited(apps), all);
    EXPECT_EQ(Visited(apps + "/"), all);
    EXPECT_EQ(Visited(apps + "/SUB/../"), all);
}

TEST_F(WalkTree, MaskAppliesOnEveryLevel) {
    EXPECT_EQ(Visited(apps + "/*.EXE"),
              (std::vector<std::string>{".hidden.exe", "MAIN.EXE", "SUB/MAIN.EXE", "SUB/tool.exe",
                                        "SUB/DEEP/x.EXE", "ZED/main.exe"}));
    // One file's name visits it and every file of that name below, in any letter case.
    EXPECT_EQ(Visited(apps + "/MAIN.EXE"),
              (std::vector<std::string>{"MAIN.EXE", "SUB/MAIN.EXE", "ZED/main.exe"}));
    // A name that exists nowhere is a mask like any other.
    EXPECT_TRUE(Visited(apps + "/NONE.EXE").empty());
}

// The companion's scope: a named file is that file alone; a depth limit cuts the tree.
TEST_F(WalkTree, ScopeKeepsANamedFileAloneAndLimitsTheDepth) {
    WriteBytes(dir / "APPS/main.exe", "12345678"); // a namesake in another letter case
    // Read as a mask it would also match MAIN.EXE and main.exe; as an existing file it is taken
    // literally. It is not among the four hits of MAIN.* below, since its second character is '?'
    // and not a letter A.
    WriteBytes(dir / "APPS/M?IN.EXE", "12345678"); // a name that would be a mask
    run.Scope.NamedFileAlone = true;
    EXPECT_EQ(Visited(apps + "/MAIN.EXE"), std::vector<std::string>{"MAIN.EXE"});
    EXPECT_EQ(Visited(apps + "/M?IN.EXE"), std::vector<std::string>{"M?IN.EXE"});
    // A mask and a directory are walked as before.
    EXPECT_EQ(Visited(apps + "/MAIN.*").size(), 4u);
    // With no file of that name, the last part is still a mask, and it matches nothing.
    EXPECT_EQ(Visited(apps + "/NONE.EXE"), std::vector<std::string>{});

    // Depth 0 is the files directly in APPS, 1 adds SUB and ZED, and 2 reaches SUB/DEEP, which is
    // the whole tree.
    const struct {
        int depth;
        std::vector<std::string> visited;
    } depths[] = {
        {0, {".hidden.exe", "M?IN.EXE", "MAIN.EXE", "b.txt", "main.exe"}},
        {1,
         {".hidden.exe", "M?IN.EXE", "MAIN.EXE", "b.txt", "main.exe", "SUB/MAIN.EXE",
          "SUB/tool.exe", "ZED/main.exe"}},
        {2,
         {".hidden.exe", "M?IN.EXE", "MAIN.EXE", "b.txt", "main.exe", "SUB/MAIN.EXE",
          "SUB/tool.exe", "SUB/DEEP/x.EXE", "ZED/main.exe"}},
    };
    for (const auto& c : depths) {
        run.Scope.MaxDepth = c.depth;
        EXPECT_EQ(Visited(apps), c.visited) << "depth " << c.depth;
    }
}

TEST_F(WalkTree, RelativePathIsExpandedAndCaseKept) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::vector<std::string> fulls;
    Walk(
        run, "APPS/SUB/../ZED",
        [&](const std::string& full, const FileInfo&) {
            fulls.push_back(full);
            // A visit that yields 0 is still a visit: the walk goes on and the path is recorded.
            return std::int64_t{0};
        },
        AcceptAll);
    // The working directory belongs to the whole process, so it is put back before anything is
    // compared.
    std::filesystem::current_path(old);
    EXPECT_EQ(fulls, (std::vector<std::string>{dir / "APPS/ZED/main.exe"}));
}

TEST_F(WalkTree, SumsVisitsOfAcceptedFilesAndReportsThem) {
    testing::RecordingDisplay display;
    run.SetDisplay(&display);
    run.ProgressInterval = {}; // every status line
    const auto sum = Walk(
        run, apps + "/*.EXE", [](const std::string&, const FileInfo&) { return std::int64_t{5}; },
        [](const std::string& full, const FileInfo&) {
            // Six files match the mask and this filter refuses tool.exe, which leaves five visits
            // of 5 each: 25. The refused file must not get a status line either.
            return std::int64_t{full.ends_with("tool.exe") ? 0 : 1};
        });
    EXPECT_EQ(sum, 25);
    EXPECT_NE(std::find(display.Statuses.begin(), display.Statuses.end(),
                        "File \"" + apps + "/SUB/MAIN.EXE\""),
              display.Statuses.end());
    EXPECT_NE(std::find(display.Statuses.begin(), display.Statuses.end(),
                        "Directory \"" + apps + "/SUB/DEEP/\""),
              display.Statuses.end());
    EXPECT_EQ(std::find(display.Statuses.begin(), display.Statuses.end(),
                        "File \"" + apps + "/SUB/tool.exe\""),
              display.Statuses.end());
}

TEST_F(WalkTree, ShowsItsPlaceOnAClockNotForEveryEntry) {
    testing::RecordingDisplay display;
    run.SetDisplay(&display);
    // Far longer than the walk takes, so only the first status line gets through although seven
    // files are visited.
    run.ProgressInterval = std::chrono::hours(1);
    const auto visits = Walk(
        run, apps, [](const std::string&, const FileInfo&) { return std::int64_t{1}; }, AcceptAll);
    EXPECT_GT(visits, 2);
    ASSERT_EQ(display.Statuses.size(), 1U);
    EXPECT_TRUE(display.Statuses[0].starts_with("File \"")) << display.Statuses[0];
}

TEST_F(WalkTree, StopEndsTheWalkAfterTheFileInProgress) {
    run.Stop(); // a stale stop from before the walk does not count
    std::vector<std::string> names;
    const auto sum = Walk(
        run, apps,
        [&](const std::string& full, const FileInfo&) {
            names.push_back(full.substr(apps.size() + 1));
            if (names.back() == "SUB/MAIN.EXE") {
                // Called from inside a visit: this file's result still counts, which makes the sum
                // 4, but SUB/tool.exe is no longer reached.
                run.Stop();
            }
            return std::int64_t{1};
        },
        AcceptAll);
    EXPECT_EQ(names,
              (std::vector<std::string>{".hidden.exe", "MAIN.EXE", "b.txt", "SUB/MAIN.EXE"}));
    EXPECT_EQ(sum, 4);
}

TEST_F(WalkTree, StopOfTheCommandOutlivesEveryWalk) {
    // Pressed while the tree was counted, it also ends the search walk at once.
    run.StopCommand();
    // Unlike Stop, this request is not cleared when a walk begins. The second round shows that the
    // first walk did not use it up.
    for (int walk = 0; walk < 2; ++walk) {
        EXPECT_TRUE(Visited(apps).empty());
        EXPECT_TRUE(run.StopRequested());
    }
}

TEST_F(WalkTree, ErrorInAVisitPassesThrough) {
    EXPECT_THROW(Walk(
                     run, apps,
                     [](const std::string&, const FileInfo&) -> std::int64_t {
                         throw std::runtime_error("cancel");
                     },
                     AcceptAll),
                 std::runtime_error);
}

struct FilterCase {
    const char* name;
    std::int64_t size;
    bool allFiles;
    std::int64_t expected;
};

TEST(ExecFilter, ExtensionsMarkersAndSize) {
    const FilterCase cases[] = {
        {"/a/PROG.EXE", 8, false, 1}, {"/a/prog.exe", 8, false, 1}, {"/a/README", 8, false, 1},
        {"/a/PROG.TXT", 8, false, 0}, {"/a/PROG.EX", 8, false, 0},  {"/a/lib.dll", 100, false, 1},
        {"/a/x.386", 8, false, 1},    {"/a/PROG.", 8, false, 0},    {"/a.b/README", 8, false, 1},
        {"/a/PROG.TXT", 8, true, 1},  {"/a/PROG._20", 8, true, 0},  {"/a/PROG.~2A", 8, true, 0},
        {"/a/PROG._2", 8, true, 0},   {"/a/PROG._3", 8, true, 1},   {"/a/PROG.EXE", 7, false, 0},
        {"/a/PROG.EXE", 7, true, 0},  {"/a/PROG.EXE", 0, true, 0},
    };
    for (const auto& c : cases) {
        FileInfo entry;
        entry.Size = c.size;
        EXPECT_EQ(ExecFilter(c.name, entry, c.allFiles), c.expected)
            << c.name << " size " << c.size << " all " << c.allFiles;
    }
    EXPECT_EQ(AcceptAll("/a/empty", FileInfo{}), 1);
}

// The dot is part of the result, so a name without an extension ("") can be told from one that
// ends in a dot (".").
TEST(ExtensionOf, LastDotOfTheNameOnly) {
    EXPECT_EQ(ExtensionOf("/a.b/c"), "");
    EXPECT_EQ(ExtensionOf("/a/c.tar.gz"), ".gz");
    EXPECT_EQ(ExtensionOf("/a/c."), ".");
    EXPECT_EQ(ExtensionOf("c.EXE"), ".EXE");
}

TEST(CountFiles, CountsAcceptedFilesAndWholeKilobytes) {
    TempDir dir;
    WriteBytes(dir / "a.exe", std::string(1023, 'x'));
    WriteBytes(dir / "b.exe", std::string(1024, 'x'));
    WriteBytes(dir / "sub/c.dll", std::string(2500, 'x'));
    WriteBytes(dir / "d.txt", std::string(4096, 'x'));
    WriteBytes(dir / "e.exe", "short");
    TKRVSeek seek;
    GaugeStart(seek, 3);
    const FileCount count = CountFiles(seek, dir.Path());
    EXPECT_EQ(count.Files, 3);
    EXPECT_EQ(count.Kilobytes, 3);
    EXPECT_EQ(GaugeDone(seek), 3); // the walk advances the gauge by the same kilobytes
}

} // namespace
} // namespace dw
