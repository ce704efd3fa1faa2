#pragma once

// The file systems that the kernel makes up (processes, devices, its own state and the run-time
// folders) rather than files that users keep: a walk never enters them. Reading them can hang on
// a device, run for ever on a file without end, or touch another user's processes.

#include "platform/files.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dw {

class DirHandle;

class PseudoFileSystems {
public:
    // The mount table as it is now, and the folders /proc, /sys, /dev and /run.
    PseudoFileSystems();

    // Whether dir is one of those folders or lies on a pseudo file system. parentDevice: the
    // device of the folder it was reached from; a folder on the same device as its parent is
    // only compared with the four, at no cost of a system call.
    bool Holds(const DirHandle& dir, std::uint64_t parentDevice) const;
    bool Holds(const DirHandle& dir) const;
    // Whether the folder path (ending with the separator) is one of the four or below one.
    static bool NamesRunTimeFolder(std::string_view path);

private:
    std::vector<FileIdentity> roots_;
    std::vector<std::uint64_t> devices_; // of the mounts of a pseudo type
};

} // namespace dw
