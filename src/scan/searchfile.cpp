#include "app/output.h"
#include "app/questions.h"
#include "log/logfile.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"

#include <algorithm>
#include <vector>

namespace dw {

namespace {

constexpr int ReadSize = 1024;
constexpr int MinRefillThreshold = 256;
constexpr int MinOverlap = 255;
constexpr int ContextBefore = 32;
constexpr int FoundContextLength = 80;
constexpr int SchemeGroupCount = 16; // one bit of SchemeMask per scheme record

// Serves the pieces of the search from larger reads: one system call per 64 KB instead of a seek
// and a read per piece. The bytes are those the file holds: a fix writes only bytes that are
// already in the window, never bytes held here ahead of it.
class ReadAhead {
public:
    // Up to count bytes of file from offset into out; fewer only at the end of the file, -1 on a
    // read error.
    std::int64_t Read(File& file, std::int64_t offset, std::uint8_t* out, std::int64_t count) {
        std::int64_t done = 0;
        while (done < count) {
            const std::int64_t at = offset + done;
            if (at < start_ || at >= start_ + size_) {
                start_ = at;
                size_ = file.Seek(at) ? file.Read(buffer_.data(), BufferSize) : -1;
                if (size_ < 0) {
                    size_ = 0;
                    return done > 0 ? done : -1;
                }
                if (size_ == 0) {
                    break;
                }
            }
            const std::int64_t take = std::min(count - done, start_ + size_ - at);
            std::copy_n(buffer_.begin() + (at - start_), take, out + done);
            done += take;
        }
        return done;
    }

private:
    static constexpr std::int64_t BufferSize = 64 * 1024;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(BufferSize);
    std::int64_t start_ = 0;
    std::int64_t size_ = 0;
};

struct Instance {
    int Position = -1; // window index
    TMMatch* Match = nullptr;
};

// The window rules: how far back a match may reach from its anchor and how much of the window
// must stay for an instance that crosses its end. Gaps make a match longer than its elements.
int WindowSpan(const TKRVSeek& seek) {
    return std::max(seek.MaxMatchSpan, seek.MaxMatchLength);
}

// The first scheme record in list order that leads to a match decides the instance.
Instance FindNextInstance(const TKRVSeek& seek, std::uint8_t* window, int n, int span) {
    for (std::size_t j = 0; j < seek.SchemeList.size(); ++j) {
        const TMMatch& scheme = *seek.SchemeList[j];
        const int r = scheme.FindLiteral(window, n);
        if (r < 0 || j >= SchemeGroupCount) {
            continue;
        }
        const auto bit = static_cast<std::uint16_t>(1u << j);
        const int start = std::max(r - span - scheme.ElementCount, 0);
        for (const auto& match : seek.MatchList) {
            if ((match->SchemeMask & bit) == 0) {
                continue;
            }
            const int k = match->FindMatch(window + start, n - start);
            if (k >= 0) {
                return {start + k, match.get()};
            }
        }
    }
    return {};
}

} // namespace

int TKRVSeek::SearchFile(const std::string& fileName, const FileInfo& entry) {
    ++FilesSearched;
    SearchState state;
    state.FileName = fileName;
    state.Entry = entry;
    state.Handle = File::Open(fileName, File::Mode::Read);

    const int span = WindowSpan(*this);
    const int refillThreshold = std::max(MinRefillThreshold, span + 1);
    std::vector<std::uint8_t> window(
        static_cast<std::size_t>(std::max(MinOverlap, span) + ReadSize));
    ReadAhead readAhead;
    std::int64_t windowStart = 0;
    int n = 0;
    int count = 0;
    bool changed = false;

    const auto finish = [&] {
        if (changed) {
            ++FilesModified;
        }
        if (state.Writable) {
            RestoreAttributes(state.FileName, entry);
            state.Handle.SetTime(entry.Time);
        }
        // Read-only comes back also where nothing was written (Skip, a failed or ignored copy).
        for (const std::string& path : state.ReadOnlyCleared) {
            RestoreAttributes(path, entry);
        }
        state.Handle.Close();
    };

    try {
        for (;;) {
            if (n < refillThreshold) {
                bool ended = false;
                std::int64_t got = 0;
                do {
                    CurrentQuestions().ProcessMessages();
                    if (StopRequested) {
                        ended = true;
                        break;
                    }
                    StatusText("File %s %d / %d, %d%% finished", state.FileName, windowStart,
                               entry.Size, entry.Size > 0 ? windowStart * 100 / entry.Size : 0);
                    GaugeShow(windowStart / 1024);
                    got =
                        readAhead.Read(state.Handle, windowStart + n, window.data() + n, ReadSize);
                    if (got < 0) {
                        ended = true; // a read error ends this file; the window is not used
                        break;
                    }
                    n += static_cast<int>(got);
                } while (n < refillThreshold && got == ReadSize);
                if (ended || n <= 0) {
                    break;
                }
            }

            const Instance found = FindNextInstance(*this, window.data(), n, span);
            int advance = 0;
            if (found.Match == nullptr) {
                advance = n - span + 1;
                if (advance <= 0 || advance > n) {
                    advance = n;
                }
            } else {
                TMMatch& match = *found.Match;
                const int p = found.Position;
                if (count == 0) {
                    ++FilesFound;
                }
                ++InstancesFound;
                ++count;
                const int c = std::max(p - ContextBefore, 0);
                const std::int64_t position = windowStart + c;
                // The context always covers the bytes a rewrite touches, so Undo can restore
                // them all; a degenerate match near the end touches only the valid bytes.
                const int touched = std::min(match.ElementCount, n - p);
                const std::string foundText = HexDump(
                    window.data() + c, std::max(FoundContextLength, p + touched - c), n - c);

                if (AskModify(state.FileName, position) && PrepareWrite(*this, state)) {
                    state.Writable = true;
                    match.ApplyReplacement(window.data(), n, p);
                    // The record goes to the log before the bytes go to the file: a log that
                    // cannot be written leaves the file as it was, never changed without a record.
                    LogInstance(state.FileName, position, foundText,
                                HexDump(window.data() + c, p + touched - c, n - c), match, *this);
                    if (!state.Handle.Seek(windowStart + p) ||
                        state.Handle.Write(window.data() + p, touched) != touched) {
                        RaiseUserError("File %s write error,search is canceled", state.FileName);
                    }
                    changed = true;
                    ++InstancesModified;
                } else {
                    LogInstance(state.FileName, position, foundText, std::string(), match, *this);
                }
                // Past the instance, within the valid bytes, and always forward.
                advance = std::max(std::min(p + match.ElementCount, n), 1);
            }

            std::copy(window.begin() + advance, window.begin() + n, window.begin());
            n -= advance;
            windowStart += advance;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return count;
}

} // namespace dw
