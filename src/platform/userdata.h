#pragma once

#include <string>

namespace dw {

// The program's per-user data folder: $XDG_DATA_HOME/OrvaneDateWisePlus, else
// ~/.local/share/OrvaneDateWisePlus. Not created here.
std::string UserDataDir();

} // namespace dw
