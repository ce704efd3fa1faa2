/*
 * Runs one command from start to end: RunCommand resets what an earlier command left, then hands
 * over to RunScan or, for Undo, to UndoFromLog. A scan counts the files, loads the patterns, opens
 * the outputs, lets the seek object search the tree and closes the outputs again, also when the
 * search throws. Undo opens no output; it loads the log's records into the seek object and works
 * from those. AllFiles and EntriesSkipped are shared by the whole program, so two commands must
 * not overlap.
 */
#include "app/rundriver.h"

#include "app/output.h"
#include "app/paths.h"
#include "app/questions.h"
#include "log/attrjournal.h"
#include "log/journal.h"
#include "log/logfile.h"
#include "log/outputslots.h"
#include "log/undo.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/ownfiles.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

namespace dw {

namespace {

std::string CopyBatchPath(const RunOptions& options) {
    return JoinPath(options.HomeDir, "COPYFILE.BAT");
}

// Yes deletes the old log, No keeps appending; Cancel (or a box closed otherwise) ends the
// command without a word.
void AskOverwriteLog(const std::string& logFile) {
    const ModalResult answer = CurrentQuestions().MessageBox(
        BoxKind::Warning, {ModalResult::Yes, ModalResult::No, ModalResult::Cancel},
        "If you overwrite log file ,you CAN NOT undo,Go on anyway?");
    if (answer == ModalResult::Yes) {
        DeleteFile(logFile); // a failed deletion leaves the run appending to the old log
    } else if (answer != ModalResult::No) {
        // Thrown before RunScan opens its outputs, so nothing has to be closed and the old log is
        // still whole.
        throw EAbort();
    }
}

// Ends a scan on both its paths, normal and failed. The log is closed first, so it does not stay
// open while the notice waits for the user; without fix the batch slot was never opened.
void CloseScanOutputs(bool fix, const RunOptions& options) {
    CloseOutput(LogSlot);
    if (!fix) {
        return;
    }
    // The slot is asked before it is closed; the notice goes to the message area and to a box.
    if (OutputWritten(CopyBatchSlot)) {
        const std::string notice =
            FormatShort("Undirectly modify used,please run \"%s\"", {CopyBatchPath(options)});
        MessageLine("%s", notice);
        CurrentQuestions().MessageBox(BoxKind::Confirmation, {ModalResult::OK}, notice);
    }
    CloseOutput(CopyBatchSlot);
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
    // Reached only with a value that is none of the enumerators.
    return {};
}

void RunCommand(ScanCommand command, TKRVSeek& seek, const RunOptions& options,
                const std::string& scanPath, const ShowResult& showResult) {
    EntriesSkipped = 0;
    ClearWalkExclusions(); // those of an earlier command: Undo walks the copies a Fix made
    ClearMessages();
    MessageLine("%s", CommandFirstLine(command, scanPath));
    // Only Fix passes true for fix. WideSearch runs just like Search but with the other pattern
    // file.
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
    // The amount of work is unknown until the files are counted, so the gauge starts with -1 here
    // and again with the counted kilobytes before the search.
    GaugeStart(-1);
    // This setting and the exclusions are in place before CountFiles, so they hold for the count
    // as well as for the search.
    AllFiles = !options.OnlyExecFiles;
    // The run's own files are never searched, also where they lie in the tree.
    ExcludeFromWalk(options.LogFile);
    ExcludeFromWalk(AttrJournalPath(options.LogFile));
    if (fix) {
        ExcludeFromWalk(CopyBatchPath(options));
    }
    const FileCount count = CountFiles(scanPath);
    // The count is in kilobytes: 1536 are reported as 1.5 MB.
    MessageLine("Count %d file(s),%f MB are scanning", count.Files,
                static_cast<double>(count.Kilobytes) / 1024.0);
    seek.LoadPatterns(patternFile);
    seek.ModifyAll = fix;
    seek.AskEach = fix;
    seek.BackupFiles = options.BackupModified;
    // Asked only after the patterns are loaded: a pattern file that makes LoadPatterns throw
    // leaves the old log in place.
    if (options.OverwriteLog && FileExists(options.LogFile)) {
        AskOverwriteLog(options.LogFile);
    }
    try {
        GaugeStart(count.Kilobytes);
        OpenOutput(LogSlot, options.LogFile, OutputKind::Journal);
        if (fix) {
            OpenOutput(CopyBatchSlot, CopyBatchPath(options));
        }
        seek.SearchAll(scanPath);
    } catch (...) {
        // Without this an exception would leave the outputs open for the next command. The result
        // is not shown then, as the exception goes on to the caller.
        CloseScanOutputs(fix, options);
        throw;
    }
    CloseScanOutputs(fix, options);
    if (showResult) {
        showResult();
    }
}

void UndoFromLog(TKRVSeek& seek, const RunOptions& options, const std::string& scanPath,
                 const ShowResult& showResult) {
    // Held while Undo reads and applies the log: no Fix appends to it meanwhile.
    const File lock = LockJournalForReading(options.LogFile);
    LoadFindRecs(seek, options.LogFile);
    seek.InterruptedFiles = LoadInterruptedFiles(options.LogFile);
    // Needs both loads above: the records and the interrupted files reach it through seek.
    UndoAll(scanPath, seek);
    if (showResult) {
        showResult();
    }
}

} // namespace dw
