// The companion with the kill hook of the tests: the first argument is the number of bytes its
// file writes may write before it dies as with kill -9; the rest are the companion's own. At the
// end it tells on standard error how many bytes it wrote.

#include "app/paths.h"
#include "cli/clirun.h"
#include "platform/writefault.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::int64_t allowance = std::stoll(argv[1]);
    dw::testhooks::KillAfterWrittenBytes(allowance);
    const int status =
        dw::cli::RunCli(std::vector<std::string>(argv + 2, argv + argc), dw::ProgramHomeDir());
    std::fprintf(stderr, "written %lld\n",
                 static_cast<long long>(allowance - dw::testhooks::BytesLeftBeforeKill()));
    return status;
}
