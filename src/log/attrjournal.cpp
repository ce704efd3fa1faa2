#include "log/attrjournal.h"

#include "log/journal.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "platform/exceptions.h"
#include "platform/textfile.h"
#include "run/output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace dw {

namespace {

constexpr std::string_view BeganMark = "Began ";
constexpr std::string_view PrepareMark = "Prepare "; // older runs
constexpr std::string_view DoneMark = "Done ";

// A line is the path and at most this much more; a longer one was not written by a run.
constexpr std::size_t MaxLineLength = 64 * 1024;
// A Fix writes two lines for a file with at least one log record of it, about as long; an Undo
// two more for each file it undoes. A companion larger than this bound is no run's (it would take
// more than a dozen Undos of the whole log); it is not read.
constexpr std::int64_t CompanionPerLogByte = 16;
constexpr std::int64_t CompanionFloor = std::int64_t{64} << 20;
// A run killed before its first record of a file leaves one claim without records: one per kill.
// More than this are no runs'; they are refused rather than kept.
constexpr std::size_t MaxClaimsWithoutRecords = 1024;
constexpr std::size_t ReadChunk = 64 * 1024;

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

// "<mode> <seconds>.<nanoseconds> [<device> <inode> <log size>] <path>" after the mark.
std::optional<std::pair<std::string, InterruptedFile>> ParseClaim(std::string_view rest,
                                                                  bool withIdentity) {
    InterruptedFile state;
    const char* p = rest.data();
    const char* const end = p + rest.size();
    if (!ReadNumber(p, end, state.HostMode, 8, ' ') || state.HostMode > 07777 ||
        !ReadNumber(p, end, state.Time.Seconds, 10, '.') ||
        !ReadNumber(p, end, state.Time.Nanoseconds, 10, ' ') || state.Time.Nanoseconds < 0 ||
        state.Time.Nanoseconds > 999999999) {
        return std::nullopt;
    }
    if (withIdentity && (!ReadNumber(p, end, state.Identity.Device, 10, ' ') ||
                         !ReadNumber(p, end, state.Identity.Inode, 10, ' ') ||
                         !ReadNumber(p, end, state.LogOffset, 10, ' ') || state.LogOffset < 0)) {
        return std::nullopt;
    }
    if (p == end) {
        return std::nullopt;
    }
    return std::make_pair(std::string(p, end), state);
}

// Whether a complete changed record of the file follows the claim in the log: the claim is
// written before the first record of its run, so a record before it belongs to another run.
bool BorneOut(const FindRecIndex& records, const std::string& key, const InterruptedFile& claim) {
    const auto found = records.find(key);
    if (found == records.end()) {
        return false;
    }
    return std::any_of(found->second.begin(), found->second.end(),
                       [&claim](const TFindRec* rec) { return rec->LogOffset >= claim.LogOffset; });
}

// The companion's lines, streamed: each whole line (a last line without its end, cut by a killed
// run, is left out) goes to take; a line longer than MaxLineLength comes as nullopt.
template <class Take> bool ForEachLine(File& file, Take take) {
    std::vector<char> buffer(ReadChunk);
    std::string line;
    bool tooLong = false;
    for (;;) {
        const std::int64_t got = file.Read(buffer.data(), static_cast<std::int64_t>(ReadChunk));
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        const char* p = buffer.data();
        const char* const end = p + got;
        while (p < end) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* const stop = lf != nullptr ? lf : end;
            if (!tooLong) {
                line.append(p, stop);
                tooLong = line.size() > MaxLineLength;
                if (tooLong) {
                    line.clear();
                }
            }
            p = stop;
            if (lf == nullptr) {
                break;
            }
            ++p;
            if (tooLong) {
                take(std::optional<std::string_view>());
            } else {
                std::string_view whole(line);
                if (whole.ends_with('\r')) {
                    whole.remove_suffix(1);
                }
                take(std::optional<std::string_view>(whole));
            }
            line.clear();
            tooLong = false;
        }
    }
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
        RaiseLogWriteError(path_, file_.LastError());
    }
}

bool AttrJournal::TryOpen(const std::string& logPath, OwnFiles& own, const File& log) {
    try {
        OpenBeside(logPath, own, log, false);
    } catch (const Exception&) {
        Close();
        return false;
    }
    return true;
}

void AttrJournal::Open(const std::string& logPath, OwnFiles& own, const File& log) {
    OpenBeside(logPath, own, log, true);
}

