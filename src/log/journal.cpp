#include "log/journal.h"

#include "run/output.h"
#include "run/runcontext.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace dw {

namespace {

constexpr std::int64_t TailChunk = 64 * 1024;
constexpr std::string_view FindInMark = "Find In ";

[[noreturn]] void RaiseLogInUse(const std::string& path) {
    RaiseUserError("Log File \"%s\" is used by another run,Can not go on", path);
}

[[noreturn]] void RaiseCannotOpen(const std::string& path, int error) {
    RaiseUserError("Log File \"%s\" can not be opened: %s", path, SystemReason(error));
}

// Reads count bytes at offset; empty on an error.
std::string ReadAt(File& file, std::int64_t offset, std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (!file.Seek(offset) || file.Read(bytes.data(), count) != count) {
        return {};
    }
    return bytes;
}

// A record that a killed run left half written is cut back: the file bytes it describes were
// never changed, since a record is on the disk before they are. Other text (not written by a run)
// stays and is closed off with an empty line, as a record would be.
void EndOnRecordBoundary(const RunContext& run, File& log, const std::string& path) {
    const std::int64_t size = log.Size();
    if (size <= 0) {
        return;
    }
    std::int64_t from = std::max<std::int64_t>(size - TailChunk, 0);
    std::string tail = ReadAt(log, from, size - from);
    std::size_t keep = CompleteRecordsLength(tail);
    if (keep == 0 && from > 0) {
        from = 0; // no record ends in the tail: look at the whole log
        tail = ReadAt(log, 0, size);
        keep = CompleteRecordsLength(tail);
    }
    const std::string_view rest = std::string_view(tail).substr(keep);
    if (rest.empty()) {
        return;
    }
    bool done = false;
    if (rest.starts_with(FindInMark)) {
        done = log.Truncate(from + static_cast<std::int64_t>(keep)) && log.Sync();
        MessageLine(run, "Log File \"%s\" ended in an incomplete record, it is cut off", path);
    } else {
        done = AppendRecord(log, rest.back() == '\n' ? "\r\n" : "\r\n\r\n");
    }
    if (!done) {
        RaiseCannotOpen(path, log.LastError());
    }
}

} // namespace

File OpenJournal(const RunContext& run, const std::string& path) {
    File log = File::OpenOwn(path, File::OwnAccess::Append);
    if (!log.IsOpen()) {
        RaiseCannotOpen(path, log.LastError());
    }
    if (!log.TryLock(File::Lock::Exclusive)) {
        RaiseLogInUse(path);
    }
    EndOnRecordBoundary(run, log, path);
    return log;
}

File LockJournalForReading(const std::string& path) {
    File log = File::OpenOwn(path, File::OwnAccess::Read);
    if (!log.IsOpen() && log.LastError() != ENOENT) {
        RaiseCannotOpen(path, log.LastError());
    }
    if (log.IsOpen() && !log.TryLock(File::Lock::Shared)) {
        RaiseLogInUse(path);
    }
    return log;
}

bool AppendRecord(File& log, std::string_view record) {
    const std::int64_t before = log.Size();
    const auto size = static_cast<std::int64_t>(record.size());
    if (log.Write(record.data(), size) == size && log.Sync()) {
        return true;
    }
    if (before >= 0) {
        log.Truncate(before); // the run holds the lock: nothing else was appended meanwhile
    }
    return false;
}

void RaiseLogWriteError(const std::string& path, int error) {
    RaiseUserError("Log File %s Write Error: \"%s\": %s", "", path,
                   SystemReason(error != 0 ? error : EIO));
}

void RaiseOutputWriteError(const std::string& path, int error) {
    RaiseUserError("File %s Write Error: \"%s\": %s", "", path,
                   SystemReason(error != 0 ? error : EIO));
}

std::size_t CompleteRecordsLength(std::string_view text) {
    // An empty line ends a record: a line end right after another one.
    for (std::size_t end = text.size(); end >= 2; --end) {
        if (text[end - 1] != '\n') {
            continue;
        }
        const std::size_t before = end - 1;
        if (text[before - 1] == '\n' ||
            (before >= 2 && text[before - 1] == '\r' && text[before - 2] == '\n')) {
            return end;
        }
    }
    return 0;
}

} // namespace dw
