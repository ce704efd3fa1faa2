// The companion with the test hooks, set through the environment: DATEWISE_TEST_KILL_AFTER is the
// number of bytes its file writes may write before it dies as with kill -9 (at the end it tells on
// standard error how many bytes it wrote); DATEWISE_TEST_UNREADABLE names a file whose opens fail
// with an input/output error, which root's permissions cannot stand in for.

#include "commands/paths.h"
#include "cli/clirun.h"
#include "support/writefault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* killAfter = std::getenv("DATEWISE_TEST_KILL_AFTER");
    const std::int64_t allowance = killAfter != nullptr ? std::stoll(killAfter) : -1;
    dw::testhooks::KillAfterWrittenBytes(allowance);
    if (const char* unreadable = std::getenv("DATEWISE_TEST_UNREADABLE")) {
        dw::testhooks::FailOpens(unreadable, EIO);
    }
    const int status =
        dw::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), dw::ProgramHomeDir());
    if (killAfter != nullptr) {
        std::fprintf(stderr, "written %lld\n",
                     static_cast<long long>(allowance - dw::testhooks::BytesLeftBeforeKill()));
    }
    return status;
}
