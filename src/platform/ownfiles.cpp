#include "platform/ownfiles.h"

#include <algorithm>
#include <vector>

namespace dw {

namespace {

std::vector<FileIdentity>& Exclusions() {
    static std::vector<FileIdentity> identities;
    return identities;
}

} // namespace

void ExcludeFromWalk(const FileIdentity& identity) {
    if (!IsExcludedFromWalk(identity)) {
        Exclusions().push_back(identity);
    }
}

void ExcludeFromWalk(const std::string& path) {
    if (const auto info = ReadFileInfo(path); info && info->Identity.Inode != 0) {
        ExcludeFromWalk(info->Identity);
    }
}

bool IsExcludedFromWalk(const FileIdentity& identity) {
    const auto& all = Exclusions();
    return std::find(all.begin(), all.end(), identity) != all.end();
}

void ClearWalkExclusions() {
    Exclusions().clear();
}

} // namespace dw
