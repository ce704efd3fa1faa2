#pragma once

#include "platform/files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dw {

// One record read back from the log.
struct TFindRec {
    bool IsModified = false;
    std::int64_t Position = 0; // after reading: offset of the first byte Undo restores
    std::string FoundBytes;    // the bytes before the change
    std::string ReplBytes;     // the bytes after the change
};

// A file whose Fix began and did not end (the run was killed): the mode and time it had before.
struct InterruptedFile {
    std::uint32_t HostMode = 0;
    FileTime Time;
};

// What a log says was changed, as Undo reads it: the records in log order, each with the key of
// its file (FindRecKey), and the files whose Fix never ended.
struct LoggedChanges {
    std::vector<std::pair<std::string, std::unique_ptr<TFindRec>>> FindRecList;
    std::map<std::string, InterruptedFile> InterruptedFiles; // by FindRecKey
};

} // namespace dw
