#pragma once

// The visit of the search walk and the summary lines that end every search.

#include "platform/files.h"

#include <cstdint>
#include <string>

namespace dw {

class TKRVSeek;

// SearchFile of seek for one accepted file: the instances found in it.
std::int64_t SearchVisit(TKRVSeek& seek, const std::string& fullName, const FileInfo& entry);

// The two summary lines of a search, from the counters of seek.
void WriteSearchSummary(const TKRVSeek& seek);

} // namespace dw
