#pragma once

// The files a run writes itself (the log and its companion, COPYFILE.BAT, backups and temporary
// copies), known by identity so that the walk leaves them out whatever they are called and
// wherever they lie: a run that searched its own log would read what it appends, without end.

#include "platform/files.h"

#include <string>
#include <vector>

namespace dw {

class OwnFiles {
public:
    void Exclude(const FileIdentity& identity);
    void Exclude(const std::string& path); // the file there now, if there is one
    bool IsExcluded(const FileIdentity& identity) const;
    void Clear() { identities_.clear(); }

private:
    std::vector<FileIdentity> identities_;
};

} // namespace dw
