/*
 * Wraps descriptors in File objects and turns stat results into FileInfo entries. Opens that may
 * meet something other than a regular file do not block and pass through FromNonBlocking, which
 * refuses it. A failed open still yields a File, with descriptor -1 and the reason in error_,
 * where a failing Write, Seek or SetMode also leaves its errno. ReadFileInfo and FindEntries work
 * through a DirHandle, and mode changes use the entry's own Dir when the path lies in it.
 * MaskMatches puts the DOS rules for extensions on top of GlobMatches.
 */
#include "platform/files.h"

#include "platform/asciicase.h"
#include "platform/dirhandle.h"
#include "platform/filesystem.h"
#include "platform/statinfo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dw {

namespace {

// The mode of entry as the file described by current may carry it: without the set-ID bits of an
// owner or group that the file does not have.
mode_t ModeFor(const struct stat& current, const FileInfo& entry) {
    // A stored 04755 becomes 0755 when the owner differs; otherwise the set-user-ID bit would run
    // the file as a user the entry never named.
    auto mode = static_cast<mode_t>(entry.HostMode & 07777);
    if (static_cast<std::uint32_t>(current.st_uid) != entry.HostOwner) {
        mode &= static_cast<mode_t>(~S_ISUID);
    }
    if (static_cast<std::uint32_t>(current.st_gid) != entry.HostGroup) {
        mode &= static_cast<mode_t>(~S_ISGID);
    }
    return mode;
}

// Changes the mode of path through a descriptor of the file itself, so that a link put in its
// place is never followed; a path of the entry's own name only while it still holds the file the
// entry describes (another name is a copy that takes the entry's mode). addBits are added to the
// mode that entry allows.
bool ChangeMode(const std::string& path, const FileInfo& entry, mode_t addBits) {
    const std::string name(BaseName(path));
    const bool inEntryDir = entry.Dir && path == entry.Dir->Path() + name;
    File file = inEntryDir ? entry.Dir->OpenEntry(name, path)
                           : File::Open(path, File::Mode::Read, File::Links::Refuse);
    if (!file.IsOpen()) {
        return false;
    }
    const bool entrysOwnName = inEntryDir && name == entry.Name;
    // An inode of 0 is taken as no known identity, which cannot be compared. Otherwise a file
    // whose identity differs or cannot be read keeps its mode.
    if (entrysOwnName && entry.Identity.Inode != 0 && file.Identity() != entry.Identity) {
        return false;
    }
    // The extra bits go into a copy of the entry, so SetMode still filters the set-ID bits by the
    // file's present owner and group.
    FileInfo wanted = entry;
    wanted.HostMode |= static_cast<std::uint32_t>(addBits);
    return file.SetMode(wanted);
}

// Glob match with * (any run, dots included) and ? (one character), letter case ignored.
bool GlobMatches(std::string_view mask, std::string_view name) {
    std::size_t m = 0;
    std::size_t n = 0;
    // starMask is the latest * and starName the end of the run it covers so far. On a mismatch the
    // run grows by one character and matching resumes behind the star. For *.TXT and a.b.txt the
    // run becomes a, then a., then a.b, after which .txt fits.
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || UpperAscii(mask[m]) == UpperAscii(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

} // namespace

FileIdentity IdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

static std::uint32_t PermissionBits(mode_t mode) {
    return static_cast<std::uint32_t>(mode & 07777);
}

static std::uint8_t AttributesOf(std::string_view name, const struct stat& st) {
    std::uint8_t attr = 0;
    // Only the owner's write bit counts: mode 0464 is read-only here although the group may write.
    if ((st.st_mode & S_IWUSR) == 0) {
        attr |= faReadOnly;
    }
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
        attr |= faHidden;
    }
    if (S_ISDIR(st.st_mode)) {
        attr |= faDirectory;
    } else if (S_ISREG(st.st_mode)) {
        attr |= faArchive;
    }
    return attr;
}

FileInfo InfoOf(std::string_view name, const struct stat& st) {
    FileInfo info;
    info.Attr = AttributesOf(name, st);
    info.Time = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    info.Size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    info.Name = std::string(name);
    info.HostMode = PermissionBits(st.st_mode);
    info.HostOwner = static_cast<std::uint32_t>(st.st_uid);
    info.HostGroup = static_cast<std::uint32_t>(st.st_gid);
    info.Identity = IdentityOf(st);
    return info;
}

File File::FromNonBlocking(int fd, std::string path, Mode mode) {
    if (fd < 0) {
        // errno is still that of the caller's open, so nothing that could change it may come
        // between that open and this call.
        return File(-1, errno, std::move(path));
    }
    // Opened without blocking, so that a FIFO in a file's place cannot hang the run; only a
    // regular file is taken, and reads and writes then block as usual.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : NotRegularFileError;
        ::close(fd);
        return File(-1, error, std::move(path));
    }
    // Reads of a regular file never stop short for O_NONBLOCK; a file that will be written is
    // made blocking all the same.
    if (mode == Mode::ReadWrite) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            return File(-1, error, std::move(path));
        }
    }
    File file(fd, 0, std::move(path));
    // Taken from the same fstat that accepted the file. They describe it as opened and do not
    // follow later writes, while Size() and Identity() ask the system again.
    file.openedSize_ = static_cast<std::int64_t>(st.st_size);
    file.openedIdentity_ = IdentityOf(st);
    return file;
}

