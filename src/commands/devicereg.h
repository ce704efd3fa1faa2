#pragma once

// The device line for the date driver in CONFIG.SYS of drive C:, the loader line in its
// AUTOEXEC.BAT for emulators that read no CONFIG.SYS, and telling a resident driver about a new
// start year. Both lines name the driver by its DOS path, never by a host path.

#include "run/questions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

inline constexpr std::int16_t DefaultStartYear = 1950;
// The start years Set Range accepts: the window of 100 years must hold 1980, where the DOS clock
// begins (earlier dates DOS can neither keep nor set), and 2000, the year the repair is for.
inline constexpr std::int16_t FirstServedStartYear = 1901;
inline constexpr std::int16_t LastServedStartYear = 1980;

inline constexpr std::string_view AddDeviceQuestion =
    "Orvane DateWise Device has not add to C:\\config.sys,Do you want Add it Now?";
inline constexpr std::string_view RebootNotice =
    "KORVA.sys driver has been added in \"C:\\Config.sys\",\nYou should reboot to load Orvane "
    "DateWise Device before using Orvane DateWise modified software";

// A line names the driver when its upper-case form contains KORVA.SYS anywhere.
bool NamesDriver(std::string_view line);

// A line of AUTOEXEC.BAT names the loader when its upper-case form contains KORVALD.
bool NamesLoader(std::string_view line);

// "DEVICE=C:\KORVA.SYS " + year.
std::string DeviceLine(std::int16_t year);
// "C:\KORVALD.COM C:\KORVA.SYS " + year: the same load, done by the loader.
std::string LoaderLine(std::int16_t year);

// The lines of CONFIG.SYS, whole; empty when the file does not exist.
std::vector<std::string> ReadConfigLines();

// One of the lines of CONFIG.SYS names the driver, and the driver that line names (its DOS path,
// a bare name from the root of C:) exists in drive C:.
bool DeviceLinePresent();

// The year on the first line of CONFIG.SYS that names the driver with a start year after it.
std::optional<std::int16_t> DeviceLineYear();

// Earlier versions named the driver by its host path ("DEVICE=/opt/tools/KORVA.SYS 1980"), which
// no DOS can open. Rewrites such lines to the DOS form with their year, with the driver, the
// loader and the AUTOEXEC.BAT line put into drive C: beside them. Returns whether it rewrote.
bool UpdateHostPathLines(const std::string& homeDir);

// Copies the driver and the loader from homeDir into drive C:, writes the loader line for year
// (0 or less: 1950) in place of every AUTOEXEC.BAT line naming the loader and the device line in
// place of every CONFIG.SYS line naming the driver, or each as the first line; then notifies the
// resident driver when deviceRegistered, else shows the reboot notice and, on OK, ends the
// session (the notice is asked of questions). Always returns true; write errors leave as
// exceptions with the file as it was.
bool RegisterDevice(std::int16_t year, const std::string& homeDir, bool deviceRegistered,
                    Questions& questions);

// Passes year to the driver if one answers the probe; reports nothing.
void NotifyDriver(std::int16_t year);

} // namespace dw
