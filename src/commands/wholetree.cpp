/*
 * Tells whether a folder is a file system's root or the home folder. Paths are compared as text
 * after normalising; the disk is asked for nothing but device numbers.
 */
#include "commands/wholetree.h"

#include <filesystem>
#include <sys/stat.h>

namespace dw {

namespace {

std::filesystem::path Normal(const std::string& folder) {
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) {
        path = path.parent_path(); // "/home/ann/" is "/home/ann"
    }
    return path;
}

bool MountedHere(const std::filesystem::path& folder) {
    if (folder == folder.root_path()) {
        return true;
    }
    struct stat own {};
    struct stat parent {};
    // stat follows links, so a link to a folder on another device counts as mounted here. A folder
    // that cannot be examined does not.
    if (::stat(folder.c_str(), &own) != 0 || ::stat(folder.parent_path().c_str(), &parent) != 0) {
        return false;
    }
    return own.st_dev != parent.st_dev;
}

} // namespace

WholeTree WholeTreeKind(const std::string& folder, const std::string& homeDir) {
    if (folder.empty()) {
        return WholeTree::None;
    }
    const std::filesystem::path path = Normal(folder);
    if (!path.is_absolute()) {
        return WholeTree::None;
    }
    // Tested first, so a home folder on its own device is reported as FileSystemRoot.
    if (MountedHere(path)) {
        return WholeTree::FileSystemRoot;
    }
    if (!homeDir.empty() && path == Normal(homeDir)) {
        return WholeTree::HomeFolder;
    }
    return WholeTree::None;
}

} // namespace dw
