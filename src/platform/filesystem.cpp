#include "platform/filesystem.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace dw {

namespace {

FileSystem& HostFiles() {
    static FileSystem host;
    return host;
}

std::atomic<FileSystem*>& InUse() {
    static std::atomic<FileSystem*> files{&HostFiles()};
    return files;
}

} // namespace

int FileSystem::Open(const std::string& path, int flags, unsigned mode) {
    return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

int FileSystem::OpenAt(int dirFd, const std::string& name, const std::string&, int flags,
                       unsigned mode) {
    return ::openat(dirFd, name.c_str(), flags, static_cast<mode_t>(mode));
}

long FileSystem::Read(int fd, const std::string&, void* buffer, std::size_t count) {
    return static_cast<long>(::read(fd, buffer, count));
}

long FileSystem::ReadAt(int fd, const std::string&, void* buffer, std::size_t count,
                        std::int64_t offset) {
    return static_cast<long>(::pread(fd, buffer, count, static_cast<off_t>(offset)));
}

long FileSystem::Write(int fd, const std::string&, const void* buffer, std::size_t count) {
    return static_cast<long>(::write(fd, buffer, count));
}

FileSystem& CurrentFileSystem() {
    return *InUse().load(std::memory_order_acquire);
}

void UseFileSystem(FileSystem* files) {
    InUse().store(files != nullptr ? files : &HostFiles(), std::memory_order_release);
}

} // namespace dw