std::string SystemReason(int error) {
    if (error == NotRegularFileError) {
        return "not a regular file";
    }
    if (error == NotOwnFileError) {
        return "not a regular file of the user running the command, or it has another name";
    }
    return std::strerror(error);
}

std::string_view BaseName(std::string_view path) {
    // "dir/sub/" gives "sub"; a lone "/" keeps its delimiter here and ends as an empty name. The
    // view points into the caller's string and must not outlive it.
    while (path.size() > 1 && path.back() == PathDelim) {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind(PathDelim);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

File::File(int fd, int error, std::string path) : fd_(fd), error_(error), path_(std::move(path)) {}

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), openedSize_(other.openedSize_),
      openedIdentity_(other.openedIdentity_),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        openedSize_ = other.openedSize_;
        openedIdentity_ = other.openedIdentity_;
        path_ = std::move(other.path_);
    }
    return *this;
}

File File::Open(const std::string& path, Mode mode, Links links) {
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const int flags =
        (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | noFollow;
    return FromNonBlocking(CurrentFileSystem().Open(path, flags, 0), path, mode);
}

File File::OpenAppend(const std::string& path) {
    // O_APPEND puts each write at the end of the file, whatever Seek did before. A new file gets
    // 0666 less the umask, and a link at the path is followed.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    return FromNonBlocking(CurrentFileSystem().Open(path, flags, 0666), path);
}

File File::OpenOwn(const std::string& path, OwnAccess access) {
    FileSystem& files = CurrentFileSystem();
    const int base = (access == OwnAccess::Append ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC |
                     O_NONBLOCK | O_NOFOLLOW;
    // Opening and creating are separate steps, so O_EXCL never adopts a file made by someone else
    // in between. If that happens, the second round opens and checks that file like any existing
    // one; a name that appears and vanishes in both rounds ends in NotOwnFileError.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = files.Open(path, base, 0);
        if (fd < 0 && errno == ENOENT && access == OwnAccess::Append) {
            fd = files.Open(path, base | O_CREAT | O_EXCL, 0600);
            if (fd < 0 && errno == EEXIST) {
                continue; // made by someone else since the first open: look at it again
            }
        }
        if (fd < 0) {
            // A link at the name fails with ELOOP: it is not a file of ours.
            return File(-1, errno == ELOOP ? NotOwnFileError : errno, path);
        }
        struct stat st {};
        // Asked of the open descriptor, not the path, so the answer holds for the very file that
        // is used. A link count of 2 means that another name reaches the same content.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_nlink != 1) {
            ::close(fd);
            return File(-1, NotOwnFileError, path);
        }
        return FromNonBlocking(fd, path);
    }
    return File(-1, NotOwnFileError, path);
}

File File::CreateExclusive(const std::string& path) {
    const int fd =
        CurrentFileSystem().Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return File(fd, fd < 0 ? errno : 0, path);
}

File File::Create(const std::string& path, Links links) {
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const int fd =
        CurrentFileSystem().Open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | noFollow, 0666);
    return File(fd, fd < 0 ? errno : 0, path);
}

std::int64_t File::Read(void* buffer, std::int64_t count) {
    FileSystem& files = CurrentFileSystem();
    return ReadFully(buffer, count, [&](char* out, std::size_t wanted, std::int64_t) {
        return files.Read(fd_, path_, out, wanted);
    });
}

std::int64_t File::Write(const void* buffer, std::int64_t count) {
    FileSystem& files = CurrentFileSystem();
    const auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const long put = files.Write(fd_, path_, in + done, static_cast<std::size_t>(count - done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            break;
        }
        if (put == 0) {
            error_ = ENOSPC; // a regular file that takes nothing has no room left
            break;
        }
        done += put;
    }
    // If 6 of 10 bytes went out before a failure, the result is 6 and error_ holds the reason; -1
    // means nothing was written. Callers must therefore compare the result with count. A count of
    // 0 gives 0.
    if (done == 0 && count > 0) {
        return -1;
    }
    return done;
}

std::int64_t File::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    // As Read, at offset and without moving the file position: one call instead of a seek and a
    // read, and several threads may read one descriptor.
    FileSystem& files = CurrentFileSystem();
    return ReadFully(buffer, count, [&](char* out, std::size_t wanted, std::int64_t done) {
        return files.ReadAt(fd_, path_, out, wanted, offset + done);
    });
}

