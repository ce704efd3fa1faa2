/*
 * Keeps three process-wide settings, a drive folder, a driver pointer and an end-of-session
 * handler, each with a fallback while it is unset; no lock guards them, so set them before other
 * threads use them.
 */
#include "platform/datedevice.h"

#include "platform/userdata.h"

#include <utility>

namespace dw {

namespace {

std::string driveCOverride;
// Borrowed, not owned: call ConnectDateDevice(nullptr) before the device is destroyed, or the next
// interrupt call reaches a dead object.
DateDevice* residentDevice = nullptr;
EndSessionHandler endSession;

} // namespace

std::string DriveCDir() {
    if (!driveCOverride.empty()) {
        return driveCOverride;
    }
    return RequireUserDataDir() + "/drive_c";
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
