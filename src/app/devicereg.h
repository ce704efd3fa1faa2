#pragma once

// The device line for the date driver in CONFIG.SYS of drive C:, and telling a resident driver
// about a new start year.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

inline constexpr std::int16_t DefaultStartYear = 1950;

inline constexpr std::string_view AddDeviceQuestion =
    "Orvane DateWise Device has not add to C:\\config.sys,Do you want Add it Now?";
inline constexpr std::string_view RebootNotice =
    "KORVA.sys driver has been added in \"C:\\Config.sys\",\nYou should reboot to load Orvane "
    "DateWise Device before using Orvane DateWise modified software";

// A line names the driver when its upper-case form contains KORVA.SYS anywhere.
bool NamesDriver(std::string_view line);

// "DEVICE=" + homeDir + "/KORVA.SYS " + year.
std::string DeviceLine(const std::string& homeDir, std::int16_t year);

// The lines of CONFIG.SYS, whole; empty when the file does not exist.
std::vector<std::string> ReadConfigLines();

// The start year a device line carries: the number after the driver's name, whatever path names
// it ("DEVICE=C:\KORVA.SYS 1960" gives 1960); nothing when the line carries none.
std::optional<std::int16_t> DeviceLineYear(std::string_view line);
// The year of the first line of CONFIG.SYS that names the driver; nothing without one.
std::optional<std::int16_t> ConfiguredStartYear();

// CONFIG.SYS exists and one of its lines names the driver.
bool DeviceLinePresent();

// Writes the device line for year (0 or less: 1950) in place of every line naming the driver, or
// as the first line; then notifies the resident driver when deviceRegistered, else shows the
// reboot notice and, on OK, ends the session. Always returns true; write errors leave as
// exceptions with CONFIG.SYS as it was.
bool RegisterDevice(std::int16_t year, const std::string& homeDir, bool deviceRegistered);

// Passes year to the driver if one answers the probe; reports nothing.
void NotifyDriver(std::int16_t year);

} // namespace dw
