#include "cli/clirun.h"

#include "app/paths.h"
#include "app/rundriver.h"
#include "cli/cliargs.h"
#include "cli/exitstatus.h"
#include "cli/interrupts.h"
#include "cli/jsondisplay.h"
#include "cli/linesink.h"
#include "cli/runcommand.h"
#include "cli/tallydisplay.h"
#include "cli/targets.h"
#include "cli/terminaldisplay.h"
#include "cli/terminalquestions.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/userdata.h"
#include "scan/krvseek.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace dw::cli {

namespace {

int UsageError(const std::string& error) {
    std::fprintf(stderr, "datewise-cli: %s\nTry 'datewise-cli --help'\n", error.c_str());
    return 2;
}

// The command line's targets, then those of the --files-from list; false when it cannot be read.
bool GatherTargets(const Invocation& run, std::vector<std::string>& targets) {
    targets = run.Targets;
    if (run.FilesFrom.empty()) {
        return true;
    }
    std::vector<std::string> listed;
    if (run.FilesFrom == "-") {
        listed = ReadNames(std::cin, run.NullSeparated);
    } else {
        std::ifstream list(run.FilesFrom, std::ios::binary);
        if (!list) {
            std::fprintf(stderr, "datewise-cli: %s: %s\n", run.FilesFrom.c_str(),
                         std::strerror(errno));
            return false;
        }
        listed = ReadNames(list, run.NullSeparated);
    }
    targets.insert(targets.end(), listed.begin(), listed.end());
    return true;
}

void AddCounters(const TKRVSeek& seek, RunTotals& totals) {
    ++totals.Targets;
    totals.FilesSearched += seek.FilesSearched;
    totals.InstancesFound += seek.InstancesFound;
    totals.FilesFound += seek.FilesFound;
    totals.InstancesModified += seek.InstancesModified;
    totals.FilesModified += seek.FilesModified;
    totals.Unreadable += seek.UnreadableEntries;
}

// After more than one target, the sums of their summary lines.
std::string TotalLine(ScanCommand command, const RunTotals& totals) {
    if (command == ScanCommand::Undo) {
        return FormatShort("Total of %d target(s): %d File(s) searched %d instance(s) undo in %d "
                           "File(s)",
                           {FmtArg(totals.Targets), FmtArg(totals.FilesSearched),
                            FmtArg(totals.InstancesModified), FmtArg(totals.FilesModified)});
    }
    return FormatShort("Total of %d target(s): %d File(s) Searched %d instance(s) found in %d "
                       "File(s), %d instance(s) modified in %d File(s)",
                       {FmtArg(totals.Targets), FmtArg(totals.FilesSearched),
                        FmtArg(totals.InstancesFound), FmtArg(totals.FilesFound),
                        FmtArg(totals.InstancesModified), FmtArg(totals.FilesModified)});
}

// One invocation: its outputs, questions and the runs of its targets.
class Companion {
public:
    explicit Companion(const Invocation& run)
        : run_(run), out_(stdout),
          terminal_(out_, stderr, ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1),
          json_(out_), tally_(Shown()),
          // Questions go to standard error: ask only where someone can both read and answer
          // them, and never on a standard input that carries the list of targets.
          questions_(run.Given,
                     ::isatty(STDERR_FILENO) == 1 && ::isatty(STDIN_FILENO) == 1 &&
                         run.FilesFrom != "-",
                     std::cin, std::cerr, [this] { terminal_.EraseProgress(); }) {}

    int Run(const std::vector<std::string>& targets) {
        RunOptions options = run_.Options;
        for (const std::string& target : targets) {
            if (Interrupts::StopAsked()) {
                break;
            }
            const std::string problem = TargetProblem(target);
            if (!problem.empty()) {
                Fail(target, target + ": " + problem);
                continue;
            }
            if (!RunTarget(target, options)) {
                break; // an error or a cancel ends the whole invocation
            }
            // The old log holds the records of the targets before: it is never deleted again.
            options.OverwriteLog = false;
        }
        totals_.Signal = Interrupts::Signal();
        totals_.Restored = tally_.Restored;
        totals_.NotRestored = tally_.NotRestored;
        int status = ExitStatus(run_.Command, totals_);
        if (status < 128 && out_.Failure() != 0) {
            status = 2;
        }
        Finish(status);
        return status;
    }

private:
    Display* Shown() {
        if (run_.Quiet) {
            return nullptr;
        }
        return run_.Json ? static_cast<Display*>(&json_) : &terminal_;
    }

