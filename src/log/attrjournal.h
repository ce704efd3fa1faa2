#pragma once

// The log's companion, "<log>.Attrib": what a Fix is about to do to a file's mode and time stamp.
// Before the first change to a file a line records the mode and time the file had, which file it
// was (device and inode) and how long the log was then; when the file has them back, a second
// line says so. A Fix killed in between leaves the first line alone, and Undo puts that mode and
// time back. The log itself keeps the format that older runs wrote.
//
//   Began <mode, octal> <seconds>.<nanoseconds, 9 digits> <device> <inode> <log size> <path>
//   Done <path>
//
// Older runs wrote "Prepare <mode> <seconds>.<nanoseconds> <path>" in place of "Began"; Undo
// still reads it. Every line ends with CR LF; the path runs to the end of the line (it never holds
// a control character: such files are never changed).
//
// The companion is a claim, not an order: Undo takes a line in full only for a file that a
// complete record of the log, written after the line by the same run, changed; only for the file
// it names (its device and inode); and never gives set-user-ID, set-group-ID or sticky bits that
// the file had not when the run began (an old line, without the file's identity, gives none that
// the file has not now). A line that no record bears out was cut short by a kill before the run's
// first record of the file: of it, Undo only takes back the owner's write permission that Fix
// gives, and only from the file it names. A companion larger than its log could have made it is
// not read at all.

#include "log/findrec.h"
#include "platform/files.h"
#include "platform/ownfiles.h"

#include <map>
#include <string>

namespace dw {

class RunContext;

std::string AttrJournalPath(const std::string& logPath);

class AttrJournal {
public:
    // Opened and closed with the log, while the run holds the log's lock. Raises when it cannot
    // be opened; the companion's identity goes into own, so the walk leaves it out. log: the open
    // log, whose size each line records.
    void Open(const std::string& logPath, OwnFiles& own, const File& log);
    // For Undo, which journals its own changes of modes and times the same way: a companion that
    // cannot be opened for appending (a log in a folder the user may only read) leaves Undo
    // without one, as older runs were. False then.
    bool TryOpen(const std::string& logPath, OwnFiles& own, const File& log);
    void Close() {
        file_.Close();
        log_ = nullptr;
    }

    // Each is on the disk when it returns; raises the log's write error when it cannot be
    // written. Nothing happens while no companion is open.
    // logOffset: where the records the line speaks for begin; by default the log's end now (a
    // Fix's records of the file follow), 0 for an Undo (the records it undoes).
    void FileState(const std::string& path, const FileInfo& entry, std::int64_t logOffset = -1);
    void FileDone(const std::string& path);

private:
    // alone: the run holds the log's lock alone (a Fix), not shared with other Undos.
    void OpenBeside(const std::string& logPath, OwnFiles& own, const File& log, bool alone);
    void Append(const std::string& line);

    File file_;
    std::string path_;
    const File* log_ = nullptr;
};

// The claims of a companion that Undo may act on, and how many it would not take.
struct CompanionClaims {
    std::map<std::string, InterruptedFile> Files; // by the key Undo looks them up with
    int Refused = 0;
};

// The files whose Fix began and never ended, as far as the log's records bear them out (records:
// the log's complete changed records by file). Refused lines are told in run's message area.
// Raises the user error when the companion is no file of the user's own, or larger than the log
// (logSize bytes) could have made it.
CompanionClaims LoadInterruptedFiles(const RunContext& run, const std::string& logPath,
                                     std::int64_t logSize, const FindRecIndex& records);

} // namespace dw
