#include "scan/fastscan.h"

#include "exe/exeimage.h"
#include "run/runcontext.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"

#include <algorithm>
#include <cerrno>

namespace dw {

namespace {

constexpr std::int64_t BlockSize = 128 * 1024; // one read

// The anchor bytes FindLiteral looks for, or nothing where it can never find any.
std::string AnchorBytes(const TMMatch& scheme) {
    if (scheme.ElementCount <= 0 ||
        static_cast<std::size_t>(scheme.ElementCount) > scheme.FindBytes.size()) {
        return {};
    }
    return scheme.FindBytes.substr(0, static_cast<std::size_t>(scheme.ElementCount));
}

} // namespace

FastScan::FastScan(const TKRVSeek& seek)
    : patterns_(seek.Patterns),
      span_(WindowSpan(patterns_->MaxMatchSpan, patterns_->MaxMatchLength)),
      refillThreshold_(RefillThreshold(span_)) {
    for (std::size_t j = 0; j < patterns_->SchemeList.size(); ++j) {
        int anchor = -1;
        const std::string bytes = AnchorBytes(*patterns_->SchemeList[j]);
        const auto bit = static_cast<std::uint16_t>(j < SchemeGroupCount ? 1u << j : 0u);
        const bool grouped =
            std::any_of(patterns_->MatchList.begin(), patterns_->MatchList.end(),
                        [bit](const auto& m) { return (m->SchemeMask & bit) != 0; });
        // A scheme record without a group finds nothing, wherever it stands.
        if (!bytes.empty() && grouped) {
            anchor = static_cast<int>(anchors_.Add(bytes));
        }
        anchorOfScheme_.push_back(anchor);
    }
    buffer_.resize(static_cast<std::size_t>(BlockSize + 2 * WindowCapacity(span_)) +
                   anchors_.LongestLength() + AnchorScan::ReadPastEnd);
}

// One file or range: the block in the buffer, the anchors found in it and the window over it.
class FastScan::Pass {
public:
    // end: the file's size when its search began; nothing behind it is read, so a file that
    // grows while it is searched (a log in the tree) cannot feed the search without end.
    Pass(FastScan& scan, File& file, std::int64_t end, const SearchRange* range)
        : scan_(scan), file_(file), hits_(scan.anchors_.Count()), range_(range), end_(end) {
        if (range_ != nullptr) {
            windowStart_ = range_->First.Start;
            n_ = range_->First.Valid;
            bufferStart_ = bufferEnd_ = scanned_ = windowStart_;
        }
    }

    // False: a read failed.
    template <class Stopped, class Deliver>
    bool Run(const Stopped& stopped, FileScan& result, const Deliver& deliver) {
        const int threshold = scan_.refillThreshold_;
        const int span = scan_.span_;
        // A range may start on a window that needs no refill: its bytes are read here.
        if (n_ > 0 && !Hold(windowStart_ + n_)) {
            return false;
        }
        for (;;) {
            const WindowState state{windowStart_, n_};
            if (Ends(state, result)) {
                return true;
            }
            if (n_ < threshold) {
                std::int64_t got = 0;
                do {
                    if (stopped()) {
                        result.Stopped = true;
                        return true;
                    }
                    const std::int64_t frontier = windowStart_ + n_;
                    if (!Hold(frontier + ReadSize)) {
                        return false;
                    }
                    got = std::min<std::int64_t>(ReadSize, bufferEnd_ - frontier);
                    n_ += static_cast<int>(got);
                } while (n_ < threshold && got == ReadSize);
                if (n_ <= 0) {
                    result.End = {windowStart_, n_};
                    return true;
                }
            }
            std::uint8_t* const window = scan_.buffer_.data() + (windowStart_ - bufferStart_);
            Instance found;
            if (AnyAnchorInWindow()) {
                found = FindNextInstance(scan_.patterns_->SchemeList, scan_.patterns_->MatchList,
                                         window, n_, span, [this](std::size_t j, const TMMatch&) {
                                             return FirstHit(scan_.anchorOfScheme_[j]);
                                         });
            }
            int advance = 0;
            if (found.Match == nullptr) {
                advance = AdvanceOverNothing(n_, span);
            } else {
                result.Instances.push_back(DescribeInstance(window, n_, windowStart_, found));
                advance = AdvancePast(found.Position, *found.Match, n_);
            }
            n_ -= advance;
            windowStart_ += advance;
            if (found.Match != nullptr && !deliver(result)) {
                result.Cut = true;
                result.End = {windowStart_, n_};
                return true;
            }
        }
    }

private:
    // Whether the range ends at this window: at a window of JoinAt, or past StopAt. Records the
    // range's first windows.
    bool Ends(const WindowState& state, FileScan& result) {
        if (range_ == nullptr) {
            return false;
        }
        if (const auto* join = range_->JoinAt; join != nullptr) {
            while (joinNext_ < join->size() && (*join)[joinNext_].State.Start < state.Start) {
                ++joinNext_;
            }
            if (joinNext_ < join->size() && (*join)[joinNext_].State == state) {
                result.Joined = static_cast<std::ptrdiff_t>(joinNext_);
                result.End = state;
                return true;
            }
        }
        if (range_->StopAt >= 0 && state.Start >= range_->StopAt) {
            result.End = state;
            return true;
        }
        if (range_->RecordWindows && result.Visited.size() < MaxVisitedWindows) {
            result.Visited.push_back({state, result.Delivered + result.Instances.size()});
        }
        return false;
    }

