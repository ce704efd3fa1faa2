#pragma once

// Getting a file ready for its first replacement: read-only and in-use files, the deferred copy,
// backups. The search of one file hands its state in and gets it back changed.

#include "platform/files.h"

#include <string>
#include <string_view>
#include <vector>

namespace dw {

class RunContext;
class TKRVSeek;

// Extension markers of the program's own copies; the filter never searches them.
inline constexpr std::string_view BackupMarker = "._2";    // before the first modification
inline constexpr std::string_view TemporaryMarker = ".~2"; // patched in place of a file in use

// What the search of one file keeps while it runs.
struct SearchState {
    std::string FileName; // the temporary copy's name after the deferred route
    File Handle;
    bool Writable = false;
    FileInfo Entry; // as the file was when its search began, its identity included
    std::vector<std::string> ReadOnlyCleared; // paths whose read-only attribute was removed
    std::string NotWritableReason;            // why the last PrepareWrite gave false
    bool Ended = false;                       // the file was replaced: its work is over
    bool Journaled = false;                   // its mode and time are in the log's companion
    // Held from the first PrepareWrite to the end of the file's work: a second run, with another
    // log, that would change the file meanwhile finds it locked and leaves it alone. Its
    // descriptor also gives the file its mode back without a further open.
    File Lock;
    std::string LockedName;   // the file's name that Lock holds
    bool LockRefused = false; // another run holds the file
    int LastError = 0;        // why the read-only attribute could not be cleared
};

// A file of the searched tree, opened through the directory the walk found it in (entry.Dir):
// never through a link that was put in its place or in the place of a directory above it, which
// could lead the search and its writes out of the tree.
File OpenInTree(const FileInfo& entry, const std::string& path, File::Mode mode);

// True when state.Handle is open for reading and writing (and, with backups on, backed up).
bool PrepareWrite(TKRVSeek& seek, SearchState& state);

// Gives path (the file or a copy whose read-only attribute was cleared) the entry's mode back:
// the file itself through its lock's descriptor. False with the system's reason in error.
bool RestoreModeOf(SearchState& state, const std::string& path, int& error);

// Copies the open source to destName, stamped with the entry's time, owner and attributes. The
// copy is written under destName + "~" and takes its name only when complete, so a run killed
// half way never leaves a cut-off copy under a real copy's name. False, with a message line, when
// the copy was not made (nothing is left at destName then). Cancel in the failure box raises.
bool CopyFileTo(TKRVSeek& seek, File& source, const std::string& sourceName, const FileInfo& entry,
                const std::string& destName);

// The name an unfinished copy has while it is written.
std::string UnfinishedCopyName(const std::string& destName);

// The path as it goes into a COPY line: in double quotes when it holds a blank.
std::string BatchQuoted(const std::string& path);

} // namespace dw
