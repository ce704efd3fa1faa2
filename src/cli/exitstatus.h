#pragma once

// What the companion's runs came to, over all targets, and the exit status that tells it.

#include "commands/rundriver.h"

#include <cstdint>

namespace dw::cli {

struct RunTotals {
    std::int32_t Targets = 0;            // targets given, also those that could not be searched
    std::int32_t TargetsNotSearched = 0; // missing, failed, or not reached after a cancel
    std::int64_t FilesSearched = 0;
    std::int64_t InstancesFound = 0;
    std::int64_t FilesFound = 0;
    std::int64_t InstancesModified = 0;
    std::int64_t FilesModified = 0;
    std::int64_t Unreadable = 0;  // files that could not be read or had to be skipped
    std::int64_t Restored = 0;    // undo
    std::int64_t NotRestored = 0; // undo
    bool Failed = false;          // an error, a cancel or a missing target
    int Signal = 0;               // what stopped the run; 0: nothing
};

// 128 + the signal; 2 failed or incomplete; 1 found, left unchanged or not restored; else 0.
int ExitStatus(ScanCommand command, const RunTotals& totals);

} // namespace dw::cli
