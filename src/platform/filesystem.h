#pragma once

// The system calls through which the engine opens, reads and writes files, as one interface: the
// host's calls in the program, and whatever a test puts in their place to make an open, a read or
// a write fail where a real disk fails only by chance. The program never replaces it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dw {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Each as its system call: below 0 with errno set on failure. path names the file for the
    // caller's messages; the call itself goes by the descriptor or by dirFd and name.
    virtual int Open(const std::string& path, int flags, unsigned mode);
    virtual int OpenAt(int dirFd, const std::string& name, const std::string& path, int flags,
                       unsigned mode);
    virtual long Read(int fd, const std::string& path, void* buffer, std::size_t count);
    // pread: at offset, without moving the descriptor's position.
    virtual long ReadAt(int fd, const std::string& path, void* buffer, std::size_t count,
                        std::int64_t offset);
    virtual long Write(int fd, const std::string& path, const void* buffer, std::size_t count);
};

// The file system in use: the host's unless a test put its own.
FileSystem& CurrentFileSystem();

// Puts files in use for every call from now on; nullptr puts the host's back. Only between runs:
// a run's threads read it without a lock.
void UseFileSystem(FileSystem* files);

} // namespace dw
