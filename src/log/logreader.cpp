#include "log/findrec.h"
#include "log/logfile.h"
#include "platform/asciicase.h"
#include "platform/convert.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/textfile.h"
#include "run/output.h"

#include <limits>

namespace dw {

namespace {

constexpr std::string_view FindInMark = "Find In ";
constexpr std::string_view AtMark = " at ";
constexpr std::string_view ReplMark = "Repl With ";

[[noreturn]] void RaiseInvalidLog(const std::string& logPath) {
    RaiseUserError("Log File \"%s\" is invalid or was Modified,Can not Undo", logPath);
}

// Hex lines up to an empty line or the end of the log. With sawRepl given, a "Repl With " line
// also ends them and sets it. ended: whether an empty line ended them (a record ends so).
std::string CollectHexLines(TextReader& reader, bool* sawRepl, bool& ended) {
    std::string text;
    ended = false;
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        if (sawRepl != nullptr && line.find(ReplMark) != std::string::npos) {
            *sawRepl = true;
            break;
        }
        if (line.empty()) {
            ended = true;
            break;
        }
        text += line;
    }
    return text;
}

// Keeps only the stretch that the change touched: from the first differing byte to the end of
// the replacement context. Returns how many bytes were dropped from the front.
std::size_t StripCommonStart(TFindRec& rec) {
    const std::size_t n = rec.ReplBytes.size();
    if (n == 0) {
        return 0;
    }
    std::size_t i = 0;
    while (i + 1 < n && i < rec.FoundBytes.size() && rec.FoundBytes[i] == rec.ReplBytes[i]) {
        ++i;
    }
    rec.ReplBytes.erase(0, i);
    rec.FoundBytes =
        i < rec.FoundBytes.size() ? rec.FoundBytes.substr(i, rec.ReplBytes.size()) : std::string();
    return i;
}

} // namespace

std::string FindRecKey(const std::string& path) {
#ifdef _WIN32
    return UpperAscii(path);
#else
    return path;
#endif
}

std::string HexToBytes(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() / 3 + 1);
    int pending = -1;
    for (const char ch : text) {
        const int value = HexDigitValue(static_cast<unsigned char>(ch));
        if (value >= 0) {
            if (pending < 0) {
                pending = value;
            } else {
                bytes += static_cast<char>(pending * 16 + value);
                pending = -1;
            }
        } else if (pending >= 0) {
            bytes += static_cast<char>(pending);
            pending = -1;
        }
    }
    if (pending >= 0) {
        bytes += static_cast<char>(pending);
    }
    return bytes;
}

std::string ReadFindRec(const RunContext& run, TextReader& reader, TFindRec& rec,
                        const std::string& logPath, bool* complete) {
    rec.LogOffset = reader.Offset();
    std::string line = reader.ReadLine();
    while (line.empty() && !reader.AtEnd()) {
        rec.LogOffset = reader.Offset();
        line = reader.ReadLine();
    }
    if (reader.AtEnd()) {
        return {};
    }
    rec.IsModified = false;

    // Taken from the right: the path may hold a comma or " at ", the position and the pattern
    // name never do.
    const auto findIn = line.find(FindInMark);
    const auto comma = line.rfind(',');
    const auto at = comma == std::string::npos || comma < AtMark.size()
                        ? std::string::npos
                        : line.rfind(AtMark, comma - AtMark.size());
    if (findIn == std::string::npos || at == std::string::npos || findIn >= at ||
        at < FindInMark.size()) {
        RaiseInvalidLog(logPath);
    }
    StatusText(run, "%s", line);
    std::string path = line.substr(FindInMark.size(), at - FindInMark.size());
    if (path.empty()) {
        RaiseInvalidLog(logPath);
    }
    const std::size_t numberStart = at + AtMark.size();
    rec.Position = StrToInt64(line.substr(numberStart, comma - numberStart));
    rec.FindPosition = rec.Position;

    bool sawRepl = false;
    bool ended = false;
    rec.FoundBytes = HexToBytes(CollectHexLines(reader, &sawRepl, ended));
    rec.ReplBytes.clear();
    if (sawRepl) {
        rec.IsModified = true;
        rec.ReplBytes = HexToBytes(CollectHexLines(reader, nullptr, ended));
        const auto stripped = static_cast<std::int64_t>(StripCommonStart(rec));
        // No file offset lies beyond the largest one: such a record was not written by a scan.
        if (rec.Position > std::numeric_limits<std::int64_t>::max() - stripped) {
            RaiseInvalidLog(logPath);
        }
        rec.Position += stripped;
    }
    if (complete != nullptr) {
        *complete = ended;
    }
    return path;
}

int LoadFindRecs(const RunContext& run, LoggedChanges& logged, const std::string& logPath) {
    if (!FileExists(logPath)) {
        RaiseUserError("Log File \"%s\" is Not Exist", logPath);
    }
    TextReader reader(logPath);
    if (!reader.IsOpen()) {
        RaiseInOutError("Cannot open file", logPath, reader.OpenError());
    }
    logged.FindRecList.clear();
    for (;;) {
        auto rec = std::make_unique<TFindRec>();
        bool complete = false;
        const std::string path = ReadFindRec(run, reader, *rec, logPath, &complete);
        if (path.empty()) {
            break;
        }
        if (!complete) {
            // Cut off by a killed run or a full disk: the file was never changed for it, since a
            // record is on the disk before the bytes change.
            MessageLine(run, "The last record of log file \"%s\" is incomplete, it is left alone",
                        logPath);
            break;
        }
        // A "Repl With " part without bytes has nothing to restore.
        if (rec->IsModified && !rec->ReplBytes.empty()) {
            logged.FindRecList.emplace_back(FindRecKey(path), std::move(rec));
        }
    }
    return static_cast<int>(logged.FindRecList.size());
}

} // namespace dw
