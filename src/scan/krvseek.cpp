#include "scan/krvseek.h"

namespace dw {

void TKRVSeek::ZeroCounters() {
    FilesSearched = 0;
    FilesFound = 0;
    InstancesFound = 0;
    InstancesModified = 0;
    FilesModified = 0;
    UnreadableEntries = 0;
}

} // namespace dw
