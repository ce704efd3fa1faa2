#pragma once

// The files a run writes itself (the log and its companion, COPYFILE.BAT, backups and temporary
// copies), known by identity so that the walk leaves them out whatever they are called and
// wherever they lie: a run that searched its own log would read what it appends, without end.

#include "platform/files.h"

#include <string>

namespace dw {

void ExcludeFromWalk(const FileIdentity& identity);
void ExcludeFromWalk(const std::string& path); // the file there now, if there is one
bool IsExcludedFromWalk(const FileIdentity& identity);
void ClearWalkExclusions();

} // namespace dw
