#include "cli/clirun.h"

#include "cli/cliargs.h"
#include "cli/exitstatus.h"
#include "cli/interrupts.h"
#include "cli/jsondisplay.h"
#include "cli/linesink.h"
#include "cli/runcommand.h"
#include "cli/scriptdisplay.h"
#include "cli/tallydisplay.h"
#include "cli/targets.h"
#include "cli/terminaldisplay.h"
#include "cli/terminalquestions.h"
#include "commands/paths.h"
#include "commands/rundriver.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/userdata.h"
#include "scan/krvseek.h"

#include <algorithm>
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

// A line on standard error, written as standard output's lines are: a signal never cuts it.
void ErrorLine(const std::string& line) {
    WriteFully(STDERR_FILENO, line + "\n");
}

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
    totals.FilesSearched += seek.Tally.FilesSearched;
    totals.InstancesFound += seek.Tally.InstancesFound;
    totals.FilesFound += seek.Tally.FilesFound;
    totals.InstancesModified += seek.Tally.InstancesModified;
    totals.FilesModified += seek.Tally.FilesModified;
    totals.Unreadable += seek.Tally.UnreadableEntries;
    totals.Stale += seek.Tally.StaleRecords;
}

// After more than one target, the sums of their summary lines: every target given counts, and
// those that could not be searched are named.
std::string TotalLine(ScanCommand command, const RunTotals& totals) {
    std::string targets = FormatShort("Total of %d target(s)", {FmtArg(totals.Targets)});
    if (totals.TargetsNotSearched > 0) {
        targets += FormatShort(", %d not searched", {FmtArg(totals.TargetsNotSearched)});
    }
    if (command == ScanCommand::Undo) {
        return FormatShort("%s: %d File(s) searched %d instance(s) undo in %d File(s)",
                           {targets, FmtArg(totals.FilesSearched), FmtArg(totals.InstancesModified),
                            FmtArg(totals.FilesModified)});
    }
    return FormatShort("%s: %d File(s) Searched %d instance(s) found in %d File(s), %d "
                       "instance(s) modified in %d File(s)",
                       {targets, FmtArg(totals.FilesSearched), FmtArg(totals.InstancesFound),
                        FmtArg(totals.FilesFound), FmtArg(totals.InstancesModified),
                        FmtArg(totals.FilesModified)});
}

// One invocation: its outputs, questions and the runs of its targets.
class Companion {
public:
    explicit Companion(const Invocation& run)
        : run_(run), out_(stdout),
          terminal_(out_, stderr, ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1),
          json_(out_), script_(out_, terminal_, run.Format), results_(terminal_), tally_(Shown()),
          // Questions go to standard error: ask only where someone can both read and answer
          // them, and never on a standard input that carries the list of targets.
          questions_(run.Given,
                     ::isatty(STDERR_FILENO) == 1 && ::isatty(STDIN_FILENO) == 1 &&
                         run.FilesFrom != "-",
                     std::cin, std::cerr, [this] { terminal_.EraseProgress(); }) {}

    int Run(const std::vector<std::string>& targets) {
        RunOptions options = run_.Options;
        if (!options.PlanFile.empty()) {
            totals_.Targets = 1;
            RunTarget(std::string(), options); // the plan names its files
        } else {
            totals_.Targets = static_cast<std::int32_t>(targets.size());
        }
        std::size_t reached = 0;
        for (const std::string& target : targets) {
            if (Interrupts::StopAsked()) {
                break;
            }
            ++reached;
            const std::string problem = TargetProblem(target);
            if (!problem.empty()) {
                ++totals_.TargetsNotSearched;
                Fail(target, target + ": " + problem);
                continue;
            }
            // As find -maxdepth 0: the targets themselves, so a directory holds no file to search
            // (a mask names the files it matches, as a shell's pattern would).
            if (run_.MaxDepth == 0 && NamesDirectory(target)) {
                continue;
            }
            if (!RunTarget(target, options)) {
                break; // an error or a cancel ends the whole invocation
            }
            // The old log holds the records of the targets before: it is never deleted again.
            options.OverwriteLog = false;
        }
        totals_.TargetsNotSearched += static_cast<std::int32_t>(targets.size() - reached);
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
        switch (run_.Format) {
        case OutputFormat::Json:
            return &json_;
        case OutputFormat::Grep:
        case OutputFormat::FilesWithMatches:
            return &script_;
        case OutputFormat::Text:
            break;
        }
        return run_.NoSummary ? static_cast<Display*>(&results_) : &terminal_;
    }

    // False when the run ended by an error or a cancel.
    bool RunTarget(const std::string& target, const RunOptions& options) {
        TKRVSeek seek(&tally_, &questions_);
        seek.Scope.NamedFileAlone = true;
        // find counts the target folder's own files as depth 1, the engine as no level entered.
        seek.Scope.MaxDepth = run_.MaxDepth < 0 ? -1 : std::max(run_.MaxDepth - 1, 0);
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
            ++totals_.TargetsNotSearched;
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
        if (run_.Format == OutputFormat::Json && !run_.Quiet) {
            json_.ReportFailure(target, message);
        }
        const bool named = message.starts_with(target + ": ");
        ErrorLine((named ? "datewise-cli: " : "") + message);
    }

    void Finish(int status) {
        terminal_.EraseProgress();
        if (!run_.Quiet && run_.Format == OutputFormat::Json) {
            json_.ReportSummary(run_.Command, totals_, status);
        } else if (!run_.Quiet && run_.Format == OutputFormat::Text && !run_.NoSummary &&
                   totals_.Targets > 1) {
            out_.WriteLine(TotalLine(run_.Command, totals_));
        }
        // A reader that went away wanted no more: that is no error to tell (head -1).
        if (totals_.Signal == SIGPIPE) {
            return;
        }
        if (totals_.Signal != 0) {
            ErrorLine("datewise-cli: the run was stopped by signal " +
                      std::to_string(totals_.Signal) + " (" + ::strsignal(totals_.Signal) + ")");
        } else if (totals_.Stale > 0) {
            ErrorLine("datewise-cli: " + std::to_string(totals_.Stale) +
                      " plan record(s) not applied: they no longer match their files, or are no "
                      "records; the others were applied");
        } else if (totals_.Unreadable > 0) {
            ErrorLine("datewise-cli: " + std::to_string(totals_.Unreadable) +
                      " file(s) could not be read; the run is incomplete");
        }
        if (out_.Failure() != 0) {
            ErrorLine(std::string("datewise-cli: standard output: ") +
                      std::strerror(out_.Failure()));
        }
    }

    const Invocation& run_;
    LineSink out_;
    TerminalDisplay terminal_;
    JsonDisplay json_;
    ScriptDisplay script_;
    ResultLines results_;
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
    if (dataDir.empty() &&
        (run.Command == ScanCommand::Fix || (run.Command == ScanCommand::Undo && defaultLog))) {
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
