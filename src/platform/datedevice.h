#pragma once

// What stands in for drive C: of the DOS machine, the resident date driver's interrupts and the
// end of the Windows session. No driver is resident unless one is connected.

#include <cstdint>
#include <functional>
#include <string>

namespace dw {

// The folder standing for drive C: ($XDG_DATA_HOME/OrvaneDateWisePlus/drive_c, else
// ~/.local/share/OrvaneDateWisePlus/drive_c), unless the caller has set another one.
std::string DriveCDir();
void SetDriveCDir(const std::string& directory); // empty: back to the per-user default

// CONFIG.SYS in the folder standing for drive C:.
std::string ConfigSysPath();

// The resident date driver, as its two interrupts see it.
class DateDevice {
public:
    virtual ~DateDevice() = default;
    // Interrupt 14h with AX, BX, CX; returns AX afterwards.
    virtual std::uint16_t ProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) = 0;
    // Interrupt 81h with AL, AH and BX.
    virtual void ServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx) = 0;
};

// nullptr: nothing is resident. The caller keeps ownership.
void ConnectDateDevice(DateDevice* device);

// AX after interrupt 14h; 0 when nothing answers.
std::uint16_t CallProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx);
void CallServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx);

// Ends the session. A handler returns false when the end is refused; without a handler the
// process ends. ExitWindows returns only when the end was refused or deferred by the handler.
using EndSessionHandler = std::function<bool(int returnCode)>;
void SetEndSessionHandler(EndSessionHandler handler);
bool ExitWindows(int returnCode);

} // namespace dw
