#include "scan/entrylist.h"

#include "scan/krvseek.h"

namespace dw {

FileCount ListFiles(TKRVSeek& seek, const std::string& path, const ListedVisit& add) {
    seek.CountedFiles = 0;
    FileCount count;
    count.Kilobytes = Walk(
        seek, path,
        [&seek, &add](const std::string& fullName, const FileInfo& entry) {
            add(fullName, entry);
            return CountVisit(seek, entry);
        },
        ExecFilterOf(seek));
    count.Files = seek.CountedFiles;
    return count;
}

} // namespace dw
