#include "commands/wholetree.h"
#include "support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace dw {
namespace {

// What the window asks about before a command: the whole home folder (however it is written) and
// a file system's root; a folder inside either, or a relative text, is an ordinary target.
TEST(WholeTreeKind, NamesTheHomeFolderAndFileSystemRoots) {
    testing::TempDir home;
    std::filesystem::create_directory(home / "dos");
    const struct {
        std::string folder;
        WholeTree kind;
    } cases[] = {
        {"/", WholeTree::FileSystemRoot},
        {"//", WholeTree::FileSystemRoot},
        {home.Path(), WholeTree::HomeFolder},
        {home.Path() + "/", WholeTree::HomeFolder},
        {home / "dos/..", WholeTree::HomeFolder},
        {home / "dos", WholeTree::None},
        {home / "dos/", WholeTree::None},
        {"dos", WholeTree::None},
        {"", WholeTree::None},
    };
    for (const auto& [folder, kind] : cases) {
        EXPECT_EQ(WholeTreeKind(folder, home.Path()), kind) << folder;
    }
    EXPECT_EQ(WholeTreeKind(home.Path(), ""), WholeTree::None);
}

// A folder on a device of its own (a mount point such as /proc) is a root too.
TEST(WholeTreeKind, AMountPointIsAFileSystemRoot) {
    struct stat proc {};
    struct stat root {};
    if (::stat("/proc", &proc) != 0 || ::stat("/", &root) != 0 || proc.st_dev == root.st_dev) {
        GTEST_SKIP() << "no /proc mounted on its own";
    }
    EXPECT_EQ(WholeTreeKind("/proc", "/home/ann"), WholeTree::FileSystemRoot);
    EXPECT_EQ(WholeTreeKind("/proc/self", "/home/ann"), WholeTree::None);
}

} // namespace
} // namespace dw
