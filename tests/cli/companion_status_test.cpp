// The companion's exit status, one for every way a run can end, and how a run ends early.

#include "cli/companionfixture.h"

#include <cstdlib>
#include <regex>
#include <sys/stat.h>

namespace dw::testing {
namespace {

TEST_F(CompanionTest, ExitStatusTellsHowTheRunEnded) {
    BuildTree();
    Put("none/D.COM", Filler(3000));
    WriteBytes(dataDir + "/old.log", "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err; // what standard error holds; "*" anything
    };
    const std::vector<Case> cases = {
        {"found", {"search", tree.Path()}, 1, ""},
        {"found_wide", {"wide", tree / "A.COM"}, 1, ""},
        {"none", {"search", tree / "none"}, 0, ""},
        {"none_left_unchanged", {"fix", "--no-backup", "--yes-all", tree / "none"}, 0, ""},
        {"missing_target",
         {"search", tree / "NONE.COM"},
         2,
         "datewise-cli: " + tree / "NONE.COM" + ": No such file or directory\n"},
        {"mask_in_a_missing_folder",
         {"search", tree / "gone/*.COM"},
         2,
         "datewise-cli: " + tree / "gone/*.COM" + ": No such file or directory\n"},
        {"missing_among_others",
         {"search", tree / "none", tree / "NONE.COM"},
         2,
         "datewise-cli: " + tree / "NONE.COM" + ": No such file or directory\n"},
        {"cancel_at_the_log_question",
         {"fix", "--log", dataDir + "/old.log", "--overwrite-log=cancel", tree.Path()},
         2,
         ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
        if (c.err != "*") {
            EXPECT_EQ(run.err, c.err) << c.name;
        }
    }
}

TEST_F(CompanionTest, AFileThatCannotBeReadMakesTheRunIncomplete) {
    // Root reads every file, however deep: the companion with the test hooks fails this open.
    const std::string bad = Put("BAD.COM", Filler(100));
    std::filesystem::copy_file(DATEWISE_HOOKED_CLI_BINARY, binary,
                               std::filesystem::copy_options::overwrite_existing);
    ::setenv("DATEWISE_TEST_UNREADABLE", bad.c_str(), 1);
    const ProgramRun run = Companion({"search", tree.Path()});
    ::unsetenv("DATEWISE_TEST_UNREADABLE");
    EXPECT_EQ(run.status, 2);
    // A file that could not be opened was not searched: the total says so.
    EXPECT_NE(run.out.find("0 File(s) Searched 0 instance(s) found in 0 File(s)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "datewise-cli: 1 file(s) could not be read; the run is incomplete\n");
}

// Without HOME and XDG_DATA_HOME there is no folder of the user's own for the log and
// COPYFILE.BAT: Fix and Undo refuse, and nothing is made in a shared folder such as /tmp.
TEST_F(CompanionTest, WithoutAHomeFixAndUndoRefuseAndMakeNothingElsewhere) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const std::string dataHome = scratch.Path(); // as the fixture set it
    const bool sharedFolderBefore = std::filesystem::exists("/tmp/.local/share/OrvaneDateWisePlus");
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    const ProgramRun fix = Companion({"fix", "--yes-all", tree.Path()});
    const ProgramRun undo = Companion({"undo", tree.Path()});
    const ProgramRun search = Companion({"search", tree.Path()});
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    for (const ProgramRun* run : {&fix, &undo}) {
        EXPECT_EQ(run->status, 2);
        EXPECT_EQ(run->err, "datewise-cli: Neither HOME nor XDG_DATA_HOME names a folder of yours, "
                            "so there is no folder for the program's own files; set HOME\n");
    }
    EXPECT_EQ(search.status, 1) << search.err; // a search keeps no files of its own
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    if (!sharedFolderBefore) {
        EXPECT_FALSE(std::filesystem::exists("/tmp/.local/share/OrvaneDateWisePlus"));
    }
}

// A signal during a long search: the file in work is left, the summary still comes, and the
// status names the signal.
TEST_F(CompanionTest, SignalStopsTheRunWithItsStatus) {
    const std::string big = Put("BIG.COM", Filler(64));
    std::filesystem::resize_file(big, std::uintmax_t{64} << 30); // sparse: reads fast, but long
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        const ProgramRun run =
            Companion({"search", tree.Path()}, {.signalWhenSearching = signalNumber});
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(run.status, 128 + signalNumber);
        EXPECT_NE(run.out.find("1 File(s) Searched 0 instance(s) found in 0 File(s)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "datewise-cli: the run was stopped by signal " +
                               std::to_string(signalNumber) + " (" + ::strsignal(signalNumber) +
                               ")\n");
    }
}

// Ctrl+C while a slow reader holds the pipe full: the write it cuts goes on, and what the reader
// gets holds exactly the instances the summary counts, then the run's end is told.
TEST_F(CompanionTest, InterruptWhileThePipeIsFullLosesNoRecord) {
    constexpr int Files = 60;
    constexpr int PerFile = 50;
    std::string bytes;
    for (int i = 0; i < PerFile; ++i) {
        bytes += Filler(20) + Instance(static_cast<char>(i), 1);
    }
    for (int i = 0; i < Files; ++i) {
        Put("F" + std::to_string(1000 + i) + ".COM", bytes);
    }
    const auto count = [](const std::string& text, const std::regex& line) {
        return std::distance(std::sregex_iterator(text.begin(), text.end(), line),
                             std::sregex_iterator());
    };
    const auto found = [](const std::string& text, const std::regex& summary) {
        std::smatch number;
        return std::regex_search(text, number, summary) ? std::stol(number[1]) : -1L;
    };
    struct Case {
        std::vector<std::string> args;
        std::regex record;  // one per instance
        std::regex summary; // its first group: the instances found
    };
    const std::vector<Case> cases = {
        {{"search", "-j", "2", tree.Path()},
         std::regex(R"((^|\n) *\d+ [^\n]*\.COM,\d+(?=\n))"),
         std::regex(R"(\n\d+ File\(s\) Searched (\d+) instance\(s\) found)")},
        {{"search", "--json", tree.Path()},
         std::regex(R"("type":"instance")"),
         std::regex(R"("instances_found":(\d+))")},
        {{"search", "--format=grep", "-j", "1", tree.Path()},
         std::regex(R"(\.COM:\d+:DATECMP:)"),
         std::regex("$^")},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args, {.signalToBlockedWriter = SIGINT});
        EXPECT_EQ(run.status, 130) << c.args[1] << "\n" << run.err;
        EXPECT_EQ(run.err, "datewise-cli: the run was stopped by signal 2 (Interrupt)\n");
        const long records = count(run.out, c.record);
        EXPECT_GT(records, 0) << c.args[1];
        EXPECT_LT(records, Files * PerFile) << c.args[1] << ": the stop came too late to tell";
        if (c.args[1] != "--format=grep") {
            EXPECT_EQ(records, found(run.out, c.summary)) << c.args[1];
        } else {
            // Every line whole: a record per line and no line cut short.
            EXPECT_EQ(records, count(run.out, std::regex("\n")));
            EXPECT_EQ(records % PerFile, 0) << "the run stops between files";
        }
    }
}

// Ctrl+C at a question is no answer: the run ends at once, and the file that was made writable
// for the first change gets its read-only attribute and time stamp back.
TEST_F(CompanionTest, InterruptAtAQuestionEndsTheRunAndRestoresTheFile) {
    const std::string path =
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(100) + Instance(3, 4), 0444);
    Put("B.COM", Instance(5, 6) + Filler(20));
    const TreeSnapshot before = SnapshotTree(tree.Path());
    // Yes to the first instance, Ctrl+C at the second question.
    const ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                                     {.terminal = true, .typed = "y\n", .signalAtPrompt = SIGINT});
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("datewise-cli: the run was stopped by signal 2"), std::string::npos);
    const TreeSnapshot after = SnapshotTree(tree.Path());
    EXPECT_EQ(after.at(path).mode, before.at(path).mode);
    EXPECT_EQ(after.at(path).mtimeNanoseconds, before.at(path).mtimeNanoseconds);
    EXPECT_EQ(after.at(path).bytes.find(Instance(1, 2)), std::string::npos); // the Yes holds
    EXPECT_NE(after.at(path).bytes.find(Instance(3, 4)), std::string::npos);
    EXPECT_EQ(after.at(tree / "B.COM"), before.at(tree / "B.COM"));
}

