#include "exe/branchtargets.h"
#include "exe/exeimage.h"
#include "exe/fixguard.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "run/output.h"
#include "run/progressclock.h"
#include "run/questions.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace dw {

namespace {

constexpr int ReadSize = 1024;
constexpr int MinRefillThreshold = 256;
constexpr int MinOverlap = 255;
constexpr int ContextBefore = 32;
constexpr int FoundContextLength = 80;
constexpr int SchemeGroupCount = 16;   // one bit of SchemeMask per scheme record
constexpr int MaxInstructionTail = 15; // the longest x86 instruction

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
    int MatchIndex = -1; // in MatchList
};

// The window rules: how far back a match may reach from its anchor and how much of the window
// must stay for an instance that crosses its end. Gaps make a match longer than its elements.
int WindowSpan(const TKRVSeek& seek) {
    return std::max(seek.MaxMatchSpan, seek.MaxMatchLength);
}

// The instance that begins first in the window. At equal starts the earlier scheme record, then the
// earlier match record (longest first) wins. Taking the first group's find instead would step over
// an earlier instance of a later group, and that instance would never be reported or fixed.
Instance FindNextInstance(const TKRVSeek& seek, std::uint8_t* window, int n, int span) {
    Instance best;
    for (std::size_t j = 0; j < seek.SchemeList.size() && j < SchemeGroupCount; ++j) {
        const TMMatch& scheme = *seek.SchemeList[j];
        const int r = scheme.FindLiteral(window, n);
        if (r < 0) {
            continue;
        }
        const auto bit = static_cast<std::uint16_t>(1u << j);
        // No instance of this group begins before start, so it cannot beat one found there.
        const int start = std::max(r - span - scheme.ElementCount, 0);
        if (best.Match != nullptr && best.Position <= start) {
            continue;
        }
        for (std::size_t i = 0; i < seek.MatchList.size(); ++i) {
            TMMatch& match = *seek.MatchList[i];
            if ((match.SchemeMask & bit) == 0) {
                continue;
            }
            const int k = match.FindMatch(window + start, n - start);
            if (k >= 0 && (best.Match == nullptr || start + k < best.Position)) {
                best = {start + k, &match, static_cast<int>(i)};
            }
        }
    }
    // A record tried again in a later group finds the same lowest start or a lower one, so the
    // variables it holds are those of the instance taken.
    return best;
}

// The search of one file: its window, its place in the file and what it did to the file.
class FileSearch {
public:
    FileSearch(TKRVSeek& seek, const std::string& fileName, const FileInfo& entry)
        : seek_(seek), span_(WindowSpan(seek)),
          refillThreshold_(std::max(MinRefillThreshold, span_ + 1)), fileName_(fileName),
          window_(static_cast<std::size_t>(std::max(MinOverlap, span_) + ReadSize)),
          progressClock_(seek.ProgressInterval) {
        state_.FileName = fileName;
        state_.Entry = entry;
        state_.Handle = OpenInTree(entry, fileName, File::Mode::Read);
        if (!state_.Handle.IsOpen()) {
            ReportSkipped(seek, "File \"%s\" can not be read: %s", fileName,
                          SystemReason(state_.Handle.LastError()));
            return;
        }
        // What is searched is the file now open, as it is now: its identity for the reopen that
        // writes, its size as the end of the search (a growing file, such as a log in the tree,
        // must not feed the search without end), its mode and time for restoring.
        if (auto opened = state_.Handle.Describe(entry.Name)) {
            opened->Dir = entry.Dir;
            state_.Entry = std::move(*opened);
        }
        endOfSearch_ = state_.Entry.Size;
        // Where a fix may be offered the file is classified before the search reads on.
        if (seek.AskEach || seek.ModifyAll) {
            Image();
        }
    }

    // Instances found in the file.
    int Run() {
        if (!state_.Handle.IsOpen()) {
            return 0;
        }
        try {
            while (!state_.Ended && (n_ >= refillThreshold_ || Refill())) {
                const Instance found = FindNextInstance(seek_, window_.data(), n_, span_);
                Drop(found.Match == nullptr ? AdvanceOverNothing() : TakeInstance(found));
            }
            ShowPendingProgress();
        } catch (...) {
            Finish();
            throw;
        }
        Finish();
        return count_;
    }

private:
    // Reads pieces until the window holds enough or the file ends. False: the search of this
    // file is over (stop, end of file, read error).
    bool Refill() {
        std::int64_t got = 0;
        do {
            // Progress on a clock: the file's first piece always, then every few milliseconds.
            // The stop test is cheap and made for every piece.
            const bool due = !progressStarted_ || progressClock_.Due();
            if (due) {
                seek_.CurrentQuestions().ProcessMessages();
            }
            if (seek_.StopRequested()) {
                return false;
            }
            if (due) {
                ShowProgress(windowStart_);
            } else {
                pendingProgress_ = windowStart_;
            }
            const std::int64_t at = windowStart_ + n_;
            const std::int64_t want = std::clamp<std::int64_t>(endOfSearch_ - at, 0, ReadSize);
            got = want == 0 ? 0 : readAhead_.Read(state_.Handle, at, window_.data() + n_, want);
            if (got < 0) {
                // A read error ends this file; the window is not used.
                ReportSkipped(seek_, "File \"%s\" can not be read: %s", state_.FileName,
                              SystemReason(state_.Handle.LastError()));
                return false;
            }
            n_ += static_cast<int>(got);
        } while (n_ < refillThreshold_ && got == ReadSize && windowStart_ + n_ < endOfSearch_);
        return n_ > 0;
    }