    struct Hits {
        std::vector<std::int64_t> positions; // file offsets, rising
        std::size_t next = 0;                // the first not before the window
    };

    // The buffer holds the file from the window start to at least end plus the longest anchor
    // (or to the end of the file), and every anchor standing whole before that is known.
    bool Hold(std::int64_t end) {
        const auto longest = static_cast<std::int64_t>(scan_.anchors_.LongestLength());
        if (atEnd_ || end + longest <= bufferEnd_) {
            return true;
        }
        std::vector<std::uint8_t>& buffer = scan_.buffer_;
        // Keep the window: move it to the front.
        const std::int64_t keep = bufferEnd_ - windowStart_;
        std::copy_n(buffer.begin() + (windowStart_ - bufferStart_), keep, buffer.begin());
        bufferStart_ = windowStart_;
        const auto room = static_cast<std::int64_t>(buffer.size() - AnchorScan::ReadPastEnd) - keep;
        std::int64_t filled = keep;
        while (filled - keep < std::min(room, BlockSize) && !atEnd_) {
            const std::int64_t want = std::min(std::min(room, BlockSize) - (filled - keep),
                                               end_ - (bufferStart_ + filled));
            const std::int64_t got =
                want <= 0 ? 0 : file_.ReadAt(buffer.data() + filled, want, bufferStart_ + filled);
            if (got < 0) {
                return false;
            }
            atEnd_ = got == 0;
            filled += got;
        }
        bufferEnd_ = bufferStart_ + filled;
        // Anchors starting from scanned on, as far as every anchor fits before the buffer end.
        const std::int64_t scanEnd = atEnd_ ? bufferEnd_ : bufferEnd_ - longest + 1;
        scanned_ = std::max(scanned_, bufferStart_); // what lies before the window is not needed
        if (scanEnd > scanned_) {
            scan_.anchors_.Find(
                buffer.data(), static_cast<std::size_t>(scanned_ - bufferStart_),
                static_cast<std::size_t>(scanEnd - bufferStart_), static_cast<std::size_t>(filled),
                [this](std::size_t position, std::size_t anchor) {
                    const std::int64_t at = bufferStart_ + static_cast<std::int64_t>(position);
                    hits_[anchor].positions.push_back(at);
                    ends_.push_back(at + static_cast<std::int64_t>(scan_.anchors_.Length(anchor)));
                    starts_.push_back(at);
                });
            scanned_ = scanEnd;
        }
        if (nextAny_ > 4096) {
            starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(nextAny_));
            ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(nextAny_));
            nextAny_ = 0;
        }
        for (Hits& hits : hits_) {
            // Forget what lies before the window, now and then, so the lists stay small.
            if (hits.next > 4096) {
                hits.positions.erase(hits.positions.begin(),
                                     hits.positions.begin() +
                                         static_cast<std::ptrdiff_t>(hits.next));
                hits.next = 0;
            }
        }
        return true;
    }

    // Window index where anchor first stands whole in the window, -1 where it does not.
    int FirstHit(int anchor) {
        if (anchor < 0) {
            return -1;
        }
        Hits& hits = hits_[static_cast<std::size_t>(anchor)];
        while (hits.next < hits.positions.size() && hits.positions[hits.next] < windowStart_) {
            ++hits.next;
        }
        if (hits.next == hits.positions.size()) {
            return -1;
        }
        const std::int64_t at = hits.positions[hits.next];
        const auto length =
            static_cast<std::int64_t>(scan_.anchors_.Length(static_cast<std::size_t>(anchor)));
        return at + length <= windowStart_ + n_ ? static_cast<int>(at - windowStart_) : -1;
    }

    // Whether any anchor stands whole in the window: the hits of all anchors in the order of
    // their starts, so a window without one costs a comparison or two.
    bool AnyAnchorInWindow() {
        while (nextAny_ < starts_.size() && starts_[nextAny_] < windowStart_) {
            ++nextAny_;
        }
        const std::int64_t windowEnd = windowStart_ + n_;
        for (std::size_t i = nextAny_; i < starts_.size() && starts_[i] < windowEnd; ++i) {
            if (ends_[i] <= windowEnd) {
                return true;
            }
        }
        return false;
    }

    FastScan& scan_;
    File& file_;
    std::vector<Hits> hits_;           // per anchor
    std::vector<std::int64_t> starts_; // every anchor's hits, rising
    std::vector<std::int64_t> ends_;   // where each of them ends
    std::size_t nextAny_ = 0;          // the first not before the window
    std::int64_t bufferStart_ = 0;     // file offset of buffer byte 0
    std::int64_t bufferEnd_ = 0;       // file offset past the last byte held
    std::int64_t scanned_ = 0;         // anchors are known for starts before this
    bool atEnd_ = false;
    std::int64_t windowStart_ = 0;
    int n_ = 0;
    const SearchRange* range_;
    std::size_t joinNext_ = 0; // the first window of JoinAt not before the window
    const std::int64_t end_;
};

