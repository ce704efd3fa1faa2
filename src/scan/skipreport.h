#pragma once

// Nothing is skipped in silence: a file or directory that a run could not read or change, and a
// copy that failed, get a message-area line with the reason, and the run counts them, so that the
// companion's exit status can say the run was incomplete.

#include "run/output.h"
#include "scan/krvseek.h"

namespace dw {

template <class... Args>
void ReportSkipped(TKRVSeek& seek, std::string_view format, const Args&... args) {
    MessageLine(seek, format, args...);
    ++seek.Tally.UnreadableEntries;
}

} // namespace dw
