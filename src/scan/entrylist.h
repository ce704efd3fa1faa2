#pragma once

// The tree walked once: the files a search will visit, in the walk's order, counted on the way.
// The count line comes before the search, so the search works through what this walk found
// instead of walking the tree a second time.

#include "platform/files.h"
#include "scan/walk.h"

#include <functional>
#include <string>

namespace dw {

class TKRVSeek;

struct ListedFile {
    std::string FullName;
    FileInfo Entry;
};

using ListedVisit = std::function<void(const std::string& fullName, const FileInfo& entry)>;

// Walks path once, as CountFiles does (status lines, stop request, seek.Tally.CountedFiles), and
// hands each file seek's filter accepts to add, in the walk's order.
FileCount ListFiles(TKRVSeek& seek, const std::string& path, const ListedVisit& add);

} // namespace dw