WindowState WindowBefore(std::int64_t offset, int span) {
    if (offset <= 0) {
        return {};
    }
    // Any window that needs no refill advances the same way: by all but its last span - 1 bytes.
    const int full = RefillThreshold(span);
    const int keep = full - AdvanceOverNothing(full, span);
    return {offset - keep, keep};
}

FileScan FastScan::Scan(const std::string& path, const FileInfo& entry, const RunContext& run,
                        const std::atomic<bool>* abandoned, const SearchRange* range,
                        const InstanceSink* sink, std::size_t batchSize) {
    FileScan result;
    // Through the directory the walk found it in, never through a link put in its place.
    File file = OpenInTree(entry, path, File::Mode::Read);
    if (!file.IsOpen()) {
        result.Unreadable = !run.StopRequested();
        result.Stopped = !result.Unreadable;
        result.Error = file.LastError();
        return result;
    }
    // The size the open took it at: no second look at the file.
    std::int64_t size = file.OpenedSize() >= 0 ? file.OpenedSize() : entry.Size;
    std::int64_t end = size;
    if (range != nullptr && file.OpenedIdentity() != entry.Identity) {
        // A piece of another file than the one the walk found and cut: it was replaced.
        result.NeedsReference = true;
        result.Error = ESTALE;
        return result;
    }
    if (range != nullptr && range->FileEnd >= 0) {
        // Every piece of a file ends where the file ended when it was cut, and reads no further
        // than its last window needs.
        size = range->FileEnd;
        end = size;
        if (range->StopAt >= 0) {
            const std::int64_t reach = range->StopAt + RefillThreshold(span_) + 2 * ReadSize +
                                       static_cast<std::int64_t>(anchors_.LongestLength());
            end = std::min(end, reach);
        }
    }
    const auto format = [&] {
        if (result.FileFormat.empty()) {
            const ExeImage image = ExeImage::Read(file, size, path);
            result.FileFormat = FormatName(image.Format());
            result.HasCode16 = !image.Code16().empty();
        }
    };
    const bool recording = range != nullptr && range->RecordWindows;
    const auto deliver = [&](FileScan& partial) {
        if (sink == nullptr || partial.Instances.size() < batchSize ||
            (recording && partial.Visited.size() < MaxVisitedWindows)) {
            return true;
        }
        format();
        const std::size_t count = partial.Instances.size();
        const bool more = (*sink)(partial);
        partial.Delivered += count;
        partial.Instances.clear();
        return more;
    };
    Pass pass(*this, file, end, range);
    const auto stopped = [&run, abandoned] {
        return run.StopRequested() ||
               (abandoned != nullptr && abandoned->load(std::memory_order_relaxed));
    };
    if (!pass.Run(stopped, result, deliver)) {
        result.NeedsReference = true;
        result.Error = file.LastError();
        return result;
    }
    if (!result.Instances.empty() || result.Delivered > 0) {
        format();
    }
    return result;
}

} // namespace dw