    // False when the run ended by an error or a cancel.
    bool RunTarget(const std::string& target, const RunOptions& options) {
        TKRVSeek seek(&tally_, &questions_);
        seek.Scope.NamedFileAlone = true;
        seek.Scope.MaxDepth = run_.MaxDepth;
        questions_.StopsRun(&seek);
        bool ended = true;
        try {
            RunCommand(run_.Command, seek, options, target, {});
        } catch (const EAbort&) {
            terminal_.EraseProgress();
            // An interrupt ends the run this way too; that is told at the end.
            totals_.Failed = totals_.Failed || Interrupts::Signal() == 0;
            ended = false;
        } catch (const std::exception& error) {
            // As the error box shows it: the message and a full stop.
            Fail(target, std::string(error.what()) + ".");
            ended = false;
        }
        questions_.StopsRun(nullptr);
        AddCounters(seek, totals_);
        return ended;
    }

    void Fail(const std::string& target, const std::string& message) {
        terminal_.EraseProgress();
        totals_.Failed = true;
        if (run_.Json && !run_.Quiet) {
            json_.ReportFailure(target, message);
        }
        const bool named = message.starts_with(target + ": ");
        std::fprintf(stderr, "%s%s\n", named ? "datewise-cli: " : "", message.c_str());
    }

    void Finish(int status) {
        terminal_.EraseProgress();
        if (!run_.Quiet && run_.Json) {
            json_.ReportSummary(run_.Command, totals_, status);
        } else if (!run_.Quiet && totals_.Targets > 1) {
            out_.WriteLine(TotalLine(run_.Command, totals_));
        }
        if (totals_.Signal != 0) {
            std::fprintf(stderr, "datewise-cli: the run was stopped by signal %d (%s)%s\n",
                         totals_.Signal, ::strsignal(totals_.Signal),
                         totals_.Signal == SIGPIPE ? ": standard output was closed" : "");
        } else if (totals_.Unreadable > 0) {
            std::fprintf(stderr,
                         "datewise-cli: %lld file(s) could not be read; the run is incomplete\n",
                         static_cast<long long>(totals_.Unreadable));
        }
        if (out_.Failure() != 0) {
            std::fprintf(stderr, "datewise-cli: standard output: %s\n",
                         std::strerror(out_.Failure()));
        }
    }

    const Invocation& run_;
    LineSink out_;
    TerminalDisplay terminal_;
    JsonDisplay json_;
    TallyDisplay tally_;
    TerminalQuestions questions_;
    RunTotals totals_;
};

} // namespace

int RunCli(const std::vector<std::string>& args, const std::string& homeDir) {
    if (!args.empty() && args.front() == "run") {
        return RunDosCommand({args.begin() + 1, args.end()}, homeDir);
    }
    const std::string dataDir = UserDataDir();
    const ParseResult parsed = ParseArguments(args, homeDir, dataDir);
    if (parsed.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.Version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    if (!parsed.Run) {
        return UsageError(parsed.Error);
    }
    const Invocation& run = *parsed.Run;
    // Fix keeps COPYFILE.BAT in the data folder, and both keep the log there unless told
    // otherwise: without a folder of the user's own they do not run.
    const bool defaultLog = run.Options.LogFile == JoinPath(dataDir, "KRVFind.Log");
    if (dataDir.empty() && (run.Command == ScanCommand::Fix ||
                            (run.Command == ScanCommand::Undo && defaultLog))) {
        std::fprintf(stderr, "datewise-cli: %s\n", NoUserDataDirMessage().c_str());
        return 2;
    }
    std::vector<std::string> targets;
    if (!GatherTargets(run, targets)) {
        return 2;
    }
    if (run.Command == ScanCommand::Fix) {
        std::error_code ignored; // a folder that cannot be made shows as the log's write error
        std::filesystem::create_directories(dataDir, ignored);
    }
    Interrupts::Catch();
    // A reader that goes away (a pipe into head) must not kill a run between clearing a file's
    // read-only attribute and restoring it: the failed write ends the run instead.
    std::signal(SIGPIPE, SIG_IGN);
    return Companion(run).Run(targets);
}

} // namespace dw::cli
