#pragma once

// What a test tree holds, file by file (bytes, mode, modification time), to show that a run left
// it exactly as it was; and the number of open descriptors, to show that a run closed its files.

#include "support/tempdir.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace dw::testing {

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileState& state) {
    return out << state.bytes.size() << " bytes, mode " << std::oct << state.mode << std::dec
               << ", mtime " << state.mtimeSeconds << "." << state.mtimeNanoseconds;
}

using TreeSnapshot = std::map<std::string, FileState>;

inline TreeSnapshot SnapshotTree(const std::string& root) {
    TreeSnapshot snapshot;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            const std::string path = item.path().string();
            const struct timespec mtime = MtimeOf(path);
            snapshot[path] = {ReadBytes(path), ModeOf(path), mtime.tv_sec, mtime.tv_nsec};
        }
    }
    return snapshot;
}

// Gives path a modification time far from now, with nanoseconds, so a lost restore shows.
inline void SetOldMtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

} // namespace dw::testing
