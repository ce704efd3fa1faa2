#pragma once

// The built companion, run as a user's script would run it: standard output and standard error
// captured, standard input /dev/null unless a test gives it something else.

#include "log/scanfixture.h"
#include "support/dosimage.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>

namespace dw::testing {

struct ProgramRun {
    int status = -1; // the exit status, or 128 + the signal that killed the program
    bool killed = false;
    std::string out;
    std::string err;
};

// How the companion is started. By default standard input is /dev/null, standard output and
// standard error files. With terminal, standard input and standard error are a terminal: typed is
// written to it beforehand, and everything the program shows there is collected into run.err;
// errorsToFile keeps standard error a file all the same, outputToTerminal puts standard output on
// the terminal too. With readerGoesAtPrompt (terminal only), standard output is a pipe whose
// reader goes away once the first question is shown, as when a pipe into head ends; typed is
// written only then. outputClosed: standard output is a pipe nobody reads from. input: what
// standard input holds. signalAtPrompt sends that signal once a question is shown (terminal);
// signalWhenSearching once the count line is out. signalToBlockedWriter: standard output is a
// pipe read slowly, and the signal comes while the program waits for the reader to make room.
// readerTakesOneLine: standard output is a pipe whose reader goes after its first line (| head -1).
struct Attachment {
    bool terminal = false;
    bool errorsToFile = false;
    bool outputToTerminal = false;
    std::string typed{};
    bool readerGoesAtPrompt = false;
    bool outputClosed = false;
    std::optional<std::string> input{};
    int signalAtPrompt = 0;
    int signalWhenSearching = 0;
    int signalToBlockedWriter = 0;
    bool readerTakesOneLine = false;
};

class CompanionTest : public ScanRunTest {
protected:
    CompanionTest() {
        // A copy beside its own pattern file; its log and COPYFILE.BAT in a data folder of its own.
        std::filesystem::copy_file(DATEWISE_CLI_BINARY, binary);
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        WriteBytes(home / "Search.KRV", TestPatterns);
        ::setenv("XDG_DATA_HOME", scratch.Path().c_str(), 1);
        options.HomeDir = dataDir;
        options.LogFile = dataDir + "/KRVFind.Log";
        std::filesystem::create_directories(dataDir);
    }

