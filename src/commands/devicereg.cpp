/*
 * Edits the two boot files of drive C: as lists of lines: a file is read whole, matching lines are
 * changed in memory, and the file is written back whole. RegisterDevice and UpdateHostPathLines
 * share one order: read CONFIG.SYS, install the driver files, write the loader line, and write
 * CONFIG.SYS last, so an exception on the way leaves CONFIG.SYS as it was. Lines are matched on an
 * upper-case copy, and the offsets found there are then applied to the original line. Nothing is
 * remembered between calls; each query reads the disk again.
 */
#include "commands/devicereg.h"

#include "commands/drivec.h"
#include "platform/asciicase.h"
#include "platform/datedevice.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/korvaproto.h"
#include "platform/textfile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace dw {

namespace {

// The equals sign is a break too, so that the word found in "DEVICE=C:\KORVA.SYS" is the path
// alone.
constexpr std::string_view WordBreaks = " \t=,;";
// Wider than the range the header gives for Set Range, so a line with the year 1850 is still read
// back as 1850.
constexpr std::int16_t FirstYearMin = 100;
constexpr std::int16_t FirstYearMax = 9899;

[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& why) {
    throw EInOutError("Write error in file \"" + path + "\": " + why);
}

// A read-only file is refused as DOS would. The text-file writer replaces the file whole or not
// at all, so a full disk never leaves a truncated boot configuration behind.
void WriteDriveCLines(const std::string& path, const std::vector<std::string>& lines) {
    if (const auto entry = ReadFileInfo(path); entry && (entry->Attr & faReadOnly) != 0) {
        RaiseWriteError(path, "it is read-only");
    }
    // The error code only keeps create_directories from throwing; the existence check below
    // decides whether the write can go on.
    std::error_code error;
    std::filesystem::create_directories(DriveCDir(), error);
    if (!DirectoryExists(DriveCDir())) {
        RaiseWriteError(path, "its folder can not be created");
    }
    WriteTextLines(path, lines);
}

// A missing file gives an empty list, from which the callers build a new file.
std::vector<std::string> ReadDriveCLines(const std::string& path) {
    std::vector<std::string> lines;
    if (!FileExists(path)) {
        return lines;
    }
    TextReader reader(path);
    if (!reader.IsOpen()) {
        // Going on with no lines would replace the whole file by one line.
        throw EInOutError("Cannot open file \"" + path + "\"");
    }
    while (!reader.AtEnd()) {
        lines.push_back(reader.ReadLine());
    }
    return lines;
}

// Every line that names puts line in its place, or line goes first.
void PutLine(std::vector<std::string>& lines, const std::string& line,
             bool (*names)(std::string_view)) {
    // With two matching lines both become the same new line, and their places in the file are
    // kept. An empty list ends up with the one line.
    bool replaced = false;
    for (std::string& each : lines) {
        if (names(each)) {
            each = line;
            replaced = true;
        }
    }
    if (!replaced) {
        lines.insert(lines.begin(), line);
    }
}

// The word of line that holds the driver's name, and the rest of the line behind it.
struct DriverWord {
    // Both views point into the line that was searched, so they must not outlive it.
    std::string_view path;
    std::string_view rest;
};

std::optional<DriverWord> FindDriverWord(std::string_view line) {
    const auto at = UpperAscii(line).find(DriverFileName);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // In "DEVICE=C:\KORVA.SYS 1950" the name is at 10 and the break before it at 6, so path covers
    // 7 to 18 and rest is " 1950".
    const auto before = line.substr(0, at).find_last_of(WordBreaks);
    const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    // When the name ends the line there is no break behind it, and min turns npos into the line's
    // length.
    const std::size_t end = std::min(line.find_first_of(WordBreaks, at), line.size());
    return DriverWord{line.substr(begin, end - begin), line.substr(end)};
}

// The first parameter behind the driver, when it is a start year Set Range could have chosen.
std::optional<std::int16_t> YearAfter(std::string_view rest) {
    const auto begin = rest.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view word = rest.substr(begin, rest.find_first_of(" \t", begin) - begin);
    // At most four characters, all digits, keep stoi from throwing and refuse signs. In " /P 1980"
    // the first word is "/P", so no year is found.
    if (word.empty() || word.size() > 4 || word.find_first_not_of("0123456789") != word.npos) {
        return std::nullopt;
    }
    const int year = std::stoi(std::string(word));
    if (year < FirstYearMin || year > FirstYearMax) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(year);
}

// The year of "DEVICE=/a/host/path/KORVA.SYS year" as earlier versions wrote it (1950 when it
// has none), or empty for any other line. The host path may hold blanks.
std::optional<std::int16_t> HostPathDeviceLineYear(std::string_view line) {
    const std::string upper = UpperAscii(line);
    const auto keyword = upper.find_first_not_of(" \t");
    // The seven characters must follow the leading blanks directly; "DEVICE =" with a blank before
    // the equals sign does not match.
    if (keyword == std::string::npos || upper.compare(keyword, 7, "DEVICE=") != 0) {
        return std::nullopt;
    }
    const std::size_t pathBegin = keyword + 7;
    const auto name = upper.find(DriverFileName, pathBegin);
    // The path must start with a slash and have one right before the name. A DOS form line fails
    // on its "C", so lines already rewritten are left alone.
    if (name == std::string::npos || upper[pathBegin] != '/' || upper[name - 1] != '/') {
        return std::nullopt;
    }
    const std::size_t pathEnd = name + DriverFileName.size();
    // The name must end its word: "/opt/KORVA.SYS.BAK" is some other file.
    if (pathEnd < line.size() && WordBreaks.find(line[pathEnd]) == std::string_view::npos) {
        return std::nullopt;
    }
    return YearAfter(line.substr(pathEnd)).value_or(DefaultStartYear);
}

void WriteLoaderLine(std::int16_t year) {
    const std::string path = AutoexecBatPath();
    std::vector<std::string> lines = ReadDriveCLines(path);
    PutLine(lines, LoaderLine(year), NamesLoader);
    WriteDriveCLines(path, lines);
}

} // namespace

