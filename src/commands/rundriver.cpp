#include "commands/rundriver.h"

#include "commands/paths.h"
#include "commands/plan.h"
#include "fix/provenancepolicy.h"
#include "commands/undo.h"
#include "log/attrjournal.h"
#include "log/journal.h"
#include "log/logfile.h"
#include "pattern/patternnotes.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/entrylist.h"
#include "scan/krvseek.h"
#include "scan/searchfilter.h"
#include "scan/parallelsearch.h"
#include "scan/walk.h"

#include <exception>
#include <optional>

namespace dw {

namespace {

std::string CopyBatchPath(const RunOptions& options) {
    return JoinPath(options.HomeDir, "COPYFILE.BAT");
}

// Yes deletes the old log, No keeps appending; Cancel (or a box closed otherwise) ends the
// command without a word.
void AskOverwriteLog(const TKRVSeek& seek, const std::string& logFile) {
    const ModalResult answer = seek.CurrentQuestions().MessageBox(
        BoxKind::Warning, {ModalResult::Yes, ModalResult::No, ModalResult::Cancel},
        "If you overwrite log file ,you CAN NOT undo,Go on anyway?");
    if (answer == ModalResult::Yes) {
        // A failed deletion leaves the run appending to the old log. The companion goes with
        // it: its claims speak of the old log's records.
        if (DeleteFile(logFile)) {
            DeleteFile(AttrJournalPath(logFile));
        }
    } else if (answer != ModalResult::No) {
        throw EAbort();
    }
}

void CloseScanOutputs(TKRVSeek& seek, bool fix, const RunOptions& options) {
    seek.Outputs.CloseOutput(LogSlot);
    if (!fix) {
        return;
    }
    if (seek.Outputs.OutputWritten(CopyBatchSlot)) {
        const std::string notice =
            FormatShort("Undirectly modify used,please run \"%s\"", {CopyBatchPath(options)});
        MessageLine(seek, "%s", notice);
        seek.CurrentQuestions().MessageBox(BoxKind::Confirmation, {ModalResult::OK}, notice);
    }
    seek.Outputs.CloseOutput(CopyBatchSlot);
}

} // namespace

std::string CommandFirstLine(ScanCommand command, const std::string& scanPath) {
    switch (command) {
    case ScanCommand::Fix:
        return FormatShort("Search & Fix Y2k In files \"%s\"", {scanPath});
    case ScanCommand::Search:
        return FormatShort("Search Y2K without Fix in files \"%s\"", {scanPath});
    case ScanCommand::WideSearch:
        return FormatShort("Wide Search Y2K in files \"%s\"", {scanPath});
    case ScanCommand::Undo:
        return FormatShort("Undo Orvane DateWise in files \"%s\"", {scanPath});
    }
    return {};
}

void RunCommand(ScanCommand command, TKRVSeek& seek, const RunOptions& options,
                const std::string& scanPath, const ShowResult& showResult) {
    seek.Tally.UnreadableEntries = 0;
    seek.Outputs.Own.Clear(); // those of an earlier command: Undo walks the copies a Fix made
    ClearMessages(seek);
    if (command == ScanCommand::Fix && (!options.PlanFile.empty() || options.PlanRecords)) {
        const std::string name = !options.PlanName.empty() ? options.PlanName : options.PlanFile;
        MessageLine(seek, "%s", PlanFirstLine(name));
        const Plan plan =
            options.PlanRecords ? *options.PlanRecords : ReadPlanFile(options.PlanFile);
        RunPlan(seek, options, plan, name, showResult);
        return;
    }
    MessageLine(seek, "%s", CommandFirstLine(command, scanPath));
    switch (command) {
    case ScanCommand::Fix:
        RunScan(seek, true, options.PatternFile, options, scanPath, showResult);
        break;
    case ScanCommand::Search:
        RunScan(seek, false, options.PatternFile, options, scanPath, showResult);
        break;
    case ScanCommand::WideSearch:
        RunScan(seek, false, options.SearchPatternFile, options, scanPath, showResult);
        break;
    case ScanCommand::Undo:
        UndoFromLog(seek, options, scanPath, showResult);
        break;
    }
}

void RunScan(TKRVSeek& seek, bool fix, const std::string& patternFile, const RunOptions& options,
             const std::string& scanPath, const ShowResult& showResult) {
    GaugeStart(seek, -1);
    seek.Options.AllFiles = !options.OnlyExecFiles;
    // The run's own files are never searched, also where they lie in the tree.
    seek.Outputs.Own.Exclude(options.LogFile);
    seek.Outputs.Own.Exclude(AttrJournalPath(options.LogFile));
    if (fix) {
        seek.Outputs.Own.Exclude(CopyBatchPath(options));
    }
    // One walk lists and counts the files, and the workers search them while it goes on, so the
    // patterns come first; a pattern file that cannot be loaded still fails after the count line.
    // The reference walks again to search.
    std::exception_ptr loadFailure;
    std::optional<ListedSearch> listed;
    seek.Options.ModifyAll = fix;
    seek.Options.AskEach = fix;
    // Every candidate is judged by the code around it, in a search for the evidence it shows, in
    // a Fix for whether it is written.
    seek.Policy = fix::MakeProvenancePolicy();
    if (!options.Reference) {
        try {
            seek.LoadPatterns(patternFile, PatternSourceOf(patternFile));
            listed.emplace(seek, options.Jobs, options.PieceSize);
        } catch (...) {
            loadFailure = std::current_exception();
        }
    }
    const FileCount count =
        options.Reference
            ? CountFiles(seek, scanPath, SearchFilterOf(seek, scanPath))
            : ListFiles(seek, scanPath, [&listed](const std::string& name, const FileInfo& entry) {
                  if (listed) {
                      listed->Add(name, entry);
                  }
              });
    MessageLine(seek, "Count %d file(s),%f MB are scanning", count.Files,
                static_cast<double>(count.Kilobytes) / 1024.0);
    if (loadFailure) {
        std::rethrow_exception(loadFailure);
    }
    if (options.Reference) {
        seek.LoadPatterns(patternFile, PatternSourceOf(patternFile));
    }
    seek.Options.BackupFiles = options.BackupModified;
    seek.Options.OfferUnproven = options.OfferUnproven;
    if (options.OverwriteLog && FileExists(options.LogFile)) {
        AskOverwriteLog(seek, options.LogFile);
    }
    try {
        GaugeStart(seek, count.Kilobytes);
        if (options.LogFile.empty()) {
            seek.Outputs.DiscardOutput(LogSlot);
        } else {
            seek.Outputs.OpenJournal(LogSlot, options.LogFile, seek);
        }
        if (fix) {
            seek.Outputs.OpenOutput(CopyBatchSlot, CopyBatchPath(options));
            // Someone else's file, or a link, in its place is refused as the log's would be; a
            // batch file that merely cannot be opened is told at its first line, as ever.
            if (seek.Outputs.OpenError(CopyBatchSlot) == NotOwnFileError) {
                RaiseUserError("File \"%s\" can not be opened: %s", CopyBatchPath(options),
                               SystemReason(NotOwnFileError));
            }
        }
        if (options.Reference) {
            seek.SearchAll(scanPath);
        } else {
            listed->Run();
        }
    } catch (...) {
        CloseScanOutputs(seek, fix, options);
        throw;
    }
    CloseScanOutputs(seek, fix, options);
    if (showResult) {
        showResult();
    }
}

void UndoFromLog(TKRVSeek& seek, const RunOptions& options, const std::string& scanPath,
                 const ShowResult& showResult) {
    // Held while Undo reads and applies the log: no Fix appends to it meanwhile.
    const File lock = LockJournalForReading(options.LogFile);
    LoadFindRecs(seek, seek.Logged, options.LogFile);
    CompanionClaims claims =
        LoadInterruptedFiles(seek, options.LogFile, lock.IsOpen() ? lock.Size() : 0,
                             IndexFindRecs(seek.Logged.FindRecList));
    seek.Logged.InterruptedFiles = std::move(claims.Files);
    // Undo's own changes of modes and times go into the companion first, as Fix's do.
    seek.Outputs.Attributes.TryOpen(options.LogFile, seek.Outputs.Own, lock);
    try {
        UndoAll(scanPath, seek);
    } catch (...) {
        seek.Outputs.Attributes.Close();
        throw;
    }
    seek.Outputs.Attributes.Close();
    seek.Tally.UnreadableEntries += claims.Refused; // a companion the log does not bear out
    if (showResult) {
        showResult();
    }
}

} // namespace dw
