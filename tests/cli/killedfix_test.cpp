// Fix killed (kill -9) at many points of its work on a small tree: Undo then brings every file back
// byte for byte, with its mode and time, and no copy under a real copy's name is cut off.

#include "log/scanfixture.h"
#include "scan/fixing.h"
#include "scan/walk.h"

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

namespace dw::testing {
namespace {

constexpr int KillPoints = 20;

struct Original {
    std::string name;
    std::string bytes;
    mode_t mode;
};

// Fix runs in a child process because SIGKILL ends the whole process that receives it; Undo then
// runs in the test's own process.
class KilledFixTest : public ScanRunTest {
protected:
    KilledFixTest() {
        std::filesystem::copy_file(DATEWISE_KILLED_CLI_BINARY, binary);
        std::filesystem::permissions(binary, std::filesystem::perms::owner_all);
        options.BackupModified = true;
    }

    void PutTree() {
        std::filesystem::remove_all(tree.Path());
        std::filesystem::create_directory(tree.Path());
        for (const Original& file : originals) {
            Put(file.name, file.bytes, file.mode);
        }
        // The log and its .Attrib file go too, so that no round starts with records left by the
        // one before.
        for (const std::string& path : {options.LogFile, options.LogFile + ".Attrib"}) {
            std::filesystem::remove(path);
        }
    }

    // The killed companion's status and what it said on standard error.
    std::pair<int, std::string> Fix(std::int64_t allowance) {
        const std::string errPath = home / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        ::setenv("DATEWISE_TEST_KILL_AFTER", std::to_string(allowance).c_str(), 1);
        std::vector<std::string> words{binary,  "fix",           "--yes-all",
                                       "--log", options.LogFile, tree.Path()};
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must stay alive and unchanged until
        // the spawn has returned.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        // Stays -1 if the spawn fails; otherwise it becomes the raw wait status, to be taken apart
        // with WIFEXITED or WIFSIGNALED and not compared with an exit code.
        int status = -1;
        // Passing environ is what hands the child the allowance set above, so the variable may be
        // cleared only after this call.
        if (::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            ::waitpid(pid, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::unsetenv("DATEWISE_TEST_KILL_AFTER");
        return {status, ReadBytes(errPath)};
    }

    // Built from the base class's home, so it is ready before the constructor body copies the
    // program there.
    const std::string binary = home / "datewise-cli-killed";
    const std::vector<Original> originals = {
        {"A.COM", Filler(300, 1) + Instance(1, 2) + Filler(40, 2) + Instance(3, 4), 0644},
        {"READONLY.COM", Filler(2000, 3) + Instance(5, 6), 0444},
        {"sub/B.COM", Instance(7, 8) + Filler(900, 4) + Instance(9, 10) + Filler(10), 0755},
        {"sub/CLEAN.COM", Filler(500, 5), 0644},
    };
};

TEST_F(KilledFixTest, UndoRestoresEveryFileAfterAKillAtAnyPoint) {
    PutTree();
    const TreeSnapshot pristine = SnapshotTree(tree.Path());
    // An allowance of 2^40 bytes is far more than this tree needs, so the run finishes and reports
    // how much a whole Fix writes.
    const auto [fullStatus, said] = Fix(std::int64_t{1} << 40);
    ASSERT_TRUE(WIFEXITED(fullStatus)) << said;
    // The 8 skips the length of the marker and its space, so a last line of "written 5120" gives
    // 5120.
    const std::int64_t total = std::stoll(said.substr(said.rfind("written ") + 8));
    ASSERT_GT(total, 0);

    for (int point = 1; point <= KillPoints; ++point) {
        // Dividing by one more than KillPoints keeps even the last allowance below the total, so
        // each run should die before its end: a total of 2100 gives 100, 200 and so on up to 2000.
        const std::int64_t allowance = total * point / (KillPoints + 1);
        PutTree();
        const auto [status, ignored] = Fix(allowance);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << allowance;

        display.Messages.clear();
        ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "") << allowance;
        const TreeSnapshot after = SnapshotTree(tree.Path());
        // Going through pristine and not after means that copies left in the tree do not count as
        // differences.
        for (const auto& [path, state] : pristine) {
            ASSERT_TRUE(after.contains(path)) << path;
            EXPECT_EQ(after.at(path), state) << path << " after a kill at byte " << allowance;
        }
        // A copy under a real copy's name is whole; a cut-off one keeps its unfinished name.
        for (const auto& [path, state] : after) {
            const std::string_view extension = ExtensionOf(path);
            if (extension.starts_with(BackupMarker) && !path.ends_with("~")) {
                // The copy differs from its source only in the last four characters, the dot and
                // extension, and every file in originals ends in .COM; at() throws if the name
                // built here is not one of them.
                const std::string original = path.substr(0, path.size() - 4) + ".COM";
                EXPECT_EQ(state.bytes, pristine.at(original).bytes) << path;
            }
        }
    }
}

} // namespace
} // namespace dw::testing
