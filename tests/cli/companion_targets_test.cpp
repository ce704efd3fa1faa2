// What the companion searches (several targets, a file alone, a list of names, a depth limit) and
// its JSON records, read back with a real JSON parser.

#include "cli/companionfixture.h"

#include <cstdlib>
#include <sys/resource.h>

namespace dw::testing {
namespace {

std::string Hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// Reads NDJSON with Python's json module, strictly UTF-8, and prints one plain line a record:
// the exact path bytes in hex (from path_bytes where given) and the fields a test looks at.
constexpr const char* JsonReader = R"(
import json, sys
for line in open(sys.argv[1], encoding='utf-8', errors='strict'):
    o = json.loads(line)
    if o['type'] in ('instance', 'restore'):
        raw = bytes.fromhex(o['path_bytes']) if 'path_bytes' in o else o['path'].encode('utf-8')
        if 'path_bytes' in o:
            assert o['path'] == ''.join(chr(b) if b >= 0x80 else chr(b) for b in raw)
        if o['type'] == 'instance':
            print('instance', raw.hex(), o['offset'], o['context'], o['pattern'], o['found'],
                  o['written'], o['outcome'], o['reason'], o['format'] != '')
        else:
            print('restore', raw.hex(), o['position'], o['restored'])
    elif o['type'] == 'error':
        print('error', o['message'])
    else:
        print(o['type'], o['files_searched'], o['instances_found'], o['instances_modified'],
              o['records_restored'], o['complete'], o['exit_status'])
)";

class CompanionTargetTest : public CompanionTest {
protected:
    // What JsonReader makes of json; empty and a failure when Python cannot parse it.
    std::string ParsedJson(const std::string& json) {
        WriteBytes(scratch / "reader.py", JsonReader);
        WriteBytes(scratch / "records.json", json);
        const std::string command = "python3 " + scratch / "reader.py" + " " +
                                    scratch / "records.json" + " > " + scratch / "parsed" + " 2> " +
                                    scratch / "parse-errors";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadBytes(scratch / "parse-errors") << json;
        return ReadBytes(scratch / "parsed");
    }
};

TEST_F(CompanionTargetTest, AFileTargetIsThatFileAlone) {
    const std::string named = Put("APPS/CLOCK.COM", Instance(1, 2) + Filler(20));
    Put("APPS/clock.com", Instance(3, 4) + Filler(20));
    Put("APPS/SUB/DEEP/CLOCK.COM", Instance(5, 6) + Filler(20));
    const TreeSnapshot before = SnapshotTree(tree.Path());
    const ProgramRun run = Companion({"fix", "--yes-all", "--no-backup", named});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 File(s) Searched 1 instance(s) found in 1 File(s)\n"),
              std::string::npos)
        << run.out;
    const TreeSnapshot after = SnapshotTree(tree.Path());
    EXPECT_NE(after.at(named), before.at(named));
    EXPECT_EQ(after.at(tree / "APPS/clock.com"), before.at(tree / "APPS/clock.com"));
    EXPECT_EQ(after.at(tree / "APPS/SUB/DEEP/CLOCK.COM"),
              before.at(tree / "APPS/SUB/DEEP/CLOCK.COM"));
}

