#include "scan/entrylist.h"

#include "scan/krvseek.h"
#include "scan/searchfilter.h"

namespace dw {

EntryList ListFiles(TKRVSeek& seek, const std::string& path) {
    seek.Tally.CountedFiles = 0;
    EntryList list;
    list.Count.Kilobytes = Walk(
        seek, path,
        [&seek, &list](const std::string& fullName, const FileInfo& entry) {
            list.Files.push_back({fullName, entry});
            return CountVisit(seek, entry);
        },
        SearchFilterOf(seek, path));
    list.Count.Files = seek.Tally.CountedFiles;
    return list;
}

} // namespace dw
