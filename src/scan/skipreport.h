#pragma once

// Nothing is skipped in silence: a file or directory that a run could not read or change, and a
// copy that failed, get a message-area line with the reason, and the run counts them, so that the
// companion's exit status can say the run was incomplete. A file the filter leaves out for what it
// is (too short, or not of a searched type where it was named) gets its line too, uncounted: the
// run is complete without it.

#include "run/output.h"
#include "scan/krvseek.h"

namespace dw {

template <class... Args>
void ReportSkipped(TKRVSeek& seek, std::string_view format, const Args&... args) {
    SkipLine(seek, FormatShort(format, {FmtArg(args)...}));
    ++seek.Tally.UnreadableEntries;
}

template <class... Args>
void ReportNotSearched(TKRVSeek& seek, std::string_view format, const Args&... args) {
    SkipLine(seek, FormatShort(format, {FmtArg(args)...}));
}

} // namespace dw
