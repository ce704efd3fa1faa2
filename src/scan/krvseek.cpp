#include "scan/krvseek.h"

namespace dw {

void TKRVSeek::ZeroCounters() {
    FilesSearched = 0;
    FilesFound = 0;
    InstancesFound = 0;
    InstancesModified = 0;
    FilesModified = 0;
    // UnreadableEntries belongs to the whole command: its listing walk reports before the search
    // zeroes these, and RunCommand starts it afresh.
}

} // namespace dw
