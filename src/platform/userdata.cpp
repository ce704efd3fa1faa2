#include "platform/userdata.h"

#include <cstdlib>

namespace dw {

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string UserDataDir() {
    std::string dataHome = EnvOrEmpty("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const std::string home = EnvOrEmpty("HOME");
        dataHome = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
    }
    return dataHome + "/OrvaneDateWisePlus";
}

} // namespace dw