// Output that nobody reads any more ends the run promptly, and no run half-way: a file whose
// read-only attribute was taken away for the change gets it back, with its time stamp.
TEST_F(CompanionTest, ClosedOutputEndsTheRunWithEveryFileRestored) {
    const std::string path =
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(100) + Instance(3, 4), 0444);
    const FileState before = SnapshotTree(tree.Path()).at(path);
    ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                               {.terminal = true, .typed = "a\n", .readerGoesAtPrompt = true});
    EXPECT_EQ(run.status, 141) << run.err;
    EXPECT_EQ(run.err.find("datewise-cli:"), std::string::npos) << run.err; // quiet
    const FileState after = SnapshotTree(tree.Path()).at(path);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.mtimeSeconds, before.mtimeSeconds);
    EXPECT_EQ(after.mtimeNanoseconds, before.mtimeNanoseconds);

    // As | head -1 takes the first result and goes: the run ends without a word.
    // More lines than a pipe holds: the run cannot be over before the reader goes.
    std::string many;
    for (int i = 0; i < 400; ++i) {
        many += Instance(1, 2) + Filler(10);
    }
    for (int i = 0; i < 10; ++i) {
        Put("MANY/F" + std::to_string(100 + i) + ".COM", many);
    }
    run = Companion({"search", "--no-summary", tree / "MANY"}, {.readerTakesOneLine = true});
    EXPECT_EQ(run.status, 141);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "  1 " + tree / "MANY/F100.COM,0\n");

    // Closed from the start: the first line cannot be written, and nothing is searched on.
    Put("B.COM", Instance(5, 6) + Filler(20));
    run = Companion({"search", "--json", tree.Path()}, {.outputClosed = true});
    EXPECT_EQ(run.status, 141);
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace dw::testing
