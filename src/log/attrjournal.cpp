#include "log/attrjournal.h"

#include "log/journal.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "run/output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace dw {

namespace {

constexpr std::string_view PrepareMark = "Prepare ";
constexpr std::string_view DoneMark = "Done ";

// "<mode> <seconds>.<nanoseconds> <path>" after the mark.
// Reads a number that must be followed by `then`; advances p past both.
template <class Number>
bool ReadNumber(const char*& p, const char* end, Number& value, int base, char then) {
    const auto result = std::from_chars(p, end, value, base);
    if (result.ec != std::errc() || result.ptr == end || *result.ptr != then) {
        return false;
    }
    p = result.ptr + 1;
    return true;
}

// "<mode> <seconds>.<nanoseconds> <path>" after the mark.
std::optional<std::pair<std::string, InterruptedFile>> ParsePrepare(std::string_view rest) {
    InterruptedFile state;
    const char* p = rest.data();
    const char* const end = p + rest.size();
    if (!ReadNumber(p, end, state.HostMode, 8, ' ') ||
        !ReadNumber(p, end, state.Time.Seconds, 10, '.') ||
        !ReadNumber(p, end, state.Time.Nanoseconds, 10, ' ') || p == end) {
        return std::nullopt;
    }
    return std::make_pair(std::string(p, end), state);
}

} // namespace

std::string AttrJournalPath(const std::string& logPath) {
    return logPath + ".Attrib";
}

void AttrJournal::Append(const std::string& line) {
    if (!file_.IsOpen()) {
        return;
    }
    if (!AppendRecord(file_, line + "\r\n")) {
        RaiseUserError("Log File %s Write Error", "");
    }
}

void AttrJournal::Open(const std::string& logPath, OwnFiles& own) {
    const std::string path = AttrJournalPath(logPath);
    File file = File::OpenAppend(path);
    if (!file.IsOpen()) {
        RaiseUserError("Log File \"%s\" can not be opened: %s", path,
                       SystemReason(file.LastError()));
    }
    // A line cut off by a killed run must not run into the next one.
    const std::int64_t size = file.Size();
    char last = '\n';
    if (size > 0 && (!file.Seek(size - 1) || file.Read(&last, 1) != 1)) {
        last = '\0';
    }
    if (last != '\n' && !AppendRecord(file, "\r\n")) {
        RaiseUserError("Log File %s Write Error", "");
    }
    if (const auto identity = file.Identity()) {
        own.Exclude(*identity);
    }
    file_ = std::move(file);
}

void AttrJournal::FileState(const std::string& path, const FileInfo& entry) {
    if (!LogCanCarry(path)) {
        return;
    }
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%o %lld.%09lld ", static_cast<unsigned>(entry.HostMode),
                  static_cast<long long>(entry.Time.Seconds),
                  static_cast<long long>(entry.Time.Nanoseconds));
    Append(std::string(PrepareMark) + stamp + path);
}

void AttrJournal::FileDone(const std::string& path) {
    if (LogCanCarry(path)) {
        Append(std::string(DoneMark) + path);
    }
}

std::map<std::string, InterruptedFile> LoadInterruptedFiles(const std::string& logPath) {
    std::map<std::string, InterruptedFile> pending;
    File file = File::Open(AttrJournalPath(logPath), File::Mode::Read);
    const std::int64_t size = file.IsOpen() ? file.Size() : 0; // older runs left none
    std::string text(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    if (size <= 0 || file.Read(text.data(), size) != size) {
        return pending;
    }
    // Only whole lines: a line cut by a killed run could name another file by a part of its path.
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        std::string_view line(text.data() + start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(PrepareMark)) {
            if (auto parsed = ParsePrepare(line.substr(PrepareMark.size()))) {
                pending[FindRecKey(parsed->first)] = parsed->second;
            }
        } else if (line.starts_with(DoneMark)) {
            pending.erase(FindRecKey(std::string(line.substr(DoneMark.size()))));
        }
    }
    return pending;
}

} // namespace dw
