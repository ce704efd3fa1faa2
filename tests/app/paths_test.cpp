#include "app/paths.h"
#include "platform/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(JoinPath, AddsOneSeparatorOnly) {
    EXPECT_EQ(JoinPath("/apps/", "*.*"), "/apps/*.*");
    EXPECT_EQ(JoinPath("/apps", "*.*"), "/apps/*.*");
    EXPECT_EQ(JoinPath("", "*.*"), "/*.*");
    EXPECT_EQ(DrivePart("C:\\TOOLS"), "C:");
    EXPECT_EQ(DrivePart("/opt/tools"), "");
}

} // namespace
} // namespace dw
