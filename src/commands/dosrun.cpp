/*
 * Turns a request to run one DOS program into a temporary folder, a host command line and extra
 * environment variables, and later reads the results from files in that folder. The DosSession
 * constructor checks the request and finds the tools before it installs or creates anything. The
 * caller then starts the command, waits for it to end, and asks CheckDriverLoaded, CapturedOutput
 * and ExitStatus. These share no memory with the run: the batch file leaves its results under
 * fixed names on drive E:, which is the session's E folder. They must be read while the session
 * object lives, since its destructor removes the folder.
 */
#include "commands/dosrun.h"

#include "commands/devicereg.h"
#include "commands/drivec.h"
#include "commands/programkind.h"
#include "platform/asciicase.h"
#include "platform/datedevice.h"
#include "platform/files.h"
#include "platform/textfile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace dw {

namespace {

using Reason = EDosRunError::Reason;

constexpr std::size_t DosCommandTailMax = 126; // 127 bytes with the closing CR
constexpr std::int16_t WindowYearMin = 100;
constexpr std::int16_t WindowYearMax = 9899;
constexpr int ErrorLevelMax = 255;

// The batch file uses these names inside DOS and the host opens the same files in the E folder, so
// they must stay 8.3 names in one spelling.
constexpr std::string_view BatchName = "DWRUN.BAT";
constexpr std::string_view OutputName = "OUTPUT.TXT";
constexpr std::string_view LoaderOutputName = "LOADER.TXT";
constexpr std::string_view StatusName = "STATUS.TXT";
constexpr std::string_view NoDriverName = "NODRIVER.TXT";

[[noreturn]] void Refuse(Reason reason, const std::string& message) {
    throw EDosRunError(reason, message);
}

// Empty text is refused, so stoi is not reached with nothing to convert.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The month must be 1 to 12, as it indexes the table. Of the century years, 2000 is a leap year
// and 2100 is not, so February 2100 has 28 days.
int DaysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Paths that go into DOSBox's configuration are our own, made of these characters only, so no
// host folder name can change what the configuration or the batch file says.
bool PlainPath(std::string_view path) {
    // Blanks and quotes are left out because the path goes between quotes in the mount lines. An
    // empty path passes, so callers test for that themselves.
    return path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789/._+-") == std::string_view::npos;
}

std::string MakeSessionFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR with other characters, such as "/home/my tmp", is passed over without a message and
    // /tmp is used.
    std::string base = tmp != nullptr && *tmp != '\0' && PlainPath(tmp) ? tmp : "/tmp";
    std::string pattern = base + "/datewise-run-XXXXXX";
    // mkdtemp creates the folder and writes its real name over the six X characters, so pattern
    // holds the result afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        Refuse(Reason::Failed, "cannot create a folder for the DOSBox session in " + base);
    }
    return pattern;
}

void Link(const std::string& target, const std::string& link) {
    std::error_code error;
    // The mount lines name only the link, so the real folder may have any name. A relative target
    // would be resolved from the link's own folder, not from the current one.
    std::filesystem::create_directory_symlink(target, link, error);
    if (error) {
        Refuse(Reason::Failed, "cannot prepare the DOSBox session: " + error.message());
    }
}

