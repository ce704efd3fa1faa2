/*
 * Reaches directories through descriptors while capping how many are open at once. Open and
 * OpenSub build handles that keep their parents alive, and work on entries first takes a Pin from
 * Use, which reopens a closed descriptor through the ancestors and holds it until the Pin ends.
 * One list under one mutex orders the open handles, and TrimLocked closes from its back. Pinning
 * an open handle skips that mutex, so pins_ alone decides whether fd_ may be used. The methods
 * with Locked in their names expect their caller to hold the mutex.
 */
#include "platform/dirhandle.h"

#include "platform/filesystem.h"
#include "platform/statinfo.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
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

// The descriptors of all handles: the handles holding one, most recently used first.
struct DirBudget {
    std::mutex mutex;
    // Under the mutex this holds exactly the handles whose pins_ is 0 or more; where_ is valid
    // only while its handle is listed.
    std::list<const DirHandle*> open;
    std::size_t limit = 0;

    DirBudget() {
        // A quarter of the open-file limit: the rest is for the files searched, the log and what
        // the program around the walk holds.
        struct rlimit files {};
        // A soft limit of 1024 gives 256 handles, one of 40 is raised from 10 to 16, and a very
        // large one stops at 4096. If the limit cannot be read, 1024 is assumed.
        const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
        limit = static_cast<std::size_t>(std::clamp<rlim_t>(soft / 4, 16, 4096));
    }
};

DirBudget& Budget() {
    static DirBudget budget;
    return budget;
}

std::optional<FileIdentity> IdentityOfFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return IdentityOf(st);
}

} // namespace

// A descriptor held open while it is used.
class DirHandle::Pin {
public:
    // A failed Use gives a Pin with descriptor -1; dropping the handle here keeps the destructor
    // from taking back a count that was never added.
    Pin(const DirHandle* handle, int fd) : handle_(fd >= 0 ? handle : nullptr), fd_(fd) {}
    ~Pin() {
        if (handle_ != nullptr) {
            handle_->Unpin();
        }
    }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    explicit operator bool() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

private:
    const DirHandle* handle_;
    int fd_;
};

DirHandle::DirHandle(int fd, std::string path, std::shared_ptr<const DirHandle> parent,
                     std::string name)
    : fd_(fd), path_(WithDelim(std::move(path))), parent_(std::move(parent)),
      name_(std::move(name)) {
    identity_ = IdentityOfFd(fd).value_or(FileIdentity{});
    DirBudget& budget = Budget();
    const std::lock_guard lock(budget.mutex);
    budget.open.push_front(this);
    where_ = budget.open.begin();
    TrimLocked();
}

// Over the budget, the handles used longest ago that nobody uses right now give their
// descriptors back; one used since the last look goes to the front instead, once.
void DirHandle::TrimLocked() {
    DirBudget& budget = Budget();
    std::size_t looked = 0;
    auto it = budget.open.end();
    // A handle with used_ set loses the flag and moves to the front, so that a later look can
    // close it. With a limit of 16 and 17 unpinned handles, all flagged, 17 looks clear the flags
    // and the 18th closes the one that was last at the start. The moves do not shorten the list,
    // so the looks are capped at twice its size. While handles are pinned the budget is a target,
    // not a hard limit.
    while (budget.open.size() > budget.limit && it != budget.open.begin() &&
           looked++ < 2 * budget.open.size()) {
        --it;
        const DirHandle* oldest = *it;
        // Taken first, because the splice moves this node to the front and CloseLocked erases it.
        const auto next = std::next(it);
        if (oldest->used_.exchange(false, std::memory_order_relaxed)) {
            budget.open.splice(budget.open.begin(), budget.open, it);
        } else {
            oldest->CloseLocked();
        }
        it = next;
    }
}

DirHandle::~DirHandle() {
    // The lock ends with this body, before parent_ is released. That release may destroy the
    // parent, whose destructor takes the same mutex, and the mutex is not recursive.
    const std::lock_guard lock(Budget().mutex);
    CloseLocked();
}

