/*
 * Keeps the date driver's line in CONFIG.SYS up to date and passes a new start year to a resident
 * driver. RegisterDevice reads all lines into memory, changes or adds the device line there and
 * writes everything back, so the reading has to succeed before the writing starts. NamesDriver
 * decides for the readers and the writer alike which lines count as the driver's. Nothing is
 * remembered between calls: each query reads the file anew.
 */
#include "app/devicereg.h"

#include "app/questions.h"
#include "platform/asciicase.h"
#include "platform/datedevice.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/korvaproto.h"
#include "platform/textfile.h"

#include <filesystem>
#include <system_error>

namespace dw {

namespace {

[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& why) {
    throw EInOutError("Write error in file \"" + path + "\": " + why);
}

// A read-only CONFIG.SYS is refused as DOS would. The text-file writer replaces the file whole or
// not at all, so a full disk never leaves a truncated boot configuration behind.
void WriteConfigLines(const std::vector<std::string>& lines) {
    const std::string path = ConfigSysPath();
    // Without an entry the check passes, which lets a CONFIG.SYS that does not exist yet be
    // created.
    if (const auto entry = ReadFileInfo(path); entry && (entry->Attr & faReadOnly) != 0) {
        RaiseWriteError(path, "it is read-only");
    }
    std::error_code error;
    // The error code only keeps this call from throwing; the folder's existence afterwards
    // decides, so a folder that was already there counts as success.
    std::filesystem::create_directories(DriveCDir(), error);
    if (!DirectoryExists(DriveCDir())) {
        RaiseWriteError(path, "its folder can not be created");
    }
    WriteTextLines(path, lines);
}

} // namespace

bool NamesDriver(std::string_view line) {
    return UpperAscii(line).find("KORVA.SYS") != std::string::npos;
}

std::string DeviceLine(const std::string& homeDir, std::int16_t year) {
    return "DEVICE=" + homeDir + PathDelim + "KORVA.SYS " + std::to_string(year);
}

std::vector<std::string> ReadConfigLines() {
    std::vector<std::string> lines;
    const std::string path = ConfigSysPath();
    if (!FileExists(path)) {
        return lines;
    }
    TextReader reader(path);
    if (!reader.IsOpen()) {
        // Going on with no lines would replace the whole file by the device line.
        throw EInOutError("Cannot open file \"" + path + "\"");
    }
    while (!reader.AtEnd()) {
        lines.push_back(reader.ReadLine());
    }
    return lines;
}

std::optional<std::int16_t> DeviceLineYear(std::string_view line) {
    const std::string upper = UpperAscii(line);
    // The position found in the upper-case copy also serves as an index into line, which relies on
    // UpperAscii leaving every byte in its place.
    const auto name = upper.find("KORVA.SYS");
    if (name == std::string::npos) {
        return std::nullopt;
    }
    // 9 is the length of "KORVA.SYS"; the scan goes on right behind the name.
    std::size_t at = name + 9;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    int year = 0;
    std::size_t digits = 0;
    // Stopping after five digits keeps the sum small however long the number is; "1960" grows as
    // 1, 19, 196, 1960.
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 5; ++at, ++digits) {
        year = year * 10 + (line[at] - '0');
    }
    // Four digits are the most accepted, so 9999 is the largest result and fits 16 bits.
    // "KORVA.SYS 1960 X" gives 1960, "KORVA.SYS 1960X" gives nothing.
    if (digits == 0 || digits == 5 || (at < line.size() && line[at] != ' ' && line[at] != '\t')) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(year);
}

std::optional<std::int16_t> ConfiguredStartYear() {
    for (const std::string& line : ReadConfigLines()) {
        if (NamesDriver(line)) {
            // The first line naming the driver decides, even when it carries no year; later ones
            // are not tried.
            return DeviceLineYear(line);
        }
    }
    return std::nullopt;
}

bool DeviceLinePresent() {
    const std::string path = ConfigSysPath();
    if (!FileExists(path)) {
        return false;
    }
    TextReader reader(path);
    while (reader.IsOpen() && !reader.AtEnd()) {
        if (NamesDriver(reader.ReadLine())) {
            return true;
        }
    }
    return false;
}

bool RegisterDevice(std::int16_t year, const std::string& homeDir, bool deviceRegistered) {
    std::vector<std::string> lines = ReadConfigLines();
    // Settled before the line is built, so the file and the driver get the same year.
    if (year <= 0) {
        year = DefaultStartYear;
    }
    const std::string deviceLine = DeviceLine(homeDir, year);
    bool replaced = false;
    for (std::string& line : lines) {
        if (NamesDriver(line)) {
            line = deviceLine;
            replaced = true;
        }
    }
    if (!replaced) {
        lines.insert(lines.begin(), deviceLine);
    }
    // Comes before the driver or the user is told: if writing throws, neither hears of a year that
    // is not in the file.
    WriteConfigLines(lines);

    if (deviceRegistered) {
        NotifyDriver(year);
    } else if (CurrentQuestions().MessageBox(BoxKind::Confirmation, {ModalResult::OK},
                                             std::string(RebootNotice)) == ModalResult::OK) {
        ExitWindows(0);
    }
    return true;
}

void NotifyDriver(std::int16_t year) {
    const std::uint16_t answer =
        CallProbeInterrupt(korva::KORVA_PROBE_AX, korva::KORVA_PROBE_BX, korva::KORVA_PROBE_CX);
    if (answer == korva::KORVA_PROBE_ANSWER) {
        CallServiceInterrupt(static_cast<std::uint8_t>(korva::KORVA_SET_YEAR_FN),
                             static_cast<std::uint8_t>(answer >> 8),
                             static_cast<std::uint16_t>(year));
    }
}

} // namespace dw