std::string Trimmed(std::string text) {
    // The DOS end-of-file character 1A is cut at the end only. Text of nothing but blanks becomes
    // empty.
    const auto end = text.find_last_not_of(" \t\r\n\x1A");
    text.erase(end == std::string::npos ? 0 : end + 1);
    const auto begin = text.find_first_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

// A missing file and an empty one look the same to the callers.
std::string ReadIfThere(const std::string& path) {
    return FileExists(path) ? ReadFileBytes(path) : std::string();
}

void CheckProgram(const DosRunRequest& request) {
    const std::string& program = request.Program;
    const ProgramKind kind = ProgramKindOf(program);
    if (kind == ProgramKind::Unreadable) {
        Refuse(Reason::NotFound, "program \"" + program + "\" not found");
    }
    const std::string name = std::filesystem::path(program).filename().string();
    // The name is checked before the kind, so a Windows program with a long name is refused for
    // its name.
    if (DosProgramName(name).empty()) {
        Refuse(Reason::CannotRun,
               "\"" + name +
                   "\" is no name DOS can start: a .COM or .EXE with an 8.3 name (up to eight "
                   "letters, digits or _-~!#$@, a dot, COM or EXE) is needed; copy it under "
                   "such a name");
    }
    // Refuse does not return, so no case runs into the next. Kinds not listed here go on to the
    // argument checks.
    switch (kind) {
    case ProgramKind::WindowsNe:
        Refuse(Reason::CannotRun, "\"" + program +
                                      "\" is a 16-bit Windows program, not a DOS program: it "
                                      "needs Windows running inside the emulator");
    case ProgramKind::WindowsPe:
        Refuse(Reason::CannotRun,
               "\"" + program + "\" is a 32- or 64-bit Windows program, not a DOS program");
    case ProgramKind::NotDos:
        Refuse(Reason::CannotRun, "\"" + program + "\" is not a DOS program");
    default:
        break;
    }
    std::string tail;
    for (const std::string& argument : request.Arguments) {
        if (const std::string problem = ArgumentProblem(argument); !problem.empty()) {
            Refuse(Reason::CannotRun, "the argument \"" + argument + "\" " + problem);
        }
        // The blank before each argument counts towards the limit: "A" and "BC" make " A BC", five
        // characters.
        tail += " " + argument;
    }
    if (tail.size() > DosCommandTailMax) {
        Refuse(Reason::CannotRun, "the arguments are longer than the " +
                                      std::to_string(DosCommandTailMax) +
                                      " characters a DOS command line holds");
    }
    // The message spells out the limits, so it must change together with the two constants.
    if (request.WindowYear < WindowYearMin || request.WindowYear > WindowYearMax) {
        Refuse(Reason::Failed, "the window must start in a year from 100 to 9899");
    }
}

std::string Tool(const std::string& name, const std::string& purpose) {
    std::string found = FindOnPath(name);
    if (found.empty()) {
        Refuse(Reason::Failed, name + " is not installed (no \"" + name +
                                   "\" on the PATH); it is needed " + purpose);
    }
    return found;
}

std::vector<std::string> Configuration(const std::string& folder, bool capture) {
    std::vector<std::string> lines = {"[sdl]", "fullscreen=false", "output=surface", "[dos]",
                                      "keyboardlayout=none"};
    // A captured run has nobody listening, so its sound is switched off.
    if (capture) {
        lines.insert(lines.end(),
                     {"[mixer]", "nosound=true", "[speaker]", "pcspeaker=false", "tandy=off"});
    }
    lines.insert(lines.end(),
                 {"[autoexec]", "mount c \"" + folder + "/C\"", "mount d \"" + folder + "/D\"",
                  "mount e \"" + folder + "/E\"", "CALL E:\\" + std::string(BatchName)});
    // Without this line DOSBox stays at its prompt after the batch file, and the run lasts until
    // the user closes it.
    if (capture) {
        lines.emplace_back("exit");
    }
    return lines;
}

std::string OnE(std::string_view name) {
    return "E:\\" + std::string(name);
}

// The exit status of a DOS program reaches a file only through IF ERRORLEVEL, which is true for
// that level and every lower one: the last true line holds it. The redirection stays off the IF
// lines, since DOSBox opens it even when the condition is false.
std::vector<std::string> Batch(const DosRunRequest& request) {
    const bool capture = request.Capture;
    std::vector<std::string> lines = {"@ECHO OFF"};
    lines.push_back(LoaderLine(request.WindowYear) +
                    (capture ? " > " + OnE(LoaderOutputName) : std::string()));
    // The test for 2 comes first because IF ERRORLEVEL 1 is also true for higher levels. So 2 and
    // above go to RUN, exactly 1 goes to NODRIVER, and 0 falls through to RUN. "D:" then makes the
    // program's folder current.
    lines.insert(lines.end(),
                 {"IF ERRORLEVEL 2 GOTO RUN", "IF ERRORLEVEL 1 GOTO NODRIVER", ":RUN", "D:"});
    // By its full DOS path: the shell takes a bare ECHO.COM, TYPE.COM or DIR.COM (any name of
    // its own commands, followed by a dot) for its command, and would never start the program.
    std::string command =
        "D:\\" + DosProgramName(std::filesystem::path(request.Program).filename());
    for (const std::string& argument : request.Arguments) {
        command += " " + argument;
    }
    lines.push_back(command + (capture ? " > " + OnE(OutputName) : std::string()));
    // Status 0 makes none of the lines below true, so it has to be set beforehand.
    lines.emplace_back("SET DWSTATUS=0");
    // The levels must rise: for status 3 the lines for 1, 2 and 3 are true, and the last of them
    // leaves 3.
    for (int level = 1; level <= ErrorLevelMax; ++level) {
        lines.push_back("IF ERRORLEVEL " + std::to_string(level) +
                        " SET DWSTATUS=" + std::to_string(level));
    }
    // Written with or without capture. The file appears only after the program has returned, which
    // is how ExitStatus tells a finished run from a broken one.
    lines.push_back("ECHO %DWSTATUS% > " + OnE(StatusName));
    lines.emplace_back("SET DWSTATUS=");
    if (!capture) {
        lines.emplace_back("ECHO The program has ended. Type EXIT to close DOSBox.");
    }
    lines.emplace_back("GOTO END");
    lines.emplace_back(":NODRIVER");
    // CheckDriverLoaded looks only at whether this file exists, not at its text.
    lines.push_back("ECHO not loaded > " + OnE(NoDriverName));
    lines.emplace_back("ECHO The date driver is not loaded: the program was not started.");
    lines.emplace_back(":END");
    return lines;
}

} // namespace

