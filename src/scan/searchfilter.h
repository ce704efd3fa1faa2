#pragma once

// The filter of a search walk that says what it leaves out: the file-type filter of seek, with a
// line for each file it skips for its size, and for a file named as the target that is not of a
// searched type. The counting walk stays silent: one walk of a run tells.

#include "scan/walk.h"

#include <string>

namespace dw {

class TKRVSeek;

// path: the run's target, as the walk is given it.
WalkAccept SearchFilterOf(TKRVSeek& seek, const std::string& path);

} // namespace dw
