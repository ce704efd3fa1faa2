#include "commands/paths.h"
#include "platform/files.h"
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace dw {
namespace {

// The files the program writes stay beside it where that folder can be written, and go to the
// user's data folder where it cannot (an installed program folder belongs to root).
TEST(WritableHomeDir, FallsBackToTheUserDataFolder) {
    testing::TempDir data;
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);

    testing::TempDir home;
    EXPECT_EQ(WritableHomeDir(home.Path()), home.Path());
    const std::string fallback = data / "OrvaneDateWisePlus";
    EXPECT_EQ(WritableHomeDir(home / "no such folder"), fallback);
    EXPECT_TRUE(DirectoryExists(fallback));

    if (before != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// An installed program (prefix/bin) reads its files from prefix/share/orvane-datewise; a build
// folder has no such neighbour and keeps them beside the program.
TEST(HomeDirBeside, PrefersTheInstalledDataFolder) {
    testing::TempDir prefix;
    const std::string bin = prefix / "bin";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(HomeDirBeside(bin), bin);
    std::filesystem::create_directories(prefix / "share/orvane-datewise");
    EXPECT_EQ(HomeDirBeside(bin), prefix / "share/orvane-datewise");
    // Only a folder counts: a file of that name is no data folder.
    testing::TempDir other;
    std::filesystem::create_directories(other / "bin");
    std::filesystem::create_directories(other / "share");
    std::ofstream(other / "share/orvane-datewise") << "x";
    EXPECT_EQ(HomeDirBeside(other / "bin"), other / "bin");
}

TEST(JoinPath, AddsOneSeparatorOnly) {
    EXPECT_EQ(JoinPath("/apps/", "*.*"), "/apps/*.*");
    EXPECT_EQ(JoinPath("/apps", "*.*"), "/apps/*.*");
    EXPECT_EQ(JoinPath("", "*.*"), "/*.*");
    EXPECT_EQ(DrivePart("C:\\TOOLS"), "C:");
    EXPECT_EQ(DrivePart("/opt/tools"), "");
}

} // namespace
} // namespace dw
