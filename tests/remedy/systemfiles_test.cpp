// A Fix with yes to all over copies of the system's own libraries and programs, where the shipped
// patterns find instances: they are 32- and 64-bit code, and not one byte may change.

#include "log/outputslots.h"
#include "platform/files.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace dw::testing {
namespace {

namespace fs = std::filesystem;

const char* const Folders[] = {"/usr/lib/x86_64-linux-gnu", "/usr/lib/i386-linux-gnu", "/usr/bin"};
// Bounds that keep the test quick: files looked at per folder, their size, files taken.
constexpr std::size_t FilesLookedAtPerFolder = 300;
constexpr std::uintmax_t MaxFileSize = 4u << 20;
constexpr std::size_t MaxFilesTaken = 40;

// Regular files where a Search with the pattern file finds an instance, in name order.
std::vector<std::string> FilesWithInstances(const std::string& patterns, const TempDir& dir) {
    RecordingDisplay display;
    ScriptedQuestions questions;
    TKRVSeek seek(&display, &questions);
    seek.LoadPatterns(patterns);
    seek.Outputs.OpenOutput(LogSlot, dir / "select.log");
    std::vector<std::string> found;
    for (const char* folder : Folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file(error) && !entry.is_symlink(error) &&
                entry.file_size(error) <= MaxFileSize) {
                names.push_back(entry.path().string());
            }
        }
        std::sort(names.begin(), names.end());
        names.resize(std::min(names.size(), FilesLookedAtPerFolder));
        for (const std::string& name : names) {
            const auto info = ReadFileInfo(name);
            if (info && found.size() < MaxFilesTaken && seek.SearchFile(name, *info) > 0) {
                found.push_back(name);
            }
        }
    }
    seek.Outputs.CloseOutput(LogSlot);
    return found;
}

TEST(SystemFiles, YesAllFixChangesNoByteOfTheSystemsLibrariesAndPrograms) {
    std::size_t taken = 0;
    for (const char* patterns : {PATTERN_KRV, SEARCH_KRV}) {
        TempDir dir;
        const std::vector<std::string> files = FilesWithInstances(patterns, dir);
        if (files.empty()) {
            continue;
        }
        taken += files.size();
        std::vector<std::pair<std::string, std::string>> copies; // original, copy
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string copy =
                dir / ("tree/" + std::to_string(i) + "_" + fs::path(files[i]).filename().string());
            WriteBytes(copy, ReadBytes(files[i]));
            copies.emplace_back(files[i], copy);
        }
        const std::string out = dir / "fix.out";
        const std::string command = std::string("'") + CLI_PATH +
                                    "' fix --yes-all --all-files --no-backup --patterns '" +
                                    patterns + "' --log '" + (dir / "KRVFind.Log") + "' '" +
                                    (dir / "tree") + "' >'" + out + "' 2>&1 </dev/null";
        // Status 1: the run completed and left the instances it found unchanged.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadBytes(out);
        EXPECT_NE(ReadBytes(out).find(" 0 instance(s) modified in 0 File(s)"), std::string::npos)
            << ReadBytes(out);
        for (const auto& [original, copy] : copies) {
            EXPECT_TRUE(ReadBytes(copy) == ReadBytes(original)) << original << " was changed";
        }
    }
    if (taken == 0) {
        GTEST_SKIP() << "no system file here holds an instance";
    }
}

} // namespace
} // namespace dw::testing
