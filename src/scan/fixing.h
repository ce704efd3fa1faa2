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
    FileInfo Entry;
    std::vector<std::string> ReadOnlyCleared; // paths whose read-only attribute was removed
    std::string NotWritableReason;            // why the last PrepareWrite gave false
};

// A file of the searched tree, opened only as the walk found it: never through a link that was
// put in its place since, which could lead the search and its writes out of the tree.
File OpenInTree(const std::string& path, File::Mode mode);

// True when state.Handle is open for reading and writing (and, with backups on, backed up).
bool PrepareWrite(TKRVSeek& seek, SearchState& state);

// Copies the open source to destName, stamped with the entry's time, owner and attributes. False
// when the copy was not made (nothing is left at destName then). Cancel in the failure box raises.
bool CopyFileTo(const RunContext& run, File& source, const std::string& sourceName,
                const FileInfo& entry, const std::string& destName);

// The path as it goes into a COPY line: in double quotes when it holds a blank.
std::string BatchQuoted(const std::string& path);

} // namespace dw
