#pragma once

// What a command has counted so far: the figures of its summary lines and of the window's
// progress, which the window reads from its own thread while the run goes on.

#include <atomic>
#include <cstdint>

namespace dw {

struct RunTally {
    std::atomic<std::int32_t> FilesSearched{0}; // read by a window's figures during the run
    std::int32_t FilesFound = 0;
    std::int32_t InstancesFound = 0;
    std::int32_t InstancesModified = 0;
    std::int32_t FilesModified = 0;
    // Files that could not be opened or read, or that Undo had to skip: the run is incomplete.
    std::int32_t UnreadableEntries = 0;
    std::atomic<std::int32_t> CountedFiles{0}; // read by a window's figures while it counts

    // Before a search or an Undo walk. UnreadableEntries belongs to the whole command: its
    // listing walk reports before the search zeroes these, and RunCommand starts it afresh.
    void ZeroCounters() {
        FilesSearched = 0;
        FilesFound = 0;
        InstancesFound = 0;
        InstancesModified = 0;
        FilesModified = 0;
    }
};

} // namespace dw