    void ShowProgress(std::int64_t at) {
        const std::int64_t size = state_.Entry.Size;
        StatusText(seek_, "File %s %d / %d, %d%% finished", state_.FileName, at, size,
                   size > 0 ? at * 100 / size : 0);
        GaugeShow(seek_, at / 1024);
        progressStarted_ = true;
        pendingProgress_ = -1;
        progressClock_.Restart();
    }

    // The file's end state: the last place the clock let pass unshown.
    void ShowPendingProgress() {
        if (pendingProgress_ >= 0) {
            ShowProgress(pendingProgress_);
        }
    }

    // Keeps the last bytes, where an instance crossing the window end may begin.
    int AdvanceOverNothing() const {
        const int advance = n_ - span_ + 1;
        return advance <= 0 || advance > n_ ? n_ : advance;
    }

    // Asks, fixes and logs the instance; the advance past it.
    int TakeInstance(const Instance& found) {
        TMMatch& match = *found.Match;
        const int p = found.Position;
        if (count_ == 0) {
            ++seek_.FilesFound;
        }
        ++seek_.InstancesFound;
        ++count_;
        const int c = std::max(p - ContextBefore, 0);
        const std::int64_t position = windowStart_ + c;
        // The context always covers the bytes a rewrite touches, so Undo can restore them all;
        // a degenerate match near the end touches only the valid bytes.
        const int touched = std::min(match.ElementCount, n_ - p);
        std::uint8_t* const context = window_.data() + c;
        const std::string foundText =
            HexDump(context, std::max(FoundContextLength, p + touched - c), n_ - c);
        InstanceReport report = StartReport(found, position, touched);

        report.FileFormat = FormatName(Image().Format());
        const bool nameCarried = LogCanCarry(state_.FileName);
        const FixRefusal refusal = nameCarried && (seek_.AskEach || seek_.ModifyAll)
                                       ? Refusal(match, p, touched, report)
                                       : FixRefusal::None;
        const bool agreed = nameCarried && refusal == FixRefusal::None &&
                            seek_.AskModify(state_.FileName, position, &report);
        if (!nameCarried) {
            // Its record could break the log or forge one: found and shown, never logged or
            // changed. A search loses nothing by it, so the run stays complete.
            const bool fix = seek_.AskEach || seek_.ModifyAll;
            MessageLine(seek_, fix ? "%3d %s,%d not changed: name holds a control character"
                                   : "%3d %s,%d",
                        seek_.InstancesFound, PrintableName(state_.FileName), position);
            if (fix) {
                Decided(report, InstanceOutcome::NotChanged, "name holds a control character");
            } else {
                Decided(report, InstanceOutcome::Reported, "search only");
            }
            ReportInstance(seek_, report);
        } else if (agreed && PrepareWrite(seek_, state_)) {
            state_.Writable = true;
            report.Path = state_.FileName; // the temporary copy after the deferred route
            match.ApplyReplacement(window_.data(), n_, p);
            // The record goes to the log before the bytes go to the file: a log that cannot be
            // written leaves the file as it was, never changed without a record.
            LogInstance(state_.FileName, position, foundText,
                        HexDump(context, p + touched - c, n_ - c), match, seek_);
            if (!state_.Handle.Seek(windowStart_ + p) ||
                state_.Handle.Write(window_.data() + p, touched) != touched) {
                ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "write error"));
                RaiseUserError("File %s write error,search is canceled", state_.FileName);
            }
            changed_ = true;
            ++seek_.InstancesModified;
            report.WrittenBytes.assign(reinterpret_cast<const char*>(window_.data() + p),
                                       static_cast<std::size_t>(touched));
            ReportInstance(seek_, Decided(report, InstanceOutcome::Changed, "changed"));
        } else if (!state_.Ended) {
            LogInstance(state_.FileName, position, foundText, std::string(), match, seek_,
                        RefusalNote(refusal));
            if (refusal != FixRefusal::None) {
                Decided(report, InstanceOutcome::NotChanged, RefusalReason(refusal));
            } else if (agreed) {
                Decided(report, InstanceOutcome::NotChanged, state_.NotWritableReason);
            }
            ReportInstance(seek_, report);
        } else {
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged,
                                          "replaced during its search"));
        }
        // Past the instance, within the valid bytes, and always forward.
        return std::max(std::min(p + match.ElementCount, n_), 1);
    }

    // A search without a fix classifies at the file's first instance: a file without one costs
    // no header reads. Every piece is read at its own offset, so these reads do not move it.
    const ExeImage& Image() {
        if (!image_) {
            image_ = ExeImage::Read(state_.Handle, state_.Entry.Size, state_.FileName);
        }
        return *image_;
    }

    // Whether the instance's rewrite may go into the file at all: only into 16-bit code, never
    // changing a byte the loader rewrites, and never changing an instruction a branch lands on.
    // Also tells the report what the fix would write, for the question.
    FixRefusal Refusal(const TMMatch& match, int p, int touched, InstanceReport& report) {
        // The bytes behind the rewrite, the same before and after it, complete an instruction
        // that begins inside it.
        const int tail = std::min(MaxInstructionTail, n_ - p - touched);
        const std::span<const std::uint8_t> found(window_.data() + p,
                                                  static_cast<std::size_t>(touched + tail));
        std::vector<std::uint8_t> written(found.begin(), found.end());
        match.ApplyReplacement(written.data(), touched, 0);
        report.ProposedBytes.assign(written.begin(), written.begin() + touched);
        const std::int64_t at = windowStart_ + p;
        const FixRefusal refusal = CheckFix(
            Image(), at, found.first(static_cast<std::size_t>(touched)),
            std::span<const std::uint8_t>(written).first(static_cast<std::size_t>(touched)));
        if (refusal != FixRefusal::None) {
            return refusal;
        }
        // The sweep runs once per stretch of code, at its first instance a Fix would offer.
        if (!branchTargets_) {
            branchTargets_.emplace();
        }
        return branchTargets_->Check(state_.Handle, state_.Entry.Size, Image(), at, touched, found,
                                     written);
    }

    // What the display learns of an instance before its outcome is decided.
    InstanceReport StartReport(const Instance& found, std::int64_t position, int touched) const {
        InstanceReport report;
        report.Path = state_.FileName;
        report.MatchOffset = windowStart_ + found.Position;
        report.ContextPosition = position;
        report.MatchIndex = found.MatchIndex;
        report.MatchName = found.Match->Name;
        if (const auto note = seek_.PatternNotes.find(report.MatchName);
            note != seek_.PatternNotes.end()) {
            report.MatchComment = note->second;
        }
        report.FoundBytes.assign(reinterpret_cast<const char*>(window_.data() + found.Position),
                                 static_cast<std::size_t>(touched));
        return report;
    }

    static InstanceReport& Decided(InstanceReport& report, InstanceOutcome outcome,
                                   std::string_view reason) {
        report.Outcome = outcome;
        report.Reason = reason;
        return report;
    }

    void Drop(int advance) {
        std::copy(window_.begin() + advance, window_.begin() + n_, window_.begin());
        n_ -= advance;
        windowStart_ += advance;
    }

    void Finish() {
        if (changed_) {
            ++seek_.FilesModified;
        }
        if (state_.Writable) {
            state_.Handle.SetMode(state_.Entry); // through the descriptor: the file written
            state_.Handle.SetTime(state_.Entry.Time);
        }
        // Read-only comes back also where nothing was written (Skip, a failed or ignored copy).
        for (const std::string& path : state_.ReadOnlyCleared) {
            RestoreAttributes(path, state_.Entry);
        }
        state_.Handle.Close();
        if (state_.Journaled) {
            seek_.Outputs.Attributes.FileDone(fileName_);
        }
    }

    TKRVSeek& seek_;
    const int span_;
    const int refillThreshold_;
    SearchState state_;
    const std::string fileName_;       // as the walk named it, before any temporary copy
    std::int64_t endOfSearch_ = 0;     // the file's size when its search began
    std::vector<std::uint8_t> window_; // its first n_ bytes are valid
    ReadAhead readAhead_;
    ProgressClock progressClock_;
    bool progressStarted_ = false;
    std::int64_t pendingProgress_ = -1; // window start of the last piece not shown, -1: none
    std::int64_t windowStart_ = 0;      // file offset of window byte 0
    int n_ = 0;
    int count_ = 0;
    bool changed_ = false;
    std::optional<ExeImage> image_;
    std::optional<BranchTargets> branchTargets_; // made where a fix is first checked
};

} // namespace

int TKRVSeek::SearchFile(const std::string& fileName, const FileInfo& entry) {
    ++FilesSearched;
    return FileSearch(*this, fileName, entry).Run();
}

} // namespace dw
