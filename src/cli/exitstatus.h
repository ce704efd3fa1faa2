#pragma once

// The companion's exit statuses, in one place.

#include "scan/krvseek.h"

namespace dw::cli {

inline constexpr int ExitComplete = 0;   // the command did all of its work
inline constexpr int ExitFailed = 1;     // an error or a cancel ended it
inline constexpr int ExitUsage = 2;      // the command line was not understood
inline constexpr int ExitIncomplete = 2; // it ran to its end but left files or copies out

// The status of a command that ran to its end.
inline int StatusOfFinishedRun(const TKRVSeek& seek) {
    return seek.UnreadableEntries > 0 ? ExitIncomplete : ExitComplete;
}

} // namespace dw::cli
