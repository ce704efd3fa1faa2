// Every system call of a small Fix and of its Undo fails once, each in turn (an interposed
// library makes it fail): after each, every file is either as it was or as a Fix without failure
// leaves it, byte for byte with its mode and time; a run that left anything undone says so with
// the system's reason and ends incomplete (status 2); and an Undo afterwards gives back every
// file as it was.

#include "log/scanfixture.h"
#include "support/dosimage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace dw::testing {
namespace {

constexpr const char* Calls[] = {"open",   "listing",  "read",   "write", "fdatasync",
                                 "fchmod", "futimens", "linkat", "close"};
// Each call of a kind is failed in turn; a kind with more calls than this has its first ones
// failed (the later ones are of the same sort: the same file work in a later file).
constexpr long MaxPerKind = 40;

struct Fault {
    std::string call;
    long nth = 0;
    bool sticky = false;
    int error = EIO;
};

struct Ran {
    int status = -1;
    std::string said; // standard output and standard error
};

class FaultInjectionTest : public ::testing::Test {
protected:
    FaultInjectionTest() {
        std::filesystem::create_directories(root / "home");
        std::filesystem::copy_file(DATEWISE_CLI_BINARY, root / "home/datewise-cli");
        std::filesystem::permissions(root / "home/datewise-cli", std::filesystem::perms::owner_all);
        // With SUB AX,1900, whose year kept whole goes with its format in Y.COM: two rewrites
        // that a failed call must leave both in place or both out.
        WriteBytes(root / "home/Pattern.KRV", std::string(TestPatterns) +
                                                  "@ 1\r\n2D 6C 07\r\n# SUB1900\r\n2D 6C 07\r\n"
                                                  "CD 81 90\r\n");
    }

    std::string Tree() const { return root / "tree"; }
    std::string Data() const { return root / "data"; }

    void PutTree() {
        std::filesystem::remove_all(Tree());
        std::filesystem::remove_all(Data());
        std::filesystem::create_directories(Tree() + "/sub");
        std::filesystem::create_directories(Data() + "/OrvaneDateWisePlus");
        const struct {
            const char* name;
            std::string bytes;
            mode_t mode;
        } files[] = {
            {"A.COM", Filler(300, 1) + Instance(1, 2) + Filler(40, 2) + Instance(3, 4), 0644},
            {"RO.COM", Filler(200, 3) + Instance(5, 6) + Filler(30), 0444},
            {"sub/B.COM", Instance(7, 8) + Filler(90, 4), 0755},
            {"sub/Y.COM", Century19Program(), 0644},
        };
        for (const auto& file : files) {
            const std::string path = Tree() + "/" + file.name;
            WriteBytes(path, file.bytes);
            ::chmod(path.c_str(), file.mode);
            SetOldMtime(path, 946684800 + static_cast<std::int64_t>(std::strlen(file.name)),
                        123456789);
        }
    }

    // The files the tree began with, as they are now (copies the run made are left out).
    TreeSnapshot Originals() const {
        TreeSnapshot all = SnapshotTree(Tree());
        TreeSnapshot originals;
        for (const char* name : {"A.COM", "RO.COM", "sub/B.COM", "sub/Y.COM"}) {
            const std::string path = Tree() + "/" + name;
            if (all.contains(path)) {
                originals[path] = all.at(path);
            }
        }
        return originals;
    }

