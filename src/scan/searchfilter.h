#pragma once

// The filter of a search walk that says what it leaves out: the file-type filter of seek, with a
// line for each file it skips for its size, and for a file named as the target that is not of a
// searched type. One walk of a run tells: the one that counts, before the count line.

#include "scan/walk.h"

#include <string>

namespace dw {

class TKRVSeek;

// path: the run's target, as the walk is given it.
WalkAccept SearchFilterOf(TKRVSeek& seek, const std::string& path);

} // namespace dw
