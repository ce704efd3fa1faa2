#pragma once

// A small executable copied into a test tree and kept running, so that the file is "in use":
// opening it for writing fails with ETXTBSY, also for root.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dw::testing {

class RunningProgram {
public:
    // Copies /bin/sleep to path, with `appended` after its last byte (a place for test data that
    // the program never reads), and starts it. glibc's posix_spawn returns after the exec, so the
    // file is busy from then on.
    explicit RunningProgram(const std::string& path, const std::string& appended = {}) {
        std::filesystem::copy_file("/bin/sleep", path,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!appended.empty()) {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(appended.data(), static_cast<std::streamsize>(appended.size()));
        }
        std::string program = path;
        std::string seconds = "600";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start " + path);
        }
    }
    ~RunningProgram() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    pid_t pid_ = -1;
};

} // namespace dw::testing
