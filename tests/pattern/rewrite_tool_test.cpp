// The build tool that writes the shipped pattern files, run as the build runs it.

#include "scan/krvseek.h"
#include "support/tempdir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Both match records contain the bytes of the one anchor, B8 6C 07. A record without an anchor is
// refused at load, as the Broken.Sav case below shows.
constexpr const char* Source = "; anchors\n@ a\nB8 6C 07\n# one 3\nB8 6C 07 %1\n90 %1 ? 91\n"
                               "# two\nB8 6C 07 ?? *04 3D\n??\n";

struct ToolRun {
    // A run that did not exit by itself, for example one ended by a signal, gives -1, which no
    // real exit status (0 to 255) can equal.
    int exitCode = -1;
    std::string errors;
};

ToolRun RunTool(const TempDir& dir, const std::string& arguments) {
    const std::string errors = dir / "stderr.txt";
    // The arguments reach the shell as they stand, so callers put their paths in single quotes
    // themselves. Each run overwrites stderr.txt.
    const std::string command =
        std::string("'") + DATEWISE_REWRITE_TOOL + "' " + arguments + " 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errors)};
}

// Gives the bytes the tool should produce, by making the same calls inside the test. The separate
// output name keeps the tool's Pattern.KRV intact for comparison.
std::string WrittenInProcess(const TempDir& dir, std::uint32_t seed) {
    TKRVSeek seek;
    seek.LoadPatterns(dir / "Pattern.Sav");
    std::mt19937 random(seed);
    WritePatterns(*seek.Patterns, dir / "InProcess.KRV", random);
    return ReadBytes(dir / "InProcess.KRV");
}

TEST(RewriteTool, WritesWhatWritePatternsWritesWithAFixedDefaultSeed) {
    TempDir dir;
    WriteBytes(dir / "Pattern.Sav", Source);
    const std::string args = "'" + (dir / "Pattern.Sav") + "' '" + (dir / "Pattern.KRV") + "'";
    const ToolRun first = RunTool(dir, args);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    const std::string written = ReadBytes(dir / "Pattern.KRV");
    // 1950 is the seed the tool must use when no --seed is given.
    EXPECT_EQ(written, WrittenInProcess(dir, 1950));
    EXPECT_EQ(RunTool(dir, args).exitCode, 0);
    EXPECT_EQ(ReadBytes(dir / "Pattern.KRV"), written); // reproducible

    ASSERT_EQ(RunTool(dir, args + " --seed 7").exitCode, 0);
    EXPECT_EQ(ReadBytes(dir / "Pattern.KRV"), WrittenInProcess(dir, 7));
}

TEST(RewriteTool, ReportsErrorsWithAFullStopAndExitCode1) {
    TempDir dir;
    WriteBytes(dir / "Broken.Sav", "# A\nB8\n??\n");
    WriteBytes(dir / "Pattern.Sav", Source);
    const std::string missing = dir / "None.Sav";
    struct Case {
        std::string arguments;
        std::string errors; // empty: any usage text
    };
    // In order: a missing source, a source that fails to load, an output folder that does not
    // exist, no arguments, a seed that is not a number and an unknown option.
    const std::vector<Case> cases = {
        {"'" + missing + "' '" + (dir / "out.KRV") + "'",
         "datewise-rewrite: Pattern File \"" + missing + "\" is Not Found .\n"},
        {"'" + (dir / "Broken.Sav") + "' '" + (dir / "out.KRV") + "'",
         "datewise-rewrite: Match record A not Include in scheme record.\n"},
        {"'" + (dir / "Pattern.Sav") + "' '" + (dir / "no/out.KRV") + "'", ""},
        {"", ""},
        {"'" + (dir / "Pattern.Sav") + "' '" + (dir / "out.KRV") + "' --seed x", ""},
        {"'" + (dir / "Pattern.Sav") + "' '" + (dir / "out.KRV") + "' --sed 4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(dir, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        if (!c.errors.empty()) {
            EXPECT_EQ(run.errors, c.errors);
        } else {
            // Where the wording is not fixed, the tool must still print something.
            EXPECT_FALSE(run.errors.empty());
        }
    }
}

} // namespace
} // namespace dw
