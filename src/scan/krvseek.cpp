#include "scan/krvseek.h"

namespace dw {

bool StopRequested = false;
bool AllFiles = false;
TKRVSeek* CurrentSeek = nullptr;
std::int32_t CountedFiles = 0;
std::int32_t EntriesSkipped = 0;

void TKRVSeek::Stop() {
    StopRequested = true;
}

void TKRVSeek::ZeroCounters() {
    FilesSearched = 0;
    FilesFound = 0;
    InstancesFound = 0;
    InstancesModified = 0;
    FilesModified = 0;
}

} // namespace dw
