#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>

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

} // namespace dw
