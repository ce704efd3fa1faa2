#pragma once

#include "platform/files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dw {

// One record read back from the log.
struct TFindRec {
    bool IsModified = false;
    std::int64_t Position = 0; // after reading: offset of the first byte Undo restores
    // The number of the find line: the instance's first byte as the Fix run named it (in logs of
    // earlier versions the start of a context up to 32 bytes before it). Undo's lines name it.
    std::int64_t FindPosition = 0;
    std::string FoundBytes;     // the bytes before the change
    std::string ReplBytes;      // the bytes after the change
    std::int64_t LogOffset = 0; // where the record begins in the log
};

// A file whose Fix began and did not end (the run was killed): the mode and time it had before.
struct InterruptedFile {
    std::uint32_t HostMode = 0;
    FileTime Time;
    FileIdentity Identity;      // of the file the Fix began on; 0: an older run did not say
    std::int64_t LogOffset = 0; // the log's size then: the run's records of the file come after
    // No complete record of the run bears the claim out: the run was killed before its first
    // record of the file, so at most the owner's write permission that Fix gives was changed.
    bool WritePermissionOnly = false;
};

using FindRecEntries = std::vector<std::pair<std::string, std::unique_ptr<TFindRec>>>;

// The records of each file, in the log's order, by the key they are kept under: Undo looks a
// file's records up in time proportional to their number, not to the log's.
using FindRecIndex = std::unordered_map<std::string, std::vector<const TFindRec*>>;

inline FindRecIndex IndexFindRecs(const FindRecEntries& records) {
    FindRecIndex index;
    for (const auto& [key, rec] : records) {
        index[key].push_back(rec.get());
    }
    return index;
}

// What a log says was changed, as Undo reads it: the records in log order, each with the key of
// its file (FindRecKey), and the files whose Fix never ended, as far as the log bears them out
// (log/attrjournal.h).
struct LoggedChanges {
    FindRecEntries FindRecList;
    std::map<std::string, InterruptedFile> InterruptedFiles; // by FindRecKey
};

} // namespace dw