    ProgramRun Companion(const std::vector<std::string>& args, const Attachment& how = {}) {
        const std::string outPath = scratch / "out";
        const std::string errPath = scratch / "err";
        const std::string inPath = scratch / "in";
        const bool errorsOnTerminal = how.terminal && !how.errorsToFile;
        const bool slowReader = how.signalToBlockedWriter != 0;
        const bool outputPiped =
            how.readerGoesAtPrompt || how.outputClosed || slowReader || how.readerTakesOneLine;
        int terminal = -1;
        std::string slave;
        if (how.terminal) {
            terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
                ADD_FAILURE() << "no pseudo terminal";
                return {};
            }
            slave = ::ptsname(terminal);
            // The answers are typed before the question comes; an echo of them would land
            // wherever the scheduler put the typing, even inside the question's text.
            termios settings{};
            if (::tcgetattr(terminal, &settings) == 0) {
                settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                ::tcsetattr(terminal, TCSANOW, &settings);
            }
        }
        int outPipe[2] = {-1, -1};
        if (outputPiped && ::pipe(outPipe) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        if (how.outputClosed) {
            ::close(outPipe[0]);
            outPipe[0] = -1;
        }
        if (how.input) {
            WriteBytes(inPath, *how.input);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (how.terminal) {
            posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
            posix_spawn_file_actions_addclose(&actions, terminal);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, how.input ? inPath.c_str() : "/dev/null",
                                             O_RDONLY, 0);
        }
        if (outputPiped) {
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
            if (outPipe[0] >= 0) {
                posix_spawn_file_actions_addclose(&actions, outPipe[0]);
            }
            posix_spawn_file_actions_addclose(&actions, outPipe[1]);
        } else if (how.outputToTerminal) {
            posix_spawn_file_actions_adddup2(&actions, 0, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
            if (outputPiped) {
                ::close(outPipe[1]);
            }
            if (how.signalAtPrompt != 0) {
                // The typed answers go first; the signal comes at the question after them.
                Type(terminal, how.typed);
                WaitForPrompt(terminal, run.err,
                              1 + std::count(how.typed.begin(), how.typed.end(), '\n'));
                ::kill(pid, how.signalAtPrompt);
            }
            if (how.readerGoesAtPrompt) {
                WaitForPrompt(terminal, run.err, 1);
                ::close(outPipe[0]);
            }
            if (how.signalWhenSearching != 0) {
                for (int tries = 0;
                     tries < 2000 && ReadBytes(outPath).find("are scanning\n") == std::string::npos;
                     ++tries) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ::kill(pid, how.signalWhenSearching);
            }
            if (slowReader) {
                run.out = ReadSlowly(outPipe[0], pid, how.signalToBlockedWriter);
            }
            if (how.readerTakesOneLine) {
                char c = '\0';
                while (c != '\n' && ::read(outPipe[0], &c, 1) == 1) {
                    run.out += c;
                }
                ::close(outPipe[0]);
                outPipe[0] = -1;
            }
            if (how.terminal && how.signalAtPrompt == 0) {
                Type(terminal, how.typed); // the terminal keeps it until the program reads
            }
            int status = 0;
            // Drain the terminal while waiting, so the program never blocks on a full one.
            while (::waitpid(pid, &status, how.terminal ? WNOHANG : 0) == 0) {
                run.err += DrainTerminal(terminal);
            }
            run.killed = WIFSIGNALED(status);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        if (!outputPiped && !how.outputToTerminal) {
            run.out = ReadBytes(outPath);
        }
        if ((how.readerGoesAtPrompt || slowReader) && outPipe[0] >= 0) {
            ::close(outPipe[0]);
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

    // Everything from the pipe, a little at a time: once the writer has filled it, the signal, and
    // then on at the same pace to the end.
    static std::string ReadSlowly(int pipe, pid_t pid, int signalNumber) {
        std::string got;
        char buffer[512];
        bool signalled = false;
        for (;;) {
            if (!signalled && got.size() >= 4096) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the pipe fills up
                ::kill(pid, signalNumber);
                signalled = true;
            }
            const ssize_t n = ::read(pipe, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return got;
    }

    static void Type(int terminal, const std::string& typed) {
        if (::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
            ADD_FAILURE() << "cannot type";
        }
    }

    // Until the count-th question is shown.
    static void WaitForPrompt(int terminal, std::string& shown, std::ptrdiff_t count) {
        for (int tries = 0; tries < 1000 && Prompts(shown) < count; ++tries) {
            shown += DrainTerminal(terminal);
        }
    }

    static std::ptrdiff_t Prompts(const std::string& shown) {
        std::ptrdiff_t count = 0;
        for (auto at = shown.find("\n? "); at != std::string::npos;
             at = shown.find("\n? ", at + 1)) {
            ++count;
        }
        return count;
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

    // Instances in A.COM (two) and lib/B.DLL (read-only); C.TXT is no program; D.COM holds none.
    void BuildTree() {
        Put("A.COM", Filler(10) + Instance(1, 2) + Filler(2000) + Instance(3, 4) + Filler(9));
        Put("lib/B.DLL", MzProgram(Instance(5, 6) + Filler(100)), 0444);
        Put("lib/C.TXT", Instance(7, 8) + Filler(100));
        Put("D.COM", Filler(3000));
    }

    TempDir scratch;
    const std::string dataDir = scratch / "OrvaneDateWisePlus";
    const std::string binary = home / "datewise-cli";
};

} // namespace dw::testing
