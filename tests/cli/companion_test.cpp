// The built companion, run as a user's script would run it: not on a terminal, standard output
// and standard error captured.

#include "log/scanfixture.h"
#include "support/dosimage.h"
#include "support/immutableprogram.h"

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

namespace dw::testing {
namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// How the companion is started. By default standard input is /dev/null and standard error a
// file. With terminal, standard input and standard error are a terminal: typed is written to
// it beforehand, and everything the program shows there is collected into run.err;
// errorsToFile keeps standard error a file all the same. With readerGoesAtPrompt (terminal
// only), standard output is a pipe whose reader goes away once the first question is shown,
// as when a pipe into head ends; typed is written only then.
struct Attachment {
    bool terminal = false;
    bool errorsToFile = false;
    std::string typed{};
    bool readerGoesAtPrompt = false;
};

class CompanionTest : public ScanRunTest {
protected:
    CompanionTest() {
        // A copy beside its own pattern file, log and COPYFILE.BAT.
        std::filesystem::copy_file(DATEWISE_CLI_BINARY, binary);
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        WriteBytes(home / "Search.KRV", TestPatterns);
    }

    ProgramRun Companion(const std::vector<std::string>& args, const Attachment& how = {}) {
        const std::string outPath = scratch / "out";
        const std::string errPath = scratch / "err";
        const bool errorsOnTerminal = how.terminal && !how.errorsToFile;
        int terminal = -1;
        std::string slave;
        if (how.terminal) {
            terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
                ADD_FAILURE() << "no pseudo terminal";
                return {};
            }
            slave = ::ptsname(terminal);
        }
        int outPipe[2] = {-1, -1};
        if (how.readerGoesAtPrompt && ::pipe(outPipe) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (how.readerGoesAtPrompt) {
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
            posix_spawn_file_actions_addclose(&actions, outPipe[0]);
            posix_spawn_file_actions_addclose(&actions, outPipe[1]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (how.terminal) {
            posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
            posix_spawn_file_actions_addclose(&actions, terminal);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        if (errorsOnTerminal) {
            posix_spawn_file_actions_adddup2(&actions, 0, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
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
            if (how.readerGoesAtPrompt) {
                ::close(outPipe[1]);
                for (int tries = 0; tries < 1000 && run.err.find("\n? ") == std::string::npos;
                     ++tries) {
                    run.err += DrainTerminal(terminal);
                }
                ::close(outPipe[0]);
            }
            if (how.terminal) {
                // Typed ahead: the terminal keeps it until the program reads.
                if (::write(terminal, how.typed.data(), how.typed.size()) !=
                    static_cast<ssize_t>(how.typed.size())) {
                    ADD_FAILURE() << "cannot type";
                }
            }
            int status = 0;
            // Drain the terminal while waiting, so the program never blocks on a full one.
            while (::waitpid(pid, &status, how.terminal ? WNOHANG : 0) == 0) {
                run.err += DrainTerminal(terminal);
            }
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (!how.readerGoesAtPrompt) {
            run.out = ReadBytes(outPath);
        }
        if (how.terminal) {
            run.err += DrainTerminal(terminal);
            ::close(terminal);
        }
        if (!errorsOnTerminal) {
            run.err = ReadBytes(errPath);
        }
        return run;
    }

    static std::string DrainTerminal(int terminal) {
        std::string shown;
        pollfd ready{terminal, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 10) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        return shown;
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
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(2000) + Instance(3, 4) + Filler(9));
        Put("lib/B.DLL", MzProgram(Instance(5, 6) + Filler(100)), 0444);
        Put("lib/C.TXT", Instance(7, 8) + Filler(100));
        Put("D.COM", Filler(3000));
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
    EXPECT_NE(fixed.at(tree / "A.COM").bytes, before.at(tree / "A.COM").bytes);
    EXPECT_EQ(fixed.at(tree / "lib/C.TXT"), before.at(tree / "lib/C.TXT"));
    EXPECT_TRUE(FileExists(home / "KRVFind.Log"));

    run = Companion({"undo", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Undo Orvane DateWise in files \"" + tree.Path() + "\"\n" +
                           "There is 3 Modified Record(s)\n"
                           "File \"" +
                           tree / "A.COM" + "\" is changed back at position 14\n" + "File \"" +
                           tree / "A.COM" + "\" is changed back at position 2020\n" + "File \"" +
                           tree / "lib/B.DLL" + "\" is changed back at position 36\n" +
                           "4 File(s) searched 3 instance(s) undo in 2 File(s)\n");
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

TEST_F(CompanionTest, OnATerminalItAsksAndShowsProgressButPrintsOnlyTheMessages) {
    BuildTree();
    // The first question is answered "Yes all"; no other question follows.
    const ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                                       {.terminal = true, .typed = "a\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Found in file " + tree / "A.COM" +
                           " at position 0,Do you want to modify now?"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[y] Yes  [n] No  [a] Yes all  [o] No All"), std::string::npos);
    EXPECT_NE(run.err.find("\r\033[K["), std::string::npos); // the progress bar
    EXPECT_EQ(run.err.find("Found in file " + tree / "lib/B.DLL"), std::string::npos);

    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("4 File(s) searched 3 instance(s) undo in 2 File(s)"));
    display.Messages.clear();
    ASSERT_EQ(Run(ScanCommand::Search, tree.Path()).error, "");
    const ProgramRun search = Companion({"search", tree.Path()}, {.terminal = true});
    EXPECT_EQ(search.out, MessageArea());
}

TEST_F(CompanionTest, ErrorsGoToStandardErrorWithAFullStop) {
    Put("A.COM", Instance(1, 2) + Filler(20));
    const std::string program = tree / "RUN.COM";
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
    const ImmutableProgram inUse(program, Filler(64) + Instance(3, 4));
    if (!inUse.Ready()) {
        GTEST_SKIP() << "the file system cannot make a file immutable";
    }
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.starts_with(c.firstLine)) << run.out;
    }
}

TEST_F(CompanionTest, InUseAnswerIndirectWritesTheCopyLineBesideTheProgram) {
    const std::string program = tree / "RUN.COM";
    const ImmutableProgram inUse(program, Filler(64) + Instance(3, 4));
    if (!inUse.Ready()) {
        GTEST_SKIP() << "the file system cannot make a file immutable";
    }
    const ProgramRun run = Companion({"fix", "--yes-all", "--in-use=indirect", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(home / "COPYFILE.BAT"),
              "COPY " + tree / "RUN.~20" + " " + program + "\r\n");
    EXPECT_NE(run.out.find("Undirectly modify used,please run \"" + home / "COPYFILE.BAT" + "\"\n"),
              std::string::npos);
}

// Output that nobody reads any more ends no run half-way: a file whose read-only attribute was
// taken away for the change gets it back, with its time stamp.
TEST_F(CompanionTest, OutputReaderThatGoesAwayLeavesEveryFileRestored) {
    const std::string path =
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(100) + Instance(3, 4), 0444);
    const FileState before = SnapshotTree(tree.Path()).at(path);
    const ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                  {.terminal = true, .typed = "a\n", .readerGoesAtPrompt = true});
    EXPECT_EQ(run.status, 0) << run.err;
    const FileState after = SnapshotTree(tree.Path()).at(path);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.mtimeSeconds, before.mtimeSeconds);
    EXPECT_EQ(after.mtimeNanoseconds, before.mtimeNanoseconds);
    EXPECT_EQ(after.bytes.find(Instance(3, 4)), std::string::npos);
}

// Someone at the keyboard who cannot see the question (standard error sent elsewhere) is not
// asked: the run takes the safe answer instead of waiting for, or reading, a blind reply.
TEST_F(CompanionTest, QuestionsAreAskedOnlyWhereTheyCanBeSeen) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    const ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                                     {.terminal = true, .errorsToFile = true, .typed = "a\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_NE(run.out.find("               0 instance(s) modified in 0 File(s)\n"),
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