std::string FakeTimeOf(const std::string& date) {
    // The two allowed lengths fix the position of every part, so the indexing below stays inside
    // the text.
    const bool withTime = date.size() == 16;
    if (date.size() != 10 && !withTime) {
        return {};
    }
    const std::string_view text(date);
    if (!AllDigits(text.substr(0, 4)) || text[4] != '-' || !AllDigits(text.substr(5, 2)) ||
        text[7] != '-' || !AllDigits(text.substr(8, 2))) {
        return {};
    }
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    // The month is tested before DaysIn is called, which needs it in range.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 ||
        day > DaysIn(year, month)) {
        return {};
    }
    std::string clock = "00:00";
    if (withTime) {
        if (text[10] != 'T' || !AllDigits(text.substr(11, 2)) || text[13] != ':' ||
            !AllDigits(text.substr(14, 2)) || std::stoi(date.substr(11, 2)) > 23 ||
            std::stoi(date.substr(14, 2)) > 59) {
            return {};
        }
        clock = date.substr(11, 5);
    }
    // "2000-01-01T09:30" becomes "2000-01-01 09:30:00"; a date alone starts at midnight.
    return date.substr(0, 10) + " " + clock + ":00";
}

std::string DosProgramName(const std::string& fileName) {
    const std::string upper = UpperAscii(fileName);
    const auto dot = upper.find('.');
    // The first dot counts, at position 1 to 8: "PROGRAM12.EXE" has it at 9 and is refused. In
    // "A.B.EXE" the extension would be "B.EXE", which is refused below.
    if (dot == std::string::npos || dot == 0 || dot > 8) {
        return {};
    }
    const std::string extension = upper.substr(dot + 1);
    if (extension != "COM" && extension != "EXE") {
        return {};
    }
    if (upper.substr(0, dot).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~!#$@") !=
        std::string::npos) {
        return {};
    }
    return upper;
}

