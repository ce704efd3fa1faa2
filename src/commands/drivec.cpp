/*
 * Keeps the shipped driver and loader copied into the drive C folder, and turns DOS paths into
 * host paths there. FileOnDriveC goes through a path one component at a time and has EntryNamed
 * supply, for each step, the name as it is spelled on disk.
 */
#include "commands/drivec.h"

#include "platform/datedevice.h"
#include "platform/files.h"
#include "platform/textfile.h"

#include <filesystem>
#include <system_error>

namespace dw {

namespace {

void InstallCopy(const std::string& homeDir, std::string_view name) {
    const std::string shipped = ReadFileBytes(homeDir + PathDelim + std::string(name));
    const std::string copy = DriveCDir() + PathDelim + std::string(name);
    // An equal copy is left alone, so installing again writes nothing.
    if (FileExists(copy) && ReadFileBytes(copy) == shipped) {
        return;
    }
    WriteFileBytes(copy, shipped);
}

// The entry of directory whose name DOS would take for name, or empty.
std::optional<std::string> EntryNamed(const std::string& directory, std::string_view name,
                                      bool wantDirectory) {
    // FindEntries matches name as a mask, so a wildcard could pick an unrelated entry. An empty
    // name is what a trailing backslash leaves.
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto entries = FindEntries(directory, name, wantDirectory ? faDirectory : faAnyFile);
    if (entries.empty()) {
        return std::nullopt;
    }
    return directory + PathDelim + entries.front().Name;
}

} // namespace

std::string AutoexecBatPath() {
    return DriveCDir() + "/AUTOEXEC.BAT";
}

void InstallDriverFiles(const std::string& homeDir) {
    std::error_code ignored;
    // A failure here is not reported; it shows when the copy is written.
    std::filesystem::create_directories(DriveCDir(), ignored);
    InstallCopy(homeDir, DriverFileName);
    InstallCopy(homeDir, LoaderFileName);
}

std::optional<std::string> FileOnDriveC(std::string_view dosPath) {
    if (dosPath.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        if (dosPath[0] != 'C' && dosPath[0] != 'c') {
            return std::nullopt;
        }
        dosPath.remove_prefix(2);
    }
    std::optional<std::string> found = DriveCDir();
    // "C:\TOOLS\A.COM" has lost "C:" by now: TOOLS is found as a directory, "\A.COM" remains, and
    // A.COM is looked up as the last component. A directory that is not found ends the loop.
    while (found) {
        while (!dosPath.empty() && dosPath.front() == '\\') {
            dosPath.remove_prefix(1);
        }
        const auto slash = dosPath.find('\\');
        if (slash == std::string_view::npos) {
            return EntryNamed(*found, dosPath, false);
        }
        found = EntryNamed(*found, dosPath.substr(0, slash), true);
        dosPath.remove_prefix(slash);
    }
    return std::nullopt;
}

} // namespace dw
