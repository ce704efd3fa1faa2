#pragma once

// The log as a write-ahead journal. A run holds the log locked, so that two runs never write into
// one log at once; each record goes in whole with one appending write and is on the disk before
// the bytes it describes change in the file; a record cut off at the end (a killed run, a full
// disk) is cut back before the next run appends, so that it never swallows the next record.
//
// The order of one change, which is what makes every written change undoable:
//   1. the companion "<log>.Attrib" gets "Prepare <mode> <time> <path>" (attrjournal.h), synced,
//      before the file is made writable or touched at all;
//   2. the log gets the instance's record ("Find In ... Repl With ..."), synced;
//   3. the bytes are written into the file (or its temporary copy);
//   4. the file gets its mode and time back, and the companion gets "Done <path>".
// A run killed after 1 leaves the file with its old bytes and, at worst, a changed mode: Undo puts
// the mode and time of the Prepare line back. Killed after 2, the record names bytes that may or
// may not be in the file: Undo compares and writes the old bytes only where the new ones stand.
// A record cut off at the end was never acted on: its bytes were not written yet.
//
// What Undo trusts: a record's old and new bytes and its offset, and only where the file holds the
// new bytes now; the companion only for files whose Fix began and did not end.

#include "platform/files.h"

#include <string>
#include <string_view>

namespace dw {

class RunContext;

// The log opened for a scan run: appending, locked for the run, ending on a record boundary (a
// record cut back is told in run's message area). Raises the user error when another run holds
// it or it cannot be opened.
File OpenJournal(const RunContext& run, const std::string& path);

// The log locked against writers while Undo reads it. Raises as OpenJournal; a log that does not
// exist gives a closed File (the reader reports it).
File LockJournalForReading(const std::string& path);

// Appends one record (its lines with their CR LF) and waits until it is on the disk. A short
// write is taken back; false then, nothing of the record stays in the log.
bool AppendRecord(File& log, std::string_view record);

// The user error of a log, its companion or COPYFILE.BAT that cannot be written: the message
// the program always gave ("Log File  Write Error", "File  Write Error"), then the file and the
// system's reason, so that a full disk is told as such.
[[noreturn]] void RaiseLogWriteError(const std::string& path, int error);
[[noreturn]] void RaiseOutputWriteError(const std::string& path, int error);

// The length of text up to the end of its last complete record: the end of its last empty line,
// or 0 when it has none.
std::size_t CompleteRecordsLength(std::string_view text);

} // namespace dw
