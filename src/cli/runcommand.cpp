/*
 * Turns the arguments of the run command into a request, builds a DosSession from it, runs DOSBox
 * and translates the outcome into an exit status. Parsing comes first, so bad usage and --help end
 * before a session is made. The session stays alive until its log path, captured output and exit
 * status have been used. The program's own status passes through unchanged, while a failure of the
 * run is told on standard error and becomes one of three fixed statuses.
 */
#include "cli/runcommand.h"

#include "commands/devicereg.h"
#include "commands/dosrun.h"
#include "cli/linesink.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace dw::cli {

namespace {

// The same three numbers env and timeout use for their own failures. A DOS program may return them
// too; then no message from Fail goes with them.
constexpr int RunFailed = 125;
constexpr int CannotRun = 126;
constexpr int NotFound = 127;

struct RunArguments {
    DosRunRequest Request;
    // Kept beside WindowYear so that the device line is consulted only when the option was absent.
    bool WindowGiven = false;
    bool Help = false;
};

// Options come before the program; everything after it belongs to the program.
std::optional<RunArguments> Parse(const std::vector<std::string>& args, std::string& error) {
    RunArguments parsed;
    std::size_t at = 0;
    // Takes the value from "--name=value", or else from the next argument, moving at onto it so
    // that the loop steps past both. "--date=2001-02-03" gives "2001-02-03" and "--date=" gives an
    // empty string; "--date" as the last argument gives nullopt.
    auto value = [&](const std::string& arg,
                     const std::string& name) -> std::optional<std::string> {
        if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
            return arg.substr(name.size() + 1);
        }
        if (arg == name && at + 1 < args.size()) {
            return args[++at];
        }
        return std::nullopt;
    };
    for (; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // Ends the options, so that a program whose name starts with two dashes can still be
        // named.
        if (arg == "--") {
            ++at;
            break;
        }
        if (arg.compare(0, 2, "--") != 0) {
            break;
        }
        // Returns before the check for a program, so --help works alone; a bad option ahead of it
        // is still reported first.
        if (arg == "--help") {
            parsed.Help = true;
            return parsed;
        }
        if (arg == "--capture") {
            parsed.Request.Capture = true;
        } else if (arg.compare(0, 6, "--date") == 0) {
            const auto date = value(arg, "--date");
            if (!date) {
                error = "--date needs a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM)";
                return std::nullopt;
            }
            parsed.Request.Date = *date;
        } else if (arg.compare(0, 8, "--window") == 0) {
            const auto year = value(arg, "--window");
            // At most four characters, all digits: stoi cannot throw, and the largest result,
            // 9999, fits the int16_t below.
            if (!year || year->empty() || year->size() > 4 ||
                year->find_first_not_of("0123456789") != std::string::npos) {
                error = "--window needs the first year of the window (100 to 9899)";
                return std::nullopt;
            }
            parsed.Request.WindowYear = static_cast<std::int16_t>(std::stoi(*year));
            parsed.WindowGiven = true;
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    if (at >= args.size()) {
        error = "no program given";
        return std::nullopt;
    }
    parsed.Request.Program = args[at];
    parsed.Request.Arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    return parsed;
}

// The pointers reach into texts, which must outlive them and stay unchanged meanwhile. The closing
// nullptr is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The environment of this process with the session's variables in place of any of those names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& each : added) {
            // The equals sign is part of the comparison, so a longer name with the same start does
            // not count: for the entry "HOME=/a" the first five characters of each added text must
            // be "HOME=".
            replaced = replaced || each.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

// Starts DOSBox with its own messages in the session's log and waits for it. An interrupt from
// the terminal ends DOSBox; this process stays to remove the session.
int RunDosbox(const DosSession& session) {
    // These two vectors own the characters that argv and envp point to, so they have to live until
    // the spawn has returned.
    std::vector<std::string> command = session.CommandLine();
    std::vector<std::string> environment = EnvironmentWith(session.Environment());
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, session.LogPath().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added. Descriptor 1 is the log by now, so 2 follows
    // it there; added before the open, this would copy the old standard output instead.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and SIGINT is ignored here when the spawn
    // happens. Without this reset DOSBox would start out deaf to Ctrl+C.
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // Set before the spawn, so that there is no moment when DOSBox runs and an interrupt could end
    // this process first.
    auto* const previous = std::signal(SIGINT, SIG_IGN);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno. It does not search PATH, so
    // the first word of the command has to be a path.
    const int spawned =
        ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    if (spawned == 0) {
        // Another signal may cut the wait short. Giving up then would leave status at 0, which
        // reads as a normal end, with DOSBox still running.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Put back ahead of the throw, so that a failed start restores the handler too.
    std::signal(SIGINT, previous);
    if (spawned != 0) {
        throw EDosRunError(EDosRunError::Reason::Failed, "cannot start " + command.front());
    }
    // The raw wait status, to be read with WIFEXITED and WEXITSTATUS, not an exit code.
    return status;
}

int ExitCodeOf(EDosRunError::Reason reason) {
    switch (reason) {
    case EDosRunError::Reason::CannotRun:
        return CannotRun;
    case EDosRunError::Reason::NotFound:
        return NotFound;
    default:
        return RunFailed;
    }
}

// Adds the final period itself, so messages come without one, and hands code back so that a caller
// can report and return in one statement.
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "datewise-cli run: %s.\n", message.c_str());
    return code;
}

} // namespace