// Each target prints its message area as it would alone; a line with the sums follows.
TEST_F(CompanionTargetTest, SeveralTargetsRunInTurnWithTheirSums) {
    BuildTree();
    std::string alone;
    for (const std::string& target : {tree / "A.COM", tree / "lib", tree / "*.COM"}) {
        ASSERT_EQ(Run(ScanCommand::Search, target).error, "");
        alone += MessageArea();
    }
    const ProgramRun run = Companion({"search", tree / "A.COM", tree / "lib", tree / "*.COM"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, alone + "Total of 3 target(s): 4 File(s) Searched 5 instance(s) found in 3 "
                               "File(s), 0 instance(s) modified in 0 File(s)\n");

    // A target that does not exist is a target too, one that could not be searched.
    const ProgramRun missing =
        Companion({"search", "--json", tree / "A.COM", tree / "NONE", tree / "lib"});
    EXPECT_NE(missing.out.find("\"targets\":3,\"targets_not_searched\":1,"), std::string::npos)
        << missing.out;
    EXPECT_NE(
        Companion({"search", tree / "A.COM", tree / "NONE", tree / "lib"})
            .out.find("Total of 3 target(s), 1 not searched: 2 File(s) Searched 3 instance(s) "
                      "found in 2 File(s), 0 instance(s) modified in 0 File(s)\n"),
        std::string::npos);
}

// --max-depth counts as find -maxdepth does: 1 is the folder's own files, 0 the named files.
TEST_F(CompanionTargetTest, DepthsCountAsFindCountsThem) {
    BuildTree();
    Put("lib/deep/E.COM", Instance(9, 10) + Filler(20));
    struct Case {
        const char* depth;
        std::string target;
        std::string searched; // the first summary line
    };
    const std::vector<Case> cases = {
        {"0", tree.Path(), ""},
        {"0", tree / "A.COM", "1 File(s) Searched 2 instance(s) found in 1 File(s)\n"},
        {"0", tree / "*.COM", "2 File(s) Searched 2 instance(s) found in 1 File(s)\n"},
        {"1", tree / "lib/*.*", "1 File(s) Searched 1 instance(s) found in 1 File(s)\n"},
        {"1", tree.Path(), "2 File(s) Searched 2 instance(s) found in 1 File(s)\n"},
        {"2", tree.Path(), "3 File(s) Searched 3 instance(s) found in 2 File(s)\n"},
        {"3", tree.Path(), "4 File(s) Searched 4 instance(s) found in 3 File(s)\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Companion({"search", "--max-depth", c.depth, c.target});
        if (c.searched.empty()) {
            EXPECT_EQ(run.out, "") << c.depth;
            EXPECT_EQ(run.status, 0);
        } else {
            EXPECT_NE(run.out.find(c.searched), std::string::npos) << c.depth << "\n" << run.out;
        }
    }
}

// Names with blanks, commas, line breaks and a byte that is no UTF-8, from a NUL-separated list
// on standard input, come back exactly in the JSON records.
TEST_F(CompanionTargetTest, NamesFromANulSeparatedListComeBackExactlyInJson) {
    const std::vector<std::string> names = {"A B.COM", "C,968.COM", "D\nE.COM", "F\xFF.COM"};
    std::string list;
    std::string expected;
    for (const std::string& name : names) {
        Put(name, Filler(10) + Instance(1, 2) + Filler(20));
        list += tree / name + '\0';
        expected += "instance " + Hex(tree / name) +
                    " 10 10 DATECMP b86c073d0102  reported search only True\n";
    }
    Put("NOT LISTED.COM", Instance(3, 4) + Filler(20));
    const ProgramRun run =
        Companion({"search", "--json", "--files-from", "-", "-0"}, {.input = list});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ParsedJson(run.out), expected + "summary 4 4 0 0 True 1\n");
}

TEST_F(CompanionTargetTest, JsonTellsWhatBecameOfEachInstanceAndRecord) {
    const std::string path = Put("A.COM", Filler(10) + Instance(1, 2) + Filler(20));
    const std::string instance = "instance " + Hex(path) + " 10 10 DATECMP b86c073d0102 ";
    ProgramRun run = Companion({"fix", "--json", "--no-backup", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ParsedJson(run.out),
              instance + " answered-no answered No All True\nsummary 1 1 0 0 True 1\n");

    run = Companion({"fix", "--json", "--no-backup", "--yes-all", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ParsedJson(run.out),
              instance + "b86c073d9090 changed changed True\nsummary 1 1 1 0 True 0\n");

    run = Companion({"undo", "--json", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ParsedJson(run.out), "restore " + Hex(path) + " 10 True\nsummary 1 0 1 1 True 0\n");

    // A target that fails is a record too, and the summary says the run is not complete.
    run = Companion({"search", "--json", tree / "NONE.COM"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find(R"("type":"error")"), std::string::npos);
    EXPECT_EQ(ParsedJson(run.out), "error " + tree / "NONE.COM" +
                                       ": No such file or directory\nsummary 0 0 0 0 False 2\n");
}

// The open-file limit of the programs started while it lives; the test's own comes back after.
class FileLimit {
public:
    explicit FileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const rlimit lowered{files, files};
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

private:
    rlimit saved_{};
};

// Neither the depth nor the breadth of a tree depends on how many files a process may open: a
// file 2,000 folders down, and 1,500 folders side by side, at the usual limit of 1024.
// Folders one in another through descriptors, deeper than a path may name; removed the same way.
class DeepFolders {
public:
    DeepFolders(const std::string& top, int levels, const std::string& bytes) : top_(top) {
        std::filesystem::create_directories(top);
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && fd >= 0; ++level) {
            ::mkdirat(fd, "d", 0755);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        const int file = ::openat(fd, "CLOCK.COM", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(file);
        ::close(fd);
    }
    ~DeepFolders() {
        const int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        RemoveBelow(fd);
        ::close(fd);
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

private:
    static void RemoveBelow(int fd) {
        ::unlinkat(fd, "CLOCK.COM", 0);
        const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        if (sub >= 0) {
            RemoveBelow(sub);
            ::close(sub);
            ::unlinkat(fd, "d", AT_REMOVEDIR);
        }
    }
    std::string top_;
};

TEST_F(CompanionTargetTest, DepthAndBreadthDoNotDependOnTheOpenFileLimit) {
    const DeepFolders deep(tree / "DEEP", 2000, Instance(1, 2) + Filler(20));
    for (int i = 0; i < 1500; ++i) {
        Put("WIDE/F" + std::to_string(i) + "/CLOCK.COM", Instance(1, 2) + Filler(20));
    }
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("jobs " + jobs);
        ProgramRun deepRun;
        ProgramRun wideRun;
        {
            const FileLimit limit(1024);
            deepRun = Companion({"search", "-j", jobs, tree / "DEEP"});
            wideRun = Companion({"search", "-j", jobs, tree / "WIDE"});
        }
        EXPECT_EQ(deepRun.status, 1) << deepRun.err;
        EXPECT_NE(deepRun.out.find("1 File(s) Searched 1 instance(s) found in 1 File(s)\n"),
                  std::string::npos)
            << deepRun.err;
        EXPECT_EQ(wideRun.status, 1) << wideRun.err;
        EXPECT_NE(
            wideRun.out.find("1500 File(s) Searched 1500 instance(s) found in 1500 File(s)\n"),
            std::string::npos)
            << wideRun.err;
    }
}

// A file system the kernel makes up is never walked: not as the target, not below a folder of
// the tree where one is mounted. Also the run-time folders by their names.
TEST_F(CompanionTargetTest, PseudoFileSystemsAreNeverWalked) {
    Put("TREE/CLOCK.COM", Instance(1, 2) + Filler(20));
    std::filesystem::create_directories(tree / "TREE/PROC");
    const std::string mount = "mount -t proc proc " + tree / "TREE/PROC" + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "no proc file system can be mounted here";
    }
    struct Unmount {
        std::string point;
        ~Unmount() { std::system(("umount " + point).c_str()); }
    } unmount{tree / "TREE/PROC"};
    const ProgramRun below = Companion({"search", "--all-files", tree / "TREE"});
    EXPECT_NE(below.out.find("Count 1 file(s),"), std::string::npos) << below.out << below.err;
    const ProgramRun on = Companion({"search", "--all-files", tree / "TREE/PROC"});
    EXPECT_NE(on.out.find("Count 0 file(s),"), std::string::npos) << on.out << on.err;
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/dev/shm"}) {
        const ProgramRun run = Companion({"search", "--all-files", "--max-depth", "2", folder});
        EXPECT_NE(run.out.find("Count 0 file(s),"), std::string::npos) << folder << run.out;
    }
}

// A script's view of --format=grep: split each line into path, offset, pattern and meaning, and
// compare with what --json says of the same run.
constexpr const char* GrepAgainstJson = R"(
import json, re, sys
grep = []
for line in open(sys.argv[1], encoding='utf-8'):
    path, offset, pattern, meaning = re.fullmatch(r'(.*?):(\d+):([^:]*):(.*)', line[:-1]).groups()
    grep.append((path, int(offset), pattern, meaning))
records = [json.loads(line) for line in open(sys.argv[2], encoding='utf-8')]
wanted = [(o['path'], o['offset'], o['pattern'], o['comment']) for o in records
          if o['type'] == 'instance']
summary = records[-1]
print(len(grep), grep == wanted, summary['instances_found'] == len(grep))
)";

TEST_F(CompanionTargetTest, GrepLinesAgreeWithJsonAndSayWhatMatched) {
    BuildTree();
    Put("odd, name/F G.COM", Filler(5) + Instance(9, 9) + Filler(30));
    Put("lib/T.COM", "\xB8\x6C\x07"); // too short to be searched
    // The meaning comes from the source beside the pattern file, colon and all.
    std::string source = TestPatterns;
    source.insert(source.find("# DATECMP"), "; Compares the year: two digits only\r\n");
    WriteBytes(home / "Pattern.Sav", source);
    const ProgramRun grep = Companion({"search", "--format=grep", tree.Path()});
    const ProgramRun json = Companion({"search", "--json", tree.Path()});
    EXPECT_EQ(grep.status, 1);
    EXPECT_EQ(grep.out.find("Count "), std::string::npos) << grep.out;
    EXPECT_NE(
        grep.out.find(tree / "A.COM" +
                      ":10:DATECMP:DATECMP: test patterns Compares the year: two digits only\n"),
        std::string::npos)
        << grep.out;
    EXPECT_EQ(grep.err, "datewise-cli: File \"" + tree / "lib/T.COM" +
                            "\" is not searched: it is shorter than 8 bytes\n");
    WriteBytes(scratch / "compare.py", GrepAgainstJson);
    WriteBytes(scratch / "grep.txt", grep.out);
    WriteBytes(scratch / "records.json", json.out);
    const std::string command = "python3 " + scratch / "compare.py" + " " + scratch / "grep.txt" +
                                " " + scratch / "records.json" + " > " + scratch / "compared 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadBytes(scratch / "compared");
    EXPECT_EQ(ReadBytes(scratch / "compared"), "4 True True\n") << grep.out << json.out;

    // Each file with an instance once, in the walk's order.
    const ProgramRun files = Companion({"search", "-l", tree.Path()});
    EXPECT_EQ(files.out, tree / "A.COM\n" + tree / "lib/B.DLL\n" + tree / "odd, name/F G.COM\n");

    // Undo in grep lines: each record and what became of it.
    ASSERT_EQ(Companion({"fix", "--yes-all", "--no-backup", tree / "A.COM"}).status, 0);
    const ProgramRun undo = Companion({"undo", "--format=grep", tree / "A.COM"});
    EXPECT_EQ(undo.out, tree / "A.COM:10:restored:\n" + tree / "A.COM:2016:restored:\n");
    EXPECT_EQ(Companion({"undo", "--format=grep", tree / "A.COM"}).out,
              tree / "A.COM:10:restored:already restored\n" + tree / "A.COM:2016:restored:already "
                                                                     "restored\n");
}

// --no-summary leaves the instance lines and the notices: no first line, count or summary lines.
TEST_F(CompanionTargetTest, NoSummaryLeavesTheResultsAlone) {
    BuildTree();
    Put("lib/T.COM", "\xB8");
    const ProgramRun run = Companion({"search", "--no-summary", tree.Path(), tree / "A.COM"});
    EXPECT_EQ(run.status, 1);
    // The listing walk tells of the short file before the search.
    EXPECT_EQ(run.out, "File \"" + tree / "lib/T.COM" +
                           "\" is not searched: it is shorter than 8 bytes\n" + "  1 " +
                           tree / "A.COM,10\n" + "  2 " + tree / "A.COM,2016\n" + "  3 " +
                           tree / "lib/B.DLL,32\n" + "  1 " + tree / "A.COM,10\n" + "  2 " +
                           tree / "A.COM,2016\n")
        << run.out;
    // What is searched is said where a file is named: a type that is not searched gets a line.
    const ProgramRun text = Companion({"search", tree / "lib/C.TXT"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("File \"" + tree / "lib/C.TXT" +
                            "\" is not searched: not a program file type\n"),
              std::string::npos)
        << text.out;
}

} // namespace
} // namespace dw::testing