bool File::Seek(std::int64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::SeekEnd() {
    if (::lseek(fd_, 0, SEEK_END) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

std::int64_t File::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

bool File::SetTime(const FileTime& time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // access time stays
    times[1].tv_sec = static_cast<time_t>(time.Seconds);
    times[1].tv_nsec = static_cast<long>(time.Nanoseconds);
    if (::futimens(fd_, times) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::SetMode(const FileInfo& entry) {
    struct stat st {};
    // ModeFor judges by the owner and group the file has now. When those are to change as well,
    // SetOwner must come first: only then do matching set-ID bits pass, and a chown may clear bits
    // set before it.
    if (::fstat(fd_, &st) != 0 || ::fchmod(fd_, ModeFor(st, entry)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::Sync() {
    if (::fdatasync(fd_) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::Truncate(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::TryLock(Lock lock) {
    // With LOCK_NB a conflicting lock fails at once, leaving EWOULDBLOCK in error_. The lock
    // belongs to this open of the file and ends when its last descriptor is closed.
    const int operation = (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd_, operation) != 0) {
        if (errno != EINTR) {
            error_ = errno;
            return false;
        }
    }
    return true;
}

std::optional<FileIdentity> File::Identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

std::optional<FileInfo> File::Describe(const std::string& name) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return std::nullopt;
    }
    return InfoOf(name, st);
}

// An ID of -1 leaves that one as it is. The group is tried even if the owner failed, so after a
// false result one of the two may have changed.
bool File::SetOwner(const FileInfo& entry) {
    // One at a time: a user may give a group of theirs while the owner stays as it is.
    const bool owner =
        ::fchown(fd_, static_cast<uid_t>(entry.HostOwner), static_cast<gid_t>(-1)) == 0;
    const bool group =
        ::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(entry.HostGroup)) == 0;
    if (!owner || !group) {
        error_ = errno;
    }
    return owner && group;
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    const int result = ::close(fd_);
    // Cleared whatever close returned: the number may already belong to a file another thread
    // opened, and a second close would hit that one. EINTR therefore counts as closed.
    fd_ = -1;
    if (result != 0 && errno != EINTR) {
        error_ = errno;
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file counts and a dangling one does not;
    // EntryExists uses lstat and sees the link itself.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::string ExpandPath(const std::string& path) {
    // Works on the text alone, so the path need not exist: "/a/./b/../c/" becomes "/a/c/". Links
    // are not resolved, and ".." removes the name before it even if that is a link leading
    // elsewhere.
    std::string full = path;
    if (full.empty() || full[0] != PathDelim) {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        std::string base = cwd ? cwd.get() : "/";
        full = base + PathDelim + full;
    }
    const bool trailingDelim = !path.empty() && path.back() == PathDelim;

    // These are views into full, which must stay unchanged until out is built.
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        const auto slash = rest.find(PathDelim);
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }

    std::string out;
    for (const auto part : parts) {
        out += PathDelim;
        out += part;
    }
    if (out.empty() || trailingDelim) {
        out += PathDelim;
    }
    return out;
}

std::optional<FileInfo> ReadFileInfo(const std::string& path) {
    const std::string_view name = BaseName(path);
    const std::string parent = ExpandPath(path.substr(0, path.size() - name.size()));
    int error = 0;
    if (auto dir = DirHandle::Open(parent.empty() ? "." : parent, error)) {
        return dir->Describe(std::string(name));
    }
    // The parent could not be opened, perhaps for lack of read permission, but a look at the entry
    // may still succeed. The result then has no Dir, so ChangeMode opens the file by path.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return std::nullopt;
    }
    return InfoOf(name, st);
}

bool ClearReadOnly(const std::string& path, const FileInfo& entry) {
    // Starts from the mode stored in entry, not from the file's present one: a stored 0444 gives
    // 0644.
    return ChangeMode(path, entry, S_IWUSR);
}

bool RestoreAttributes(const std::string& path, const FileInfo& entry) {
    return ChangeMode(path, entry, 0);
}

std::vector<FileInfo> FindEntries(const std::string& directory, std::string_view mask,
                                  std::uint8_t attrMask) {
    int error = 0;
    const auto dir = DirHandle::Open(directory.empty() ? std::string(".") : directory, error);
    // A directory that cannot be opened and one without matches look alike to the caller: both
    // give an empty list, and error is dropped.
    return dir ? dir->List(mask, attrMask, error) : std::vector<FileInfo>();
}

bool MaskMatches(std::string_view mask, std::string_view name) {
    if (GlobMatches(mask, name)) {
        return true;
    }
    // "NAME.*" also matches NAME without an extension ("*.*" thus matches every name), and a
    // mask ending in a bare "." matches only names without one.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
        // For *.* and README the first test finds no dot and fails, so the mask is cut to * and
        // matches. For NAME.* the cut mask is NAME, which accepts NAME but not NAMES.
        return name.find('.') == std::string_view::npos &&
               GlobMatches(mask.substr(0, mask.size() - 2), name);
    }
    if (!mask.empty() && mask.back() == '.') {
        return name.find('.') == std::string_view::npos &&
               GlobMatches(mask.substr(0, mask.size() - 1), name);
    }
    return false;
}

} // namespace dw
