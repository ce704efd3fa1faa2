#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>

namespace dw {

// One record read back from the log.
struct TFindRec {
    bool IsModified = false;
    std::int64_t Position = 0; // after reading: offset of the first byte Undo restores
    // The number of the find line: the instance's first byte as the Fix run named it (in logs of
    // earlier versions the start of a context up to 32 bytes before it). Undo's lines name it.
    std::int64_t FindPosition = 0;
    std::string FoundBytes; // the bytes before the change
    std::string ReplBytes;  // the bytes after the change
};

// A file whose Fix began and did not end (the run was killed): the mode and time it had before.
struct InterruptedFile {
    std::uint32_t HostMode = 0;
    FileTime Time;
};

} // namespace dw
