/*
 * Replaces the engine's file system with a subclass of it that can cut writes and reads short,
 * refuse opens or end the process. The exported functions edit its tables through Change, under
 * the mutex that opens, reads and writes also take, and both sides key paths by ExpandPath so that
 * a setting meets its lookup. A limit is one countdown per path, shared by whatever descriptors
 * are open on it. The first exported call installs the object for good; the Clear functions empty
 * tables but leave it in place.
 */
#include "support/writefault.h"

#include "platform/files.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>

namespace dw::testhooks {

namespace {

// The host's calls with the faults the test asked for. Tables are looked up by the expanded path
// the engine opened; a run's workers call in from their threads.
class FaultyFiles : public FileSystem {
public:
    int Open(const std::string& path, int flags, unsigned mode) override {
        if (const int fault = OpenFault(path, flags); fault != 0) {
            errno = fault;
            return -1;
        }
        return FileSystem::Open(path, flags, mode);
    }

    int OpenAt(int dirFd, const std::string& name, const std::string& path, int flags,
               unsigned mode) override {
        if (const int fault = OpenFault(path, flags); fault != 0) {
            errno = fault;
            return -1;
        }
        return FileSystem::OpenAt(dirFd, name, path, flags, mode);
    }

    long Read(int fd, const std::string& path, void* buffer, std::size_t count) override {
        return Limited(path, count, [&](std::size_t allowed) {
            return FileSystem::Read(fd, path, buffer, allowed);
        });
    }

    long ReadAt(int fd, const std::string& path, void* buffer, std::size_t count,
                std::int64_t offset) override {
        return Limited(path, count, [&](std::size_t allowed) {
            return FileSystem::ReadAt(fd, path, buffer, allowed, offset);
        });
    }

    // A read within what the hook still allows for path.
    template <class Read> long Limited(const std::string& path, std::size_t count, Read&& read) {
        std::unique_lock lock(mutex_);
        std::int64_t* limit = LimitFor(readLimits_, path);
        // Without a limit the lock goes before the read, so workers read in parallel. With one it
        // is held across the read, or two threads could spend the same allowance.
        if (limit == nullptr) {
            lock.unlock();
            return read(count);
        }
        if (*limit <= 0 && count > 0) {
            errno = EIO;
            return -1;
        }
        // With 10 bytes left a read of 16 is cut to 10; once those are read, the next one fails
        // with EIO.
        const auto allowed = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), *limit));
        const long got = read(allowed);
        if (got > 0) {
            *limit -= got;
        }
        return got;
    }

    long Write(int fd, const std::string& path, const void* buffer, std::size_t count) override {
        // Held through the write for every path, limited or not, because the kill countdown counts
        // them all together.
        std::unique_lock lock(mutex_);
        std::int64_t* limit = LimitFor(writeLimits_, path);
        auto allowed = static_cast<std::int64_t>(count);
        if (limit != nullptr) {
            if (*limit <= 0 && count > 0) {
                errno = ENOSPC;
                return -1;
            }
            allowed = std::min(allowed, *limit);
        }
        // The comparison is strict: with 10 bytes left a write of 10 passes and leaves 0, and the
        // next write of 1 puts nothing and kills. A write of 16 puts 10 first, then kills.
        const bool killAfter = bytesBeforeKill_ >= 0 && bytesBeforeKill_ < allowed;
        if (bytesBeforeKill_ >= 0) {
            allowed = std::min(allowed, bytesBeforeKill_);
            bytesBeforeKill_ -= allowed;
        }
        long put = 0;
        if (allowed > 0) {
            put = FileSystem::Write(fd, path, buffer, static_cast<std::size_t>(allowed));
        }
        if (killAfter) {
            ::raise(SIGKILL); // the process dies here, as with kill -9
        }
        // Takes off what was really put, so a failed or short write costs no more than it wrote.
        // The kill countdown has already lost the whole allowed count at this point.
        if (limit != nullptr && put > 0) {
            *limit -= put;
        }
        return put;
    }

    std::mutex mutex_;
    std::map<std::string, std::int64_t> writeLimits_;
    std::map<std::string, std::int64_t> readLimits_;
    std::map<std::string, int> openFaults_;
    std::set<std::string> busy_;
    std::int64_t bytesBeforeKill_ = -1;

private:
    // The caller must hold mutex_ for as long as it uses the pointer: it points into the map and
    // would dangle after a clear.
    std::int64_t* LimitFor(std::map<std::string, std::int64_t>& limits, const std::string& path) {
        if (limits.empty()) {
            return nullptr;
        }
        const auto found = limits.find(ExpandPath(path));
        return found == limits.end() ? nullptr : &found->second;
    }

    int OpenFault(const std::string& path, int flags) {
        const std::lock_guard lock(mutex_);
        if (openFaults_.empty() && busy_.empty()) {
            return 0;
        }
        const std::string expanded = ExpandPath(path);
        if ((flags & O_CREAT) == 0) {
            if (const auto found = openFaults_.find(expanded); found != openFaults_.end()) {
                return found->second;
            }
        }
        // Opens for reading alone or writing alone pass this check, as do creations; O_RDWR on an
        // existing file is what a busy path refuses.
        if ((flags & O_ACCMODE) == O_RDWR && (flags & O_CREAT) == 0 && busy_.contains(expanded)) {
            return ETXTBSY;
        }
        return 0;
    }
};

FaultyFiles& Faults() {
    // The initializer runs once, even when several threads arrive together, so the object is
    // installed a single time. Being static, it stays valid for calls made long after the test
    // that set it up.
    static FaultyFiles* faults = [] {
        static FaultyFiles files;
        UseFileSystem(&files);
        return &files;
    }();
    return *faults;
}

template <class Edit> void Change(Edit&& change) {
    FaultyFiles& faults = Faults();
    const std::lock_guard lock(faults.mutex_);
    change(faults);
}

} // namespace

void LimitWrites(const std::string& path, std::int64_t bytes) {
    Change([&](FaultyFiles& f) { f.writeLimits_[ExpandPath(path)] = bytes; });
}

void ClearWriteLimits() {
    Change([](FaultyFiles& f) { f.writeLimits_.clear(); });
}

void FailReadsAfter(const std::string& path, std::int64_t bytes) {
    Change([&](FaultyFiles& f) { f.readLimits_[ExpandPath(path)] = bytes; });
}

void ClearReadFaults() {
    Change([](FaultyFiles& f) { f.readLimits_.clear(); });
}

void MarkBusy(const std::string& path) {
    Change([&](FaultyFiles& f) { f.busy_.insert(ExpandPath(path)); });
}

void ClearBusy() {
    Change([](FaultyFiles& f) { f.busy_.clear(); });
}

void FailOpens(const std::string& path, int error) {
    Change([&](FaultyFiles& f) { f.openFaults_[ExpandPath(path)] = error; });
}

void ClearOpenFaults() {
    Change([](FaultyFiles& f) { f.openFaults_.clear(); });
}

void KillAfterWrittenBytes(std::int64_t bytes) {
    Change([&](FaultyFiles& f) { f.bytesBeforeKill_ = bytes; });
}

std::int64_t BytesLeftBeforeKill() {
    FaultyFiles& faults = Faults();
    const std::lock_guard lock(faults.mutex_);
    return faults.bytesBeforeKill_;
}

} // namespace dw::testhooks
