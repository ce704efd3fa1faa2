#include "scan/summary.h"

#include "run/output.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

namespace dw {

std::int64_t SearchVisit(TKRVSeek& seek, const std::string& fullName, const FileInfo& entry) {
    return seek.SearchFile(fullName, entry);
}

void WriteSearchSummary(const TKRVSeek& seek) {
    MessageLine(seek, "%d File(s) Searched %d instance(s) found in %d File(s)",
                seek.Tally.FilesSearched.load(), seek.Tally.InstancesFound, seek.Tally.FilesFound);
    MessageLine(seek, "               %d instance(s) modified in %d File(s)",
                seek.Tally.InstancesModified, seek.Tally.FilesModified);
}

int TKRVSeek::SearchAll(const std::string& path) {
    Tally.ZeroCounters();
    std::int64_t total = 0;
    try {
        total = Walk(
            *this, path,
            [this](const std::string& fullName, const FileInfo& entry) {
                return SearchVisit(*this, fullName, entry);
            },
            // What the filter leaves out was told by the walk that counted.
            ExecFilterOf(*this));
    } catch (...) {
        // Stop, a cancel or a write error: the lines come first, then the error goes on.
        WriteSearchSummary(*this);
        throw;
    }
    WriteSearchSummary(*this);
    return static_cast<int>(total);
}

} // namespace dw