void AttrJournal::OpenBeside(const std::string& logPath, OwnFiles& own, const File& log,
                             bool alone) {
    const std::string path = AttrJournalPath(logPath);
    File file = File::OpenOwn(path, File::OwnAccess::Append);
    if (!file.IsOpen()) {
        RaiseUserError("Log File \"%s\" can not be opened: %s", path,
                       SystemReason(file.LastError()));
    }
    // A line cut off by a killed run must not run into the next one. A Fix holds the log's lock
    // alone and cuts it back: its mode and time were never changed, since a line is on the disk
    // before they change. An Undo (the lock shared) ends it instead.
    const std::int64_t size = file.Size();
    const std::int64_t from = std::max<std::int64_t>(size - MaxLineLength - 2, 0);
    std::string tail(static_cast<std::size_t>(std::max<std::int64_t>(size - from, 0)), '\0');
    if (size > 0 &&
        (!file.Seek(from) || file.Read(tail.data(), static_cast<std::int64_t>(tail.size())) !=
                                 static_cast<std::int64_t>(tail.size()))) {
        tail = "?";
    }
    if (!tail.empty() && tail.back() != '\n') {
        const auto lineEnd = tail.rfind('\n');
        const bool cut = alone && (lineEnd != std::string::npos || from == 0) &&
                         file.Truncate(from + (lineEnd == std::string::npos
                                                   ? 0
                                                   : static_cast<std::int64_t>(lineEnd) + 1)) &&
                         file.Sync();
        if (!cut && !AppendRecord(file, "\r\n")) {
            RaiseLogWriteError(path, file.LastError());
        }
    }
    if (const auto identity = file.Identity()) {
        own.Exclude(*identity);
    }
    file_ = std::move(file);
    path_ = path;
    log_ = &log;
}

void AttrJournal::FileState(const std::string& path, const FileInfo& entry,
                            std::int64_t logOffset) {
    if (!LogCanCarry(path) || !file_.IsOpen()) {
        return;
    }
    const std::int64_t logSize =
        logOffset >= 0 ? logOffset
                       : (log_ != nullptr ? std::max<std::int64_t>(log_->Size(), 0) : 0);
    char stamp[160];
    std::snprintf(stamp, sizeof stamp, "%o %lld.%09lld %llu %llu %lld ",
                  static_cast<unsigned>(entry.HostMode), static_cast<long long>(entry.Time.Seconds),
                  static_cast<long long>(entry.Time.Nanoseconds),
                  static_cast<unsigned long long>(entry.Identity.Device),
                  static_cast<unsigned long long>(entry.Identity.Inode),
                  static_cast<long long>(logSize));
    Append(std::string(BeganMark) + stamp + path);
}

void AttrJournal::FileDone(const std::string& path) {
    if (LogCanCarry(path)) {
        Append(std::string(DoneMark) + path);
    }
}

CompanionClaims LoadInterruptedFiles(const RunContext& run, const std::string& logPath,
                                     std::int64_t logSize, const FindRecIndex& records) {
    CompanionClaims claims;
    const std::string path = AttrJournalPath(logPath);
    File file = File::OpenOwn(path, File::OwnAccess::Read);
    if (!file.IsOpen()) {
        if (file.LastError() == ENOENT) {
            return claims; // older runs left none
        }
        RaiseUserError("Log File \"%s\" can not be opened: %s", path,
                       SystemReason(file.LastError()));
    }
    const std::int64_t size = file.Size();
    if (size > std::max(std::max<std::int64_t>(logSize, 0) * CompanionPerLogByte, CompanionFloor)) {
        RaiseUserError("Log File \"%s\" is larger than its log could have made it,Can not Undo",
                       path);
    }
    // The claims kept are those of files with records, bounded by the log, and a few more.
    std::size_t withoutRecords = 0;
    const bool read = ForEachLine(file, [&](std::optional<std::string_view> line) {
        if (!line || line->empty()) {
            claims.Refused += line ? 0 : 1;
            return;
        }
        const bool began = line->starts_with(BeganMark);
        if (began || line->starts_with(PrepareMark)) {
            const auto parsed =
                ParseClaim(line->substr(began ? BeganMark.size() : PrepareMark.size()), began);
            if (!parsed) {
                ++claims.Refused;
                return;
            }
            std::string key = FindRecKey(parsed->first);
            if (!records.contains(key) && !claims.Files.contains(key) &&
                ++withoutRecords > MaxClaimsWithoutRecords) {
                ++claims.Refused;
                return;
            }
            claims.Files[std::move(key)] = parsed->second;
        } else if (line->starts_with(DoneMark)) {
            claims.Files.erase(FindRecKey(std::string(line->substr(DoneMark.size()))));
        } else {
            ++claims.Refused;
        }
    });
    if (!read) {
        RaiseInOutError("Read error in file", path, file.LastError());
    }
    for (auto it = claims.Files.begin(); it != claims.Files.end();) {
        if (BorneOut(records, it->first, it->second)) {
            ++it;
        } else if (it->second.Identity.Inode != 0) {
            it->second.WritePermissionOnly = true;
            ++it;
        } else {
            ++claims.Refused;
            it = claims.Files.erase(it);
        }
    }
    if (claims.Refused > 0) {
        MessageLine(run,
                    "Log File \"%s\" holds %d line(s) that the log does not bear out, they are "
                    "left alone",
                    path, claims.Refused);
    }
    return claims;
}

} // namespace dw
