#include "platform/dirhandle.h"

#include "platform/statinfo.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dw {

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string WithDelim(std::string path) {
    if (path.empty() || path.back() != PathDelim) {
        path += PathDelim;
    }
    return path;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

DirHandle::DirHandle(int fd, std::string path) : fd_(fd), path_(WithDelim(std::move(path))) {}

DirHandle::~DirHandle() {
    ::close(fd_);
}

std::shared_ptr<const DirHandle> DirHandle::Open(const std::string& path, int& error) {
    error = 0;
    const int fd = CurrentFileSystem().Open(path, DirectoryFlags, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<const DirHandle>(new DirHandle(fd, path));
}

std::shared_ptr<const DirHandle> DirHandle::OpenSub(const std::string& name, int& error) const {
    const std::string fullPath = path_ + name;
    error = 0;
    const int fd = CurrentFileSystem().OpenAt(fd_, name, fullPath, DirectoryFlags | O_NOFOLLOW, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<const DirHandle>(new DirHandle(fd, fullPath));
}

std::optional<FileIdentity> DirHandle::Identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

std::vector<FileInfo> DirHandle::List(std::string_view mask, std::uint8_t attrMask,
                                      int& error) const {
    std::vector<FileInfo> entries;
    // A descriptor of its own: the listing reads from the start and closes it when done.
    const int listFd = ::openat(fd_, ".", DirectoryFlags);
    std::unique_ptr<DIR, DirCloser> dir(listFd < 0 ? nullptr : ::fdopendir(listFd));
    if (!dir) {
        error = errno;
        if (listFd >= 0) {
            ::close(listFd);
        }
        return entries;
    }
    error = 0;
    const bool wantDirectories = (attrMask & faDirectory) != 0;
    const auto self = shared_from_this();
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name(item->d_name);
        if (name == "." || name == ".." || !MaskMatches(mask, name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd_, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone since it was listed
        }
        if (wantDirectories ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
            continue;
        }
        FileInfo info = InfoOf(name, st);
        info.Dir = self;
        entries.push_back(std::move(info));
        errno = 0;
    }
    if (errno != 0) {
        error = errno;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.Name < b.Name; });
    return entries;
}

std::optional<FileInfo> DirHandle::Describe(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return std::nullopt;
    }
    FileInfo info = InfoOf(name, st);
    info.Dir = shared_from_this();
    return info;
}

File DirHandle::OpenEntry(const std::string& name, const std::string& fullPath,
                          File::Mode mode) const {
    const int access = mode == File::Mode::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = CurrentFileSystem().OpenAt(fd_, name, fullPath,
                                              access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    return File::FromNonBlocking(fd, fullPath);
}

File DirHandle::CreateNew(const std::string& name, const std::string& fullPath) const {
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    return File::FromNonBlocking(CurrentFileSystem().OpenAt(fd_, name, fullPath, flags, 0600),
                                 fullPath);
}

bool DirHandle::Exists(const std::string& name) const {
    struct stat st {};
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool DirHandle::Remove(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool DirHandle::MoveToFreeName(const std::string& from, const std::string& to, int& error) const {
    // A hard link fails where the name is taken, where a rename would replace what is there.
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) {
        error = errno;
        return false;
    }
    ::unlinkat(fd_, from.c_str(), 0);
    return true;
}

} // namespace dw
