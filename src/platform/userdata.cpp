/*
 * Builds the path of the per-user data folder from the environment anew on each call, caching
 * nothing; with no absolute folder named, the result is an empty string, or an exception from
 * RequireUserDataDir.
 */
#include "platform/userdata.h"

#include "platform/exceptions.h"

#include <cstdlib>

namespace dw {

namespace {

// An absolute folder from the environment, or empty (the XDG rule: a relative one is ignored).
std::string AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset too: its first character is the terminating NUL, not a slash.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

std::string UserDataDir() {
    std::string dataHome = AbsoluteFromEnv("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const std::string home = AbsoluteFromEnv("HOME");
        if (home.empty()) {
            return {};
        }
        dataHome = home + "/.local/share";
    }
    return dataHome + "/OrvaneDateWisePlus";
}

std::string NoUserDataDirMessage() {
    return "Neither HOME nor XDG_DATA_HOME names a folder of yours, so there is no folder for the "
           "program's own files; set HOME";
}

std::string RequireUserDataDir() {
    std::string dir = UserDataDir();
    if (dir.empty()) {
        throw EInOutError(NoUserDataDirMessage());
    }
    return dir;
}

} // namespace dw
