#pragma once

// A dated run: one DOS program started in DOSBox with drive C: mounted, the date driver loaded by
// its loader, the program's folder as drive D: and, with a date, the clock set by faketime. The
// session prepares a private folder (DOSBox configuration, batch file, captured output) and
// removes it when it goes; starting and waiting for DOSBox is the caller's.

#include "platform/exceptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dw {

// Why a run could not be made; the companion turns the reason into its exit status.
class EDosRunError : public Exception {
public:
    enum class Reason { Failed, CannotRun, NotFound };
    EDosRunError(Reason reason, const std::string& message) : Exception(message), reason_(reason) {}
    Reason WhyNot() const { return reason_; }

private:
    Reason reason_;
};

struct DosRunRequest {
    std::string Program; // host path of a .COM or .EXE with a DOS name
    std::vector<std::string> Arguments;
    std::string Date;               // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM"; empty: today
    std::int16_t WindowYear = 1950; // first year of the driver's window
    bool Capture = false;           // no window; standard output and exit status come back
};

// The faketime start of a date text ("2000-01-01 00:00:00"); empty when the text is no date DOS
// can hold (1980-01-01 to 2107-12-31) in one of the two forms.
std::string FakeTimeOf(const std::string& date);

// The program's name as DOS can start it (upper case), or empty when it is no 8.3 name of a .COM
// or .EXE made of letters, digits and _-~!#$@ only.
std::string DosProgramName(const std::string& fileName);

// Why an argument cannot go into a DOS command line, or empty when it can.
std::string ArgumentProblem(const std::string& argument);

// Where a program lies on the PATH; empty when it is not there.
std::string FindOnPath(const std::string& name);

class DosSession {
public:
    // Checks the request (throws EDosRunError), puts the driver and the loader from homeDir into
    // drive C: and writes the session's folder.
    DosSession(const DosRunRequest& request, const std::string& homeDir);
    ~DosSession();
    DosSession(const DosSession&) = delete;
    DosSession& operator=(const DosSession&) = delete;

    // The command to start (faketime first when a date is set) and the variables to add to the
    // environment.
    const std::vector<std::string>& CommandLine() const { return command_; }
    const std::vector<std::string>& Environment() const { return environment_; }
    // Where DOSBox's own messages go, and the folder to start it in.
    std::string LogPath() const;
    const std::string& Folder() const { return folder_; }

    // After DOSBox has ended. Throws EDosRunError when the driver did not load.
    void CheckDriverLoaded() const;
    // The program's standard output (captured runs), with host line ends.
    std::string CapturedOutput() const;
    // The program's exit status; empty when it did not end inside DOSBox.
    std::optional<int> ExitStatus() const;

private:
    std::string folder_;
    std::vector<std::string> command_;
    std::vector<std::string> environment_;
};

} // namespace dw
