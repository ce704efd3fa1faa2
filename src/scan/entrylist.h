#pragma once

// The tree walked once: the files a search will visit, in the walk's order, counted on the way.
// The count line comes before the search, so the search works through this list instead of
// walking the tree a second time.

#include "platform/files.h"
#include "scan/walk.h"

#include <string>
#include <vector>

namespace dw {

class TKRVSeek;

struct ListedFile {
    std::string FullName;
    FileInfo Entry;
};

struct EntryList {
    std::vector<ListedFile> Files; // what seek's filter accepted, in the walk's order
    FileCount Count;
};

// Walks path once, as CountFiles does (status lines, stop request, seek.Tally.CountedFiles).
EntryList ListFiles(TKRVSeek& seek, const std::string& path);

} // namespace dw
