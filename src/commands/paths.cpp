/*
 * Works out which host folders the program reads from and writes to, and splits and joins path
 * text. ProgramHomeDir hands the running program's folder to HomeDirBeside; WritableHomeDir can
 * replace a home folder with a per-user one.
 */
#include "commands/paths.h"

#include "platform/files.h"
#include "platform/userdata.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace dw {

std::string ProgramHomeDir() {
    std::error_code error;
    // The link names the running file itself, whatever the current directory or the command it was
    // started by.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string full = error ? std::string() : self.string();
    const auto last = full.rfind(PathDelim);
    return HomeDirBeside(last == std::string::npos ? std::string() : full.substr(0, last));
}

std::string HomeDirBeside(const std::string& programDir) {
    // "/usr/bin" gives "/usr/share/orvane-datewise". parent_path works on the text alone, so a
    // trailing separator would yield the wrong parent.
    const std::filesystem::path installed =
        std::filesystem::path(programDir).parent_path() / "share" / "orvane-datewise";
    return DirectoryExists(installed.string()) ? installed.string() : programDir;
}

std::string WritableHomeDir(const std::string& homeDir) {
    if (::access(homeDir.c_str(), W_OK) == 0) {
        return homeDir;
    }
    const std::string dataDir = UserDataDir();
    if (dataDir.empty()) {
        return homeDir; // no folder of the user's own: writing there fails, and says why
    }
    std::error_code error;
    // The error is not reported here; it shows when a file is written.
    std::filesystem::create_directories(dataDir, error);
    return dataDir;
}

std::string DrivePart(const std::string& text) {
    const auto colon = text.rfind(':');
    return colon == std::string::npos ? std::string() : text.substr(0, colon + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == PathDelim) {
        return dir + name;
    }
    return dir + PathDelim + name;
}

} // namespace dw
