#include "cli/clirun.h"

#include "app/paths.h"
#include "app/rundriver.h"
#include "cli/cliargs.h"
#include "cli/exitstatus.h"
#include "cli/runcommand.h"
#include "cli/terminaldisplay.h"
#include "cli/terminalquestions.h"
#include "platform/exceptions.h"
#include "scan/krvseek.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace dw::cli {

namespace {

// As the error box shows it: the message and a full stop.
int ReportError(TerminalDisplay& display, const char* message) {
    display.EraseProgress();
    std::fprintf(stderr, "%s.\n", message);
    return ExitFailed;
}

} // namespace

int RunCli(const std::vector<std::string>& args, const std::string& homeDir) {
    if (!args.empty() && args.front() == "run") {
        return RunDosCommand({args.begin() + 1, args.end()}, homeDir);
    }
    const ParseResult parsed = ParseArguments(args, homeDir, WritableHomeDir(homeDir));
    if (parsed.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return ExitComplete;
    }
    if (!parsed.Run) {
        std::fprintf(stderr, "datewise-cli: %s\n\n%s", parsed.Error.c_str(), UsageText().c_str());
        return ExitUsage;
    }
    const Invocation& run = *parsed.Run;

    const bool errorsOnTerminal = ::isatty(STDERR_FILENO) == 1;
    TerminalDisplay display(stdout, stderr, errorsOnTerminal);
    // Questions go to standard error: ask only where someone can both read and answer them.
    TerminalQuestions questions(run.Given, errorsOnTerminal && ::isatty(STDIN_FILENO) == 1,
                                std::cin, std::cerr, [&display] { display.EraseProgress(); });
    TKRVSeek seek(&display, &questions);
    questions.StopsRun(&seek);
    TerminalQuestions::CatchInterrupt();
    // A reader that goes away (a pipe into head) must not kill a run between clearing a file's
    // read-only attribute and restoring it: lines that cannot be written are lost, the run ends.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        RunCommand(run.Command, seek, run.Options, run.Target, {});
    } catch (const EAbort&) {
        display.EraseProgress();
        return ExitFailed;
    } catch (const std::exception& error) {
        return ReportError(display, error.what());
    }
    return StatusOfFinishedRun(seek);
}

} // namespace dw::cli