std::string ArgumentProblem(const std::string& argument) {
    if (argument.empty()) {
        return "is empty; DOS passes no empty arguments";
    }
    for (const char c : argument) {
        // Tested before the range below, which would also catch blanks but with a less helpful
        // message.
        if (c == ' ' || c == '\t') {
            return "holds a blank; DOS would take it as two arguments";
        }
        // Bytes above 7F are refused whether char is signed or not: they are negative in one case
        // and above 7E in the other.
        if (c < 0x21 || c > 0x7E) {
            return "holds a character that a DOS command line cannot carry";
        }
        if (c == '|' || c == '<' || c == '>' || c == '%') {
            return std::string("holds \"") + c + "\", which DOS would take as part of a command";
        }
    }
    return {};
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry, as at the start of ":/bin", stands for the current folder.
        const std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        // A file without execute permission is passed over, so a later folder can still supply the
        // program.
        if (FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

DosSession::DosSession(const DosRunRequest& request, const std::string& homeDir) {
    CheckProgram(request);
    // An empty result marks a bad date, so an empty request, meaning today, has to be told apart
    // from it.
    const std::string fakeTime = request.Date.empty() ? std::string() : FakeTimeOf(request.Date);
    if (!request.Date.empty() && fakeTime.empty()) {
        Refuse(Reason::Failed, "\"" + request.Date +
                                   "\" is no date DOS can hold: give YYYY-MM-DD or "
                                   "YYYY-MM-DDTHH:MM from 1980 to 2107");
    }
    const std::string dosbox = Tool("dosbox", "to run DOS programs");
    if (!fakeTime.empty()) {
        // faketime comes first because it starts the rest of the command line as its own child.
        // With TZ=UTC no local time zone or summer time shifts the clock the program sees.
        command_ = {Tool("faketime", "to set the date of a dated run"), fakeTime};
        environment_.emplace_back("TZ=UTC");
    }
    command_.push_back(dosbox);
    if (request.Capture) {
        // SDL's dummy drivers need neither a display nor a sound device, so a captured run also
        // works without a desktop.
        environment_.emplace_back("SDL_VIDEODRIVER=dummy");
        environment_.emplace_back("SDL_AUDIODRIVER=dummy");
    }

    InstallDriverFiles(homeDir);
    folder_ = MakeSessionFolder();
    // A destructor does not run for an object whose constructor threw, so the folder has to be
    // removed here.
    try {
        Link(ExpandPath(DriveCDir()), folder_ + "/C");
        Link(std::filesystem::path(ExpandPath(request.Program)).parent_path().string(),
             folder_ + "/D");
        // E is a real folder, so what DOS writes there goes with the session; writes to C: and D:
        // reach the linked folders and stay.
        std::filesystem::create_directory(folder_ + "/E");
        WriteTextLines(folder_ + "/dosbox.conf", Configuration(folder_, request.Capture));
        WriteTextLines(folder_ + "/E/" + std::string(BatchName), Batch(request));
    } catch (...) {
        // The error code keeps a failed removal from replacing the exception that is passed on.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
    command_.insert(command_.end(), {"-conf", folder_ + "/dosbox.conf"});
}

DosSession::~DosSession() {
    // The links to drive C: and the program's folder go, never what they point at.
    std::error_code ignored;
    // The form with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::string DosSession::LogPath() const {
    // The log lies in the session's folder, so it has to be read before the session goes.
    return folder_ + "/dosbox.log";
}

void DosSession::CheckDriverLoaded() const {
    // A missing file does not prove that the program ran: if DOSBox ended before the batch file
    // did, this returns normally and ExitStatus is empty.
    if (!FileExists(folder_ + "/E/" + std::string(NoDriverName))) {
        return;
    }
    // The loader's own words are stored only in captured runs; otherwise the message ends without
    // them.
    const std::string said = Trimmed(ReadIfThere(folder_ + "/E/" + std::string(LoaderOutputName)));
    Refuse(Reason::Failed, "the date driver was not loaded, so the program was not started" +
                               (said.empty() ? std::string() : ": " + said));
}

std::string DosSession::CapturedOutput() const {
    const std::string dos = ReadIfThere(folder_ + "/E/" + std::string(OutputName));
    std::string host;
    host.reserve(dos.size());
    for (std::size_t i = 0; i < dos.size(); ++i) {
        // Only a CR directly before an LF is dropped: "A\r\nB\rC" becomes "A\nB\rC", so a program
        // that redraws a line keeps its lone CRs.
        if (!(dos[i] == '\r' && i + 1 < dos.size() && dos[i + 1] == '\n')) {
            host += dos[i];
        }
    }
    return host;
}

std::optional<int> DosSession::ExitStatus() const {
    const std::string status = Trimmed(ReadIfThere(folder_ + "/E/" + std::string(StatusName)));
    // A missing file reads as empty text, which is not all digits, and so gives no status. The
    // length limit keeps stoi in range; the batch file writes 255 at most.
    if (!AllDigits(status) || status.size() > 3) {
        return std::nullopt;
    }
    return std::stoi(status);
}

} // namespace dw