    Ran Companion(const std::string& command, const Fault& fault,
                  std::map<std::string, long>* counts = nullptr) {
        const std::string outPath = root / "said";
        const std::string countsPath = root / "counts";
        std::vector<std::string> words{root / "home/datewise-cli", command, "--jobs", "1", "--log",
                                       Data() + "/KRVFind.Log",    Tree()};
        if (command == "fix") {
            words.insert(words.begin() + 2, "--yes-all");
        }
        std::vector<std::string> environment = {"LD_PRELOAD=" DATEWISE_FAULT_LIBRARY,
                                                "DW_FAULT_ROOT=" + root.Path(),
                                                "DW_FAULT_CALL=" + fault.call,
                                                "DW_FAULT_NTH=" + std::to_string(fault.nth),
                                                "DW_FAULT_ERRNO=" + std::to_string(fault.error),
                                                "DW_FAULT_COUNTS=" + countsPath,
                                                "XDG_DATA_HOME=" + Data(),
                                                "HOME=" + root / "home",
                                                "PATH=/usr/bin:/bin"};
        if (fault.sticky) {
            environment.emplace_back("DW_FAULT_STICKY=1");
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        Ran ran;
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        ran.said = ReadBytes(outPath);
        if (counts != nullptr) {
            std::istringstream lines(ReadBytes(countsPath));
            std::string call;
            long number = 0;
            while (lines >> call >> number) {
                (*counts)[call] = number;
            }
        }
        return ran;
    }

    // Every file is as it was or as a Fix leaves it; when not all are as the run without a
    // failure left them, the run said why and ended incomplete.
    // Nothing goes wrong in silence: where the files are not as the run without a failure left
    // them (some instances changed or put back, a mode or time not back), the run said why with
    // the system's reason and ended incomplete; the Undo afterwards shows that nothing was lost.
    void ExpectNoHarm(const Ran& ran, const TreeSnapshot& expected, const Fault& fault,
                      const std::string& what) {
        if (Originals() == expected) {
            return;
        }
        EXPECT_EQ(ran.status, 2) << what << "\n" << ran.said;
        EXPECT_NE(ran.said.find(std::strerror(fault.error)), std::string::npos) << what << "\n"
                                                                                << ran.said;
    }

    // linkat: whether the command makes copies (Undo makes none).
    std::vector<Fault> FaultsOf(const std::map<std::string, long>& counts, bool linkat) {
        std::vector<Fault> faults;
        for (const std::string call : Calls) {
            if (call == "linkat" && !linkat) {
                continue;
            }
            const long count = counts.contains(call) ? counts.at(call) : 0;
            EXPECT_GT(count, 0) << call << " was never called: the test misses it";
            for (long nth = 1; nth <= std::min(count, MaxPerKind); ++nth) {
                faults.push_back({call, nth});
            }
        }
        // Out of descriptors from some open on: every later open fails too.
        for (long nth = 1; nth <= std::min(counts.at("open"), MaxPerKind); nth += 3) {
            faults.push_back({"open", nth, true, EMFILE});
        }
        faults.push_back({"listing", 2, false, EMFILE});
        return faults;
    }

    TempDir root;
};

TEST_F(FaultInjectionTest, EveryFailedCallOfFixIsToldAndHarmsNoFile) {
    PutTree();
    const TreeSnapshot pristine = Originals();
    std::map<std::string, long> counts;
    const Ran clean = Companion("fix", {}, &counts);
    ASSERT_EQ(clean.status, 0) << clean.said;
    const TreeSnapshot fixed = Originals();
    ASSERT_NE(fixed, pristine);
    ASSERT_NE(fixed.at(Tree() + "/sub/Y.COM"), pristine.at(Tree() + "/sub/Y.COM")) << clean.said;

    const std::vector<Fault> faults = FaultsOf(counts, true);
    RecordProperty("faults", static_cast<int>(faults.size()));
    for (const Fault& fault : faults) {
        const std::string what = "fix, " + fault.call + " #" + std::to_string(fault.nth) +
                                 (fault.sticky ? " on" : "") + ", " + std::strerror(fault.error);
        PutTree();
        const Ran ran = Companion("fix", fault);
        ExpectNoHarm(ran, fixed, fault, what);
        const Ran undo = Companion("undo", {});
        EXPECT_EQ(Originals(), pristine) << what << "\n" << ran.said << undo.said;
        if (HasFailure()) {
            return; // one case in full is clearer than the same fault in every later one
        }
    }
}

TEST_F(FaultInjectionTest, EveryFailedCallOfUndoIsToldAndHarmsNoFile) {
    PutTree();
    const TreeSnapshot pristine = Originals();
    ASSERT_EQ(Companion("fix", {}).status, 0);
    std::map<std::string, long> counts;
    ASSERT_EQ(Companion("undo", {}, &counts).status, 0);
    ASSERT_EQ(Originals(), pristine);

    const std::vector<Fault> faults = FaultsOf(counts, false);
    RecordProperty("faults", static_cast<int>(faults.size()));
    for (const Fault& fault : faults) {
        const std::string what = "undo, " + fault.call + " #" + std::to_string(fault.nth) +
                                 (fault.sticky ? " on" : "") + ", " + std::strerror(fault.error);
        PutTree();
        ASSERT_EQ(Companion("fix", {}).status, 0) << what;
        const Ran ran = Companion("undo", fault);
        ExpectNoHarm(ran, pristine, fault, what);
        Companion("undo", {});
        EXPECT_EQ(Originals(), pristine) << what << "\n" << ran.said;
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace dw::testing
