#pragma once

#include <string>

namespace dw {

// The program's per-user data folder: $XDG_DATA_HOME/OrvaneDateWisePlus, else
// ~/.local/share/OrvaneDateWisePlus. Not created here. Empty when neither variable names an
// absolute folder: a shared place such as /tmp, where anyone could make the folder first and
// hand the program their own files, is never taken instead.
std::string UserDataDir();

// UserDataDir, or EInOutError saying why there is none.
std::string RequireUserDataDir();

// The message of a missing data folder.
std::string NoUserDataDirMessage();

} // namespace dw