bool NamesDriver(std::string_view line) {
    return UpperAscii(line).find(DriverFileName) != std::string::npos;
}

// LoaderLine holds the driver's path as well, so NamesDriver matches it too; each boot file needs
// its own test.
bool NamesLoader(std::string_view line) {
    return UpperAscii(line).find("KORVALD") != std::string::npos;
}

std::string DeviceLine(std::int16_t year) {
    return "DEVICE=" + std::string(DriverDosPath) + " " + std::to_string(year);
}

std::string LoaderLine(std::int16_t year) {
    return std::string(LoaderDosPath) + " " + std::string(DriverDosPath) + " " +
           std::to_string(year);
}

std::vector<std::string> ReadConfigLines() {
    return ReadDriveCLines(ConfigSysPath());
}

bool DeviceLinePresent() {
    const std::string path = ConfigSysPath();
    if (!FileExists(path)) {
        return false;
    }
    TextReader reader(path);
    // A file that cannot be opened counts as having no line here, where ReadDriveCLines would
    // throw.
    while (reader.IsOpen() && !reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        const auto word = FindDriverWord(line);
        // A line whose driver is not on drive C: does not end the search; a later line may still
        // count.
        if (word && FileOnDriveC(word->path)) {
            return true;
        }
    }
    return false;
}

std::optional<std::int16_t> DeviceLineYear() {
    for (const std::string& line : ReadConfigLines()) {
        const auto word = FindDriverWord(line);
        // A line that names the driver without a usable year is passed over, and the next one is
        // tried.
        if (const auto year = word ? YearAfter(word->rest) : std::nullopt) {
            return year;
        }
    }
    return std::nullopt;
}

bool UpdateHostPathLines(const std::string& homeDir) {
    std::vector<std::string> lines = ReadConfigLines();
    std::optional<std::int16_t> firstYear;
    for (std::string& line : lines) {
        if (const auto year = HostPathDeviceLineYear(line)) {
            line = DeviceLine(*year);
            // Each CONFIG.SYS line keeps its own year, but the loader gets one: with 1980 first
            // and 1950 second, it gets 1980.
            firstYear = firstYear.value_or(*year);
        }
    }
    // Without a host path line nothing is installed or written.
    if (!firstYear) {
        return false;
    }
    InstallDriverFiles(homeDir);
    WriteLoaderLine(*firstYear);
    WriteDriveCLines(ConfigSysPath(), lines);
    return true;
}

bool RegisterDevice(std::int16_t year, const std::string& homeDir, bool deviceRegistered,
                    Questions& questions) {
    // Read before anything is written, so an unreadable CONFIG.SYS stops the registration with the
    // disk untouched.
    std::vector<std::string> lines = ReadConfigLines();
    if (year <= 0) {
        year = DefaultStartYear;
    }
    PutLine(lines, DeviceLine(year), NamesDriver);
    // CONFIG.SYS last: its line counts as present only once the driver is in place.
    InstallDriverFiles(homeDir);
    WriteLoaderLine(year);
    WriteDriveCLines(ConfigSysPath(), lines);

    if (deviceRegistered) {
        NotifyDriver(year);
    } else if (questions.MessageBox(BoxKind::Confirmation, {ModalResult::OK},
                                    std::string(RebootNotice)) == ModalResult::OK) {
        ExitWindows(0);
    }
    return true;
}

void NotifyDriver(std::int16_t year) {
    const std::uint16_t answer =
        CallProbeInterrupt(korva::KORVA_PROBE_AX, korva::KORVA_PROBE_BX, korva::KORVA_PROBE_CX);
    // The service call is made only after the expected answer, and the high byte of that answer is
    // handed on to it.
    if (answer == korva::KORVA_PROBE_ANSWER) {
        CallServiceInterrupt(static_cast<std::uint8_t>(korva::KORVA_SET_YEAR_FN),
                             static_cast<std::uint8_t>(answer >> 8),
                             static_cast<std::uint16_t>(year));
    }
}

} // namespace dw
