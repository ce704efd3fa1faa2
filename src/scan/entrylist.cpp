/*
 * Walks a tree once, handing each visited file to the caller's callback before counting it.
 */
#include "scan/entrylist.h"

#include "scan/krvseek.h"
#include "scan/searchfilter.h"

namespace dw {

FileCount ListFiles(TKRVSeek& seek, const std::string& path, const ListedVisit& add) {
    // ZeroCounters leaves this counter alone, and the file total below is read from it.
    seek.Tally.CountedFiles = 0;
    FileCount count;
    count.Kilobytes = Walk(
        seek, path,
        [&seek, &add](const std::string& fullName, const FileInfo& entry) {
            add(fullName, entry);
            return CountVisit(seek, entry);
        },
        SearchFilterOf(seek, path));
    count.Files = seek.Tally.CountedFiles;
    return count;
}

} // namespace dw
