#pragma once

// What drive C: of the DOS machine holds for repaired programs: the date driver and its loader,
// copied from beside the program, and how a DOS path on C: names a file in the drive C folder.

#include <optional>
#include <string>
#include <string_view>

namespace dw {

inline constexpr std::string_view DriverFileName = "KORVA.SYS";
inline constexpr std::string_view LoaderFileName = "KORVALD.COM";
inline constexpr std::string_view DriverDosPath = "C:\\KORVA.SYS";
inline constexpr std::string_view LoaderDosPath = "C:\\KORVALD.COM";

// AUTOEXEC.BAT in the folder standing for drive C:.
std::string AutoexecBatPath();

// Copies the driver and the loader from homeDir into the root of drive C: where a copy is missing
// or differs from the shipped file. Throws EInOutError when a shipped file cannot be read or a
// copy cannot be written.
void InstallDriverFiles(const std::string& homeDir);

// The file in the drive C folder that a DOS path names ("C:\TOOLS\KORVA.SYS", "\KORVA.SYS" or a
// bare "KORVA.SYS" from the root), names matched as DOS does, without regard to letter case.
// Empty when the path is on another drive, is no DOS path (a host path) or names nothing.
std::optional<std::string> FileOnDriveC(std::string_view dosPath);

} // namespace dw
