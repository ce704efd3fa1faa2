#include "platform/ownfiles.h"

#include <algorithm>

namespace dw {

void OwnFiles::Exclude(const FileIdentity& identity) {
    if (!IsExcluded(identity)) {
        identities_.push_back(identity);
    }
}

void OwnFiles::Exclude(const std::string& path) {
    if (const auto info = ReadFileInfo(path); info && info->Identity.Inode != 0) {
        Exclude(info->Identity);
    }
}

bool OwnFiles::IsExcluded(const FileIdentity& identity) const {
    return std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
}

} // namespace dw
