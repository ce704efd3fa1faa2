#include "platform/datedevice.h"

#include <cstdlib>
#include <utility>

namespace dw {

namespace {

std::string driveCOverride;
DateDevice* residentDevice = nullptr;
EndSessionHandler endSession;

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string DriveCDir() {
    if (!driveCOverride.empty()) {
        return driveCOverride;
    }
    std::string dataHome = EnvOrEmpty("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const std::string home = EnvOrEmpty("HOME");
        dataHome = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
    }
    return dataHome + "/OrvaneDateWisePlus/drive_c";
}

void SetDriveCDir(const std::string& directory) {
    driveCOverride = directory;
}

std::string ConfigSysPath() {
    return DriveCDir() + "/CONFIG.SYS";
}

void ConnectDateDevice(DateDevice* device) {
    residentDevice = device;
}

std::uint16_t CallProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) {
    return residentDevice != nullptr ? residentDevice->ProbeInterrupt(ax, bx, cx) : 0;
}

void CallServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx) {
    if (residentDevice != nullptr) {
        residentDevice->ServiceInterrupt(al, ah, bx);
    }
}

void SetEndSessionHandler(EndSessionHandler handler) {
    endSession = std::move(handler);
}

bool ExitWindows(int returnCode) {
    if (endSession) {
        return endSession(returnCode);
    }
    std::exit(returnCode);
}

} // namespace dw
