// The built companion, run as a user's script would run it: not on a terminal, standard output
// and standard error captured.

#include "log/scanfixture.h"
#include "support/runningprogram.h"

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

namespace dw::testing {
namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CompanionTest : public ScanRunTest {
protected:
    CompanionTest() {
        // A copy beside its own pattern file, log and COPYFILE.BAT.
        std::filesystem::copy_file(DATEWISE_CLI_BINARY, binary);
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        WriteBytes(home / "Search.KRV", TestPatterns);
    }

    ProgramRun Companion(const std::vector<std::string>& args) {
        const std::string outPath = scratch / "out";
        const std::string errPath = scratch / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> words{binary};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ProgramRun run;
        pid_t pid = -1;
        if (::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadBytes(outPath);
        run.err = ReadBytes(errPath);
        return run;
    }

    // The message area as the companion prints it: one line each.
    std::string MessageArea() const {
        std::string text;
        for (const std::string& line : display.Messages) {
            text += line + "\n";
        }
        return text;
    }

    void BuildTree() {
        Put("A.EXE", Filler(10) + Instance(1, 2) + Filler(2000) + Instance(3, 4) + Filler(9));
        Put("lib/B.DLL", Instance(5, 6) + Filler(100), 0444);
        Put("lib/C.TXT", Instance(7, 8) + Filler(100));
        Put("D.EXE", Filler(3000));
    }

    TempDir scratch;
    const std::string binary = home / "datewise-cli";
};

TEST_F(CompanionTest, SearchPrintsExactlyTheMessageArea) {
    BuildTree();
    for (const ScanCommand command : {ScanCommand::Search, ScanCommand::WideSearch}) {
        ASSERT_EQ(Run(command, tree.Path()).error, "");
        const ProgramRun run =
            Companion({command == ScanCommand::Search ? "search" : "wide", tree.Path()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, MessageArea());
        EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(MessageArea().find("3 File(s) Searched 3 instance(s) found in 2 File(s)\n"),
              std::string::npos);
}

TEST_F(CompanionTest, FixThenUndoEndToEnd) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());

    // Not on a terminal and no answer: nothing is changed.
    ProgramRun run = Companion({"fix", "--no-backup", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_NE(run.out.find("               0 instance(s) modified in 0 File(s)\n"),
              std::string::npos);

    run = Companion({"fix", "--yes-all", "--no-backup", "--overwrite-log=yes", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(",1984 Modified\n"), std::string::npos);
    EXPECT_NE(run.out.find("               3 instance(s) modified in 2 File(s)\n"),
              std::string::npos);
    const TreeSnapshot fixed = SnapshotTree(tree.Path());
    EXPECT_NE(fixed.at(tree / "A.EXE").bytes, before.at(tree / "A.EXE").bytes);
    EXPECT_EQ(fixed.at(tree / "lib/C.TXT"), before.at(tree / "lib/C.TXT"));
    EXPECT_TRUE(FileExists(home / "KRVFind.Log"));

    run = Companion({"undo", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Undo Orvane DateWise in files \"" + tree.Path() + "\"\n" +
                           "There is 3 Modified Record(s)\n"
                           "File \"" +
                           tree / "A.EXE" + "\" is changed back at position 14\n" + "File \"" +
                           tree / "A.EXE" + "\" is changed back at position 2020\n" + "File \"" +
                           tree / "lib/B.DLL" + "\" is changed back at position 4\n" +
                           "4 File(s) searched 3 instance(s) undo in 2 File(s)\n");
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

TEST_F(CompanionTest, ErrorsGoToStandardErrorWithAFullStop) {
    Put("A.EXE", Instance(1, 2) + Filler(20));
    const std::string program = tree / "RUN.EXE";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {{"search", "--patterns", home / "None.KRV", tree.Path()},
         "Pattern File \"" + home / "None.KRV" + "\" is Not Found .\n",
         "Search Y2K without Fix in files \"" + tree.Path() + "\"\n"},
        {{"undo", "--log", home / "None.Log", tree.Path()},
         "Log File \"" + home / "None.Log" + "\" is Not Exist.\n",
         "Undo Orvane DateWise in files \"" + tree.Path() + "\"\n"},
        // A file in use without an answer: the safe answer cancels.
        {{"fix", "--yes-all", tree.Path()},
         "File " + program + " can not be modified,Search is canceled.\n",
         "Search & Fix Y2k In files \"" + tree.Path() + "\"\n"},
    };
    RunningProgram running(program, Instance(3, 4));
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.starts_with(c.firstLine)) << run.out;
    }
}

TEST_F(CompanionTest, InUseAnswerIndirectWritesTheCopyLineBesideTheProgram) {
    const std::string program = tree / "RUN.EXE";
    RunningProgram running(program, Instance(3, 4));
    const ProgramRun run = Companion({"fix", "--yes-all", "--in-use=indirect", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(home / "COPYFILE.BAT"),
              "COPY " + tree / "RUN.~20" + " " + program + "\r\n");
    EXPECT_NE(run.out.find("Undirectly modify used,please run \"" + home / "COPYFILE.BAT" + "\"\n"),
              std::string::npos);
}

TEST_F(CompanionTest, BadUsageExitsWithTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"search"}, {"fix", "--in-use=maybe", "x"}, {"clean", "x"}}) {
        const ProgramRun run = Companion(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("datewise-cli: ")) << run.err;
        EXPECT_NE(run.err.find("Usage: datewise-cli search|fix|wide|undo"), std::string::npos);
    }
}

} // namespace
} // namespace dw::testing