bool DirHandle::CloseLocked() const {
    int unused = 0;
    // Only 0 can become -1, so a pinned or already closed handle is left alone. The swap comes
    // before the close: from then on Use sees -1 and turns to the mutex, and cannot pick up a
    // descriptor number that is being closed. Acquire pairs with the release in Unpin, so the last
    // user is done with the descriptor.
    if (!pins_.compare_exchange_strong(unused, -1, std::memory_order_acquire)) {
        return false;
    }
    ::close(fd_.load(std::memory_order_relaxed));
    fd_.store(-1, std::memory_order_relaxed);
    Budget().open.erase(where_);
    return true;
}

DirHandle::Pin DirHandle::Use(int& error) const {
    // An open descriptor is pinned without a lock: many workers open files of one directory.
    int pins = pins_.load(std::memory_order_relaxed);
    while (pins >= 0) {
        if (pins_.compare_exchange_weak(pins, pins + 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            used_.store(true, std::memory_order_relaxed);
            return Pin(this, fd_.load(std::memory_order_relaxed));
        }
    }
    const std::lock_guard lock(Budget().mutex);
    // Looked at again under the mutex, because another thread may have reopened the handle while
    // this one waited. error is written only when reopening fails.
    if (pins_.load(std::memory_order_relaxed) < 0 && ReopenLocked(error) < 0) {
        return Pin(this, -1);
    }
    // Counted before the trimming below, which could otherwise close the descriptor this call is
    // about to return.
    pins_.fetch_add(1, std::memory_order_acquire);
    used_.store(true, std::memory_order_relaxed);
    TrimLocked();
    return Pin(this, fd_.load(std::memory_order_relaxed));
}

void DirHandle::Unpin() const {
    pins_.fetch_sub(1, std::memory_order_release);
}

// Opens the descriptor again: through the nearest ancestor that holds one (the chain below it
// one open at a time, each given back as soon as its child is open), or by path at the top; only
// a directory of the identity it had is taken.
int DirHandle::ReopenLocked(int& error) const {
    std::vector<const DirHandle*> chain;
    const DirHandle* top = this;
    // Collects the closed handles upwards. With /a open and b and c below it closed, a call on c
    // gathers c, then b, and stops with top at /a. Then b is opened from /a, c from b, and b is
    // closed again unless it is in use.
    while (top->pins_.load(std::memory_order_relaxed) < 0 && top->parent_) {
        chain.push_back(top);
        top = top->parent_.get();
    }
    DirBudget& budget = Budget();
    const auto adopt = [&budget](const DirHandle* handle, int fd) {
        handle->fd_.store(fd, std::memory_order_relaxed);
        budget.open.push_front(handle);
        handle->where_ = budget.open.begin();
        handle->used_.store(true, std::memory_order_relaxed);
        // Stored last, with release: a thread that pins this handle without the mutex then also
        // sees the new fd_.
        handle->pins_.store(0, std::memory_order_release);
    };
    if (top->pins_.load(std::memory_order_relaxed) < 0) {
        const int fd = CurrentFileSystem().Open(top->path_, DirectoryFlags, 0);
        // A failed fstat gives no identity and so counts as different too. ESTALE thus means that
        // something opened but was not confirmed as the directory first seen.
        if (fd < 0 || IdentityOfFd(fd) != top->identity_) {
            error = fd < 0 ? errno : ESTALE;
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        adopt(top, fd);
    }
    const DirHandle* parent = top;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const DirHandle* child = *it;
        const int fd =
            CurrentFileSystem().OpenAt(parent->fd_.load(std::memory_order_relaxed), child->name_,
                                       child->path_, DirectoryFlags | O_NOFOLLOW, 0);
        // On failure, the handles reopened so far stay listed and can be trimmed like others; only
        // the unconfirmed descriptor is closed here.
        if (fd < 0 || IdentityOfFd(fd) != child->identity_) {
            error = fd < 0 ? errno : ESTALE;
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        adopt(child, fd);
        if (parent != top) {
            parent->CloseLocked(); // only a step on the way down, unless someone uses it
        }
        parent = child;
    }
    return fd_.load(std::memory_order_relaxed);
}

void DirHandle::ReturnFrom(const DirHandle& child) const {
    DirBudget& budget = Budget();
    const std::lock_guard lock(budget.mutex);
    // An open handle needs nothing. The child must hold a descriptor, and the mutex keeps that
    // from being closed here even without a pin.
    if (pins_.load(std::memory_order_relaxed) >= 0 ||
        child.pins_.load(std::memory_order_relaxed) < 0 || child.parent_.get() != this) {
        return;
    }
    const int fd = ::openat(child.fd_.load(std::memory_order_relaxed), "..", DirectoryFlags);
    // The ".." leads to where the child lies now, so if the child was moved during the walk the
    // identity differs and the descriptor is dropped.
    if (fd < 0 || IdentityOfFd(fd) != identity_) {
        if (fd >= 0) {
            ::close(fd);
        }
        return; // opened again through its own parent when it is used
    }
    fd_.store(fd, std::memory_order_relaxed);
    budget.open.push_front(this);
    where_ = budget.open.begin();
    used_.store(true, std::memory_order_relaxed);
    pins_.store(0, std::memory_order_release);
    TrimLocked();
}

std::shared_ptr<const DirHandle> DirHandle::Open(const std::string& path, int& error) {
    error = 0;
    const int fd = CurrentFileSystem().Open(path, DirectoryFlags, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Written with new because make_shared cannot reach the private constructor. OpenSub and the
    // listings need this shared ownership for shared_from_this.
    return std::shared_ptr<const DirHandle>(new DirHandle(fd, path, nullptr, std::string()));
}

std::shared_ptr<const DirHandle> DirHandle::OpenSub(const std::string& name, int& error) const {
    const std::string fullPath = path_ + name;
    error = 0;
    const Pin pin = Use(error);
    if (!pin) {
        return nullptr;
    }
    const int fd =
        CurrentFileSystem().OpenAt(pin.Fd(), name, fullPath, DirectoryFlags | O_NOFOLLOW, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<const DirHandle>(new DirHandle(fd, fullPath, shared_from_this(), name));
}

std::optional<FileIdentity> DirHandle::Identity() const {
    return identity_;
}

long DirHandle::FileSystemType() const {
#ifdef __linux__
    int error = 0;
    const Pin pin = Use(error);
    struct statfs fs {};
    if (!pin || ::fstatfs(pin.Fd(), &fs) != 0) {
        return 0;
    }
    return static_cast<long>(fs.f_type);
#else
    return 0;
#endif
}

std::vector<FileInfo> DirHandle::List(std::string_view mask, std::uint8_t attrMask,
                                      int& error) const {
    std::vector<FileInfo> entries;
    const Pin pin = Use(error);
    if (!pin) {
        return entries;
    }
    // A descriptor of its own: the listing reads from the start and closes it when done.
    const int listFd = ::openat(pin.Fd(), ".", DirectoryFlags);
    // On success the stream takes over listFd and closedir closes it. Only if fdopendir fails must
    // it be closed here, after errno has been saved.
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
        if (::fstatat(pin.Fd(), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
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

namespace {

// Calls each(name, type) for every entry of the directory open as fd, "." and ".." left out;
// type is a dirent type, DT_UNKNOWN where the file system does not say. False with error.
template <class Each> bool ReadEntries(int fd, int& error, Each&& each) {
#ifdef __linux__
    // Straight from the kernel, on the handle's own descriptor: no second descriptor, no look at
    // it beyond the reading.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        // Reads on from the descriptor's own position, which is why it is rewound first: an
        // earlier reading leaves it at the end. The position is shared by all users of the handle,
        // so two ListOnce calls on one handle must not overlap; List opens a descriptor of its
        // own.
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        if (got == 0) {
            return true;
        }
        // Records differ in length, so d_reclen gives the step: with records of 24 and 32 bytes,
        // at goes 0, 24, 56 and ends there when got is 56.
        for (ssize_t at = 0; at < got;) {
            const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
            at += item->d_reclen;
            const std::string_view name(item->d_name);
            if (name != "." && name != "..") {
                each(name, item->d_type);
            }
        }
    }
#else
    const int listFd = ::openat(fd, ".", DirectoryFlags);
    std::unique_ptr<DIR, DirCloser> dir(listFd < 0 ? nullptr : ::fdopendir(listFd));
    if (!dir) {
        error = errno;
        if (listFd >= 0) {
            ::close(listFd);
        }
        return false;
    }
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name(item->d_name);
        if (name != "." && name != "..") {
            each(name, item->d_type);
        }
        // Cleared because each() may have set errno: readdir returns null both at the end and on
        // failure, and errno alone tells them apart.
        errno = 0;
    }
    error = errno;
    return error == 0;
#endif
}

} // namespace

DirHandle::Listing DirHandle::ListOnce(std::string_view mask, int& error) const {
    Listing listing;
    error = 0;
    const Pin pin = Use(error);
    if (!pin) {
        return listing;
    }
    const auto self = shared_from_this();
    const auto addFile = [&](std::string_view name, const struct stat& st) {
        FileInfo info = InfoOf(name, st);
        info.Dir = self;
        listing.Files.push_back(std::move(info));
    };
    // If the reading breaks off, the entries gathered so far are still sorted and returned, with
    // error set.
    ReadEntries(pin.Fd(), error, [&](std::string_view name, unsigned char type) {
        // The mask limits files only: a walk for *.TXT must still learn of every subdirectory.
        const bool matches = MaskMatches(mask, name);
        if (type == DT_DIR) {
            listing.Subdirectories.push_back({std::string(name), std::nullopt});
        } else if (type == DT_REG) {
            // The file's size, mode and time decide whether and how it is searched.
            struct stat st {};
            // The mask is tested first, so other files cost no stat call. S_ISREG is checked again
            // because the name may have passed to something else since it was read.
            if (matches &&
                ::fstatat(pin.Fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode)) {
                addFile(name, st);
            }
        } else if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(pin.Fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return; // gone since it was listed
            }
            if (S_ISDIR(st.st_mode)) {
                listing.Subdirectories.push_back({std::string(name), IdentityOf(st)});
            } else if (S_ISREG(st.st_mode) && matches) {
                addFile(name, st);
            }
        }
    });
    std::sort(listing.Files.begin(), listing.Files.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.Name < b.Name; });
    std::sort(listing.Subdirectories.begin(), listing.Subdirectories.end(),
              [](const Subdirectory& a, const Subdirectory& b) { return a.Name < b.Name; });
    return listing;
}

std::optional<FileInfo> DirHandle::Describe(const std::string& name) const {
    int error = 0;
    const Pin pin = Use(error);
    struct stat st {};
    if (!pin || ::fstatat(pin.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return std::nullopt;
    }
    FileInfo info = InfoOf(name, st);
    info.Dir = shared_from_this();
    return info;
}

File DirHandle::OpenEntry(const std::string& name, const std::string& fullPath,
                          File::Mode mode) const {
    int error = 0;
    const Pin pin = Use(error);
    if (!pin) {
        return File(-1, error, fullPath);
    }
    const int access = mode == File::Mode::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = CurrentFileSystem().OpenAt(pin.Fd(), name, fullPath,
                                              access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    return File::FromNonBlocking(fd, fullPath, mode);
}

File DirHandle::CreateNew(const std::string& name, const std::string& fullPath) const {
    int error = 0;
    const Pin pin = Use(error);
    if (!pin) {
        return File(-1, error, fullPath);
    }
    // O_EXCL makes a taken name fail with EEXIST, a dangling link included. Mode 0600 keeps the
    // content to its owner until a mode is set.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    return File::FromNonBlocking(CurrentFileSystem().OpenAt(pin.Fd(), name, fullPath, flags, 0600),
                                 fullPath);
}

bool DirHandle::Exists(const std::string& name) const {
    int error = 0;
    const Pin pin = Use(error);
    struct stat st {};
    // False also when the directory cannot be reopened, so this does not prove a name free;
    // CreateNew and MoveToFreeName settle that in the act itself.
    return pin && ::fstatat(pin.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool DirHandle::Remove(const std::string& name) const {
    int error = 0;
    const Pin pin = Use(error);
    return pin && ::unlinkat(pin.Fd(), name.c_str(), 0) == 0;
}

bool DirHandle::MoveToFreeName(const std::string& from, const std::string& to, int& error) const {
    // One pin serves both names, since both lie in this directory. Between the link and the unlink
    // the file carries both, so an interruption there does not lose it. On success error is left
    // as it was.
    const Pin pin = Use(error);
    if (!pin) {
        return false;
    }
    // A hard link fails where the name is taken, where a rename would replace what is there.
    if (::linkat(pin.Fd(), from.c_str(), pin.Fd(), to.c_str(), 0) != 0) {
        error = errno;
        return false;
    }
    ::unlinkat(pin.Fd(), from.c_str(), 0);
    return true;
}

} // namespace dw
