#pragma once

// The log's companion, "<log>.Attrib": what a Fix is about to do to a file's mode and time stamp.
// Before the first change to a file a line records the mode and time the file had; when the file
// has them back, a second line says so. A Fix killed in between leaves the first line alone, and
// Undo puts that mode and time back. The log itself keeps the format that older runs wrote.
//
//   Prepare <mode, octal> <seconds>.<nanoseconds, 9 digits> <path>
//   Done <path>
//
// Every line ends with CR LF; the path runs to the end of the line (it never holds a control
// character: such files are never changed).

#include "log/findrec.h"
#include "platform/files.h"
#include "platform/ownfiles.h"

#include <map>
#include <string>

namespace dw {

std::string AttrJournalPath(const std::string& logPath);

class AttrJournal {
public:
    // Opened and closed with the log, while the run holds the log's lock. Raises when it cannot
    // be opened; the companion's identity goes into own, so the walk leaves it out.
    void Open(const std::string& logPath, OwnFiles& own);
    void Close() { file_.Close(); }

    // Each is on the disk when it returns; raises the log's write error when it cannot be
    // written. Nothing happens while no companion is open.
    void FileState(const std::string& path, const FileInfo& entry);
    void FileDone(const std::string& path);

private:
    void Append(const std::string& line);

    File file_;
};

// The files whose Fix began and never ended, by the key Undo looks them up with.
std::map<std::string, InterruptedFile> LoadInterruptedFiles(const std::string& logPath);

} // namespace dw
