#pragma once

// The GUI-free heart of the scan commands, shared by the main window and the companion: what a
// command does between creating its scan run and releasing it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dw {

class TKRVSeek;
struct Plan;

struct RunOptions {
    std::string HomeDir; // where COPYFILE.BAT goes
    std::string PatternFile;
    std::string SearchPatternFile;
    std::string LogFile; // empty: Fix, Search and Wide Search keep no log
    bool OnlyExecFiles = true;
    bool BackupModified = true;
    bool OverwriteLog = false;
    int Jobs = 0;               // search threads; 0: the available cores, 1: no thread of its own
    bool Reference = false;     // the plain window loop over a second walk, to check the fast path
    std::int64_t PieceSize = 4 * 1024 * 1024; // large files are searched in pieces of this size
    bool OfferUnproven = false; // Fix also asks about candidates the code does not prove
    // Fix applies exactly these instances instead of searching: a plan file, or (the desktop
    // program's marked rows) the records themselves. PlanName names it in the first line.
    std::string PlanFile;
    std::shared_ptr<const Plan> PlanRecords;
    std::string PlanName;
};

enum class ScanCommand { Fix, Search, WideSearch, Undo };

// "Search & Fix Y2k In files "%s"" and its siblings, for scanPath.
std::string CommandFirstLine(ScanCommand command, const std::string& scanPath);

using ShowResult = std::function<void()>;

// Clears the message area, writes the command's first line and does its work on seek (a fresh
// scan run, with its display and questions set). showResult is called where the result window
// opens. Errors and the silent abort leave as exceptions, after the output files are closed.
// Afterwards seek.StopRequested() and seek.Tally.UnreadableEntries tell whether the run is complete.
void RunCommand(ScanCommand command, TKRVSeek& seek, const RunOptions& options,
                const std::string& scanPath, const ShowResult& showResult);

void RunScan(TKRVSeek& seek, bool fix, const std::string& patternFile, const RunOptions& options,
             const std::string& scanPath, const ShowResult& showResult);

void UndoFromLog(TKRVSeek& seek, const RunOptions& options, const std::string& scanPath,
                 const ShowResult& showResult);

} // namespace dw
