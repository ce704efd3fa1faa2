// A library put before the C library (LD_PRELOAD) that makes one chosen system call fail, for the
// tests that show every failed call of a Fix or an Undo is told and leaves no file harmed.
//
//   DW_FAULT_ROOT    only calls on files and directories below this folder count
//   DW_FAULT_CALL    open, listing (an open of a directory), read, write, fdatasync, fchmod,
//                    futimens, linkat or close
//   DW_FAULT_NTH     the counted call that fails (from 1); 0 or unset: none
//   DW_FAULT_STICKY  set: that call and every later one of its kind fail
//   DW_FAULT_ERRNO   the error it fails with (EIO when unset)
//   DW_FAULT_COUNTS  a file that gets "<call> <number>" lines at the end: how many calls counted

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call { Open, Listing, Read, Write, Fdatasync, Fchmod, Futimens, Linkat, Close, CallCount };
constexpr std::array<const char*, CallCount> CallNames = {
    "open", "listing", "read", "write", "fdatasync", "fchmod", "futimens", "linkat", "close"};

struct Settings {
    std::string root;
    int call = -1;
    long nth = 0;
    bool sticky = false;
    int error = EIO;
    std::string countsPath;
};

// Never destroyed: the counts are written after the other statics are gone.
const Settings& Config() {
    static const Settings& settings = *[] {
        auto* made = new Settings;
        Settings& s = *made;
        if (const char* root = std::getenv("DW_FAULT_ROOT")) {
            s.root = root;
        }
        if (const char* call = std::getenv("DW_FAULT_CALL")) {
            for (int i = 0; i < CallCount; ++i) {
                if (std::strcmp(call, CallNames[static_cast<std::size_t>(i)]) == 0) {
                    s.call = i;
                }
            }
        }
        if (const char* nth = std::getenv("DW_FAULT_NTH")) {
            s.nth = std::strtol(nth, nullptr, 10);
        }
        s.sticky = std::getenv("DW_FAULT_STICKY") != nullptr;
        if (const char* error = std::getenv("DW_FAULT_ERRNO")) {
            s.error = static_cast<int>(std::strtol(error, nullptr, 10));
        }
        if (const char* counts = std::getenv("DW_FAULT_COUNTS")) {
            s.countsPath = counts;
        }
        return made;
    }();
    return settings;
}

std::array<std::atomic<long>, CallCount> counted{};

// The counts go out when the program ends, however it ends normally.
struct CountWriter {
    ~CountWriter() {
        const Settings& s = Config();
        if (s.countsPath.empty()) {
            return;
        }
        using RealOpen = int (*)(const char*, int, ...);
        static const auto realOpen = reinterpret_cast<RealOpen>(dlsym(RTLD_NEXT, "open"));
        const int fd = realOpen(s.countsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            return;
        }
        std::string text;
        for (int i = 0; i < CallCount; ++i) {
            text += std::string(CallNames[static_cast<std::size_t>(i)]) + " " +
                    std::to_string(counted[static_cast<std::size_t>(i)].load()) + "\n";
        }
        using RealWrite = ssize_t (*)(int, const void*, size_t);
        static const auto realWrite = reinterpret_cast<RealWrite>(dlsym(RTLD_NEXT, "write"));
        realWrite(fd, text.data(), text.size());
        using RealClose = int (*)(int);
        static const auto realClose = reinterpret_cast<RealClose>(dlsym(RTLD_NEXT, "close"));
        realClose(fd);
    }
} countWriter;

bool Below(const std::string& path) {
    const std::string& root = Config().root;
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

std::string PathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

std::string PathAt(int dirfd, const char* name) {
    if (name == nullptr) {
        return {};
    }
    if (name[0] == '/' || dirfd == AT_FDCWD) {
        if (name[0] == '/') {
            return name;
        }
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + name : name;
    }
    return PathOfFd(dirfd) + "/" + name;
}

// Counts a call on path; true when it is to fail (errno is then set).
bool Fails(Call call, const std::string& path) {
    const Settings& s = Config();
    if (!Below(path)) {
        return false;
    }
    const long number = ++counted[static_cast<std::size_t>(call)];
    if (s.call != call || s.nth <= 0) {
        return false;
    }
    if (number == s.nth || (s.sticky && number > s.nth)) {
        errno = s.error;
        return true;
    }
    return false;
}

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int OpenCall(int dirfd, const char* path, int flags) {
    return Fails((flags & O_DIRECTORY) != 0 ? Listing : Open, PathAt(dirfd, path)) ? -1 : 0;
}

mode_t ModeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return OpenCall(AT_FDCWD, path, flags) < 0 ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    return OpenCall(AT_FDCWD, path, flags) < 0 ? -1 : real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    return OpenCall(dirfd, path, flags) < 0 ? -1 : real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    return OpenCall(dirfd, path, flags) < 0 ? -1 : real(dirfd, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return open(path, flags);
}

int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}

int __openat_2(int dirfd, const char* path, int flags) {
    return openat(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    return openat64(dirfd, path, flags);
}

ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
    return Fails(Read, PathOfFd(fd)) ? -1 : real(fd, buffer, count);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) {
    return read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return Fails(Write, PathOfFd(fd)) ? -1 : real(fd, buffer, count);
}

int fdatasync(int fd) {
    static const auto real = Next<int (*)(int)>("fdatasync");
    return Fails(Fdatasync, PathOfFd(fd)) ? -1 : real(fd);
}

int fchmod(int fd, mode_t mode) {
    static const auto real = Next<int (*)(int, mode_t)>("fchmod");
    return Fails(Fchmod, PathOfFd(fd)) ? -1 : real(fd, mode);
}

int futimens(int fd, const struct timespec times[2]) {
    static const auto real = Next<int (*)(int, const struct timespec*)>("futimens");
    return Fails(Futimens, PathOfFd(fd)) ? -1 : real(fd, times);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Fails(Linkat, PathAt(newdirfd, newpath))
               ? -1
               : real(olddirfd, oldpath, newdirfd, newpath, flags);
}

// A failed close still frees the descriptor, as the system's does.
int close(int fd) {
    static const auto real = Next<int (*)(int)>("close");
    const bool fails = Fails(Close, PathOfFd(fd));
    const int result = real(fd);
    if (fails) {
        errno = Config().error;
        return -1;
    }
    return result;
}

} // extern "C"
