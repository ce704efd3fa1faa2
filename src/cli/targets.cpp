/*
 * Reads target names from a stream and asks the file system about single targets, following links.
 * LookUp is the shared probe: TargetProblem turns its error and flags into a message,
 * NamesDirectory into a yes or no.
 */
#include "cli/targets.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace dw::cli {

namespace {

// errno of the look-up; 0 when path exists. isDirectory tells what it is.
int LookUp(const std::string& path, bool& isDirectory, bool& isFile) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    // The flags are set on success alone, so callers initialise them.
    isDirectory = S_ISDIR(st.st_mode);
    isFile = S_ISREG(st.st_mode);
    return 0;
}

} // namespace

std::vector<std::string> ReadNames(std::istream& in, bool nullSeparated) {
    std::vector<std::string> names;
    std::string name;
    while (std::getline(in, name, nullSeparated ? '\0' : '\n')) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string TargetProblem(const std::string& target) {
    bool isDirectory = false;
    bool isFile = false;
    int error = LookUp(target, isDirectory, isFile);
    if (error == 0) {
        return isDirectory || isFile ? std::string() : "Not a regular file or directory";
    }
    const auto slash = target.rfind('/');
    const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
    // Only a path that does not exist is tried as a mask. An existing file with * in its name was
    // accepted above, and errors such as a denied permission are reported as they are.
    if (error != ENOENT || last.find_first_of("*?") == std::string::npos) {
        return std::strerror(error);
    }
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    error = LookUp(directory, isDirectory, isFile);
    if (error != 0) {
        return std::strerror(error);
    }
    return isDirectory ? std::string() : std::strerror(ENOTDIR);
}

bool NamesDirectory(const std::string& target) {
    bool isDirectory = false;
    bool isFile = false;
    return LookUp(target, isDirectory, isFile) == 0 && isDirectory;
}

} // namespace dw::cli