int RunDosCommand(const std::vector<std::string>& args, const std::string& homeDir) {
    std::string error;
    std::optional<RunArguments> parsed = Parse(args, error);
    if (!parsed) {
        std::fprintf(stderr, "datewise-cli run: %s\n\n%s", error.c_str(), RunUsageText().c_str());
        return RunFailed;
    }
    if (parsed->Help) {
        std::fputs(RunUsageText().c_str(), stdout);
        return 0;
    }
    try {
        if (!parsed->WindowGiven) {
            // Done inside the try, so that a std::exception from the look-up also ends as a
            // message and 125.
            parsed->Request.WindowYear = DeviceLineYear().value_or(DefaultStartYear);
        }
        // A local object, so it is destroyed on every way out of the block, by return or by
        // exception.
        const DosSession session(parsed->Request, homeDir);
        const int dosbox = RunDosbox(session);
        // Stands before the output and the status are read: when it throws, neither is passed on.
        session.CheckDriverLoaded();
        if (parsed->Request.Capture) {
            const std::string output = session.CapturedOutput();
            // WriteFully goes past stdio, so text still in the buffer has to leave first to keep
            // its place.
            std::fflush(stdout);
            WriteFully(STDOUT_FILENO, output); // all of it, also to a slow pipe
        }
        // Empty when the session has no status for the program. DOSBox's own status is then used
        // for the message alone: even if DOSBox ended with 0, the result is 125.
        if (const auto status = session.ExitStatus()) {
            return *status;
        }
        return Fail("the program did not end inside DOSBox (DOSBox " +
                        (WIFEXITED(dosbox)
                             ? "ended with status " + std::to_string(WEXITSTATUS(dosbox))
                             : std::string("was stopped")) +
                        ")",
                    RunFailed);
    } catch (const EDosRunError& refused) {
        // Stays ahead of the general handler, which knows no reason and gives 125 for everything.
        return Fail(refused.what(), ExitCodeOf(refused.WhyNot()));
    } catch (const std::exception& failure) {
        return Fail(failure.what(), RunFailed);
    }
}

std::string RunUsageText() {
    return "Usage: datewise-cli run [--date YYYY-MM-DD[THH:MM]] [--window YEAR] [--capture]\n"
           "                        PROGRAM [ARGS...]\n"
           "\n"
           "Starts the DOS program PROGRAM (a .COM or .EXE with an 8.3 name) in DOSBox: drive C:\n"
           "is the program's drive C folder with the date driver KORVA.SYS loaded by KORVALD.COM,\n"
           "D: is the program's folder.\n"
           "\n"
           "  --date DATE     the DOS clock starts at DATE (00:00 unless a time is given);\n"
           "                  needs faketime\n"
           "  --window YEAR   first year of the driver's 100-year window (default: the year of\n"
           "                  the device line in drive C's CONFIG.SYS, else 1950)\n"
           "  --capture       no window: the program's standard output is printed here\n"
           "\n"
           "Exit status: the program's; 125 the run failed (DOSBox missing, driver not loaded,\n"
           "bad usage), 126 the program cannot run in DOS, 127 the program is not there.\n";
}

} // namespace dw::cli
