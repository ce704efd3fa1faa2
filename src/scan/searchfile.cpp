#include "exe/exeimage.h"
#include "fix/branchtargets.h"
#include "fix/fixguard.h"
#include "fix/fixpolicy.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "run/output.h"
#include "run/progressclock.h"
#include "run/questions.h"
#include "scan/fixing.h"
#include "scan/foundinstance.h"
#include "scan/krvseek.h"
#include "scan/partnerwrite.h"
#include "scan/skipreport.h"
#include "scan/windowrules.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace dw {

namespace {

constexpr int MaxInstructionTail = 15; // the longest x86 instruction

// Serves the pieces of the search from larger reads: one system call per 64 KB instead of a seek
// and a read per piece. The bytes are those the file holds: a fix writes bytes in the window,
// and the second rewrite of a fix, which may lie ahead of it, is written here too (Wrote).
class ReadAhead {
public:
    // bytes were written into the file at offset.
    void Wrote(std::int64_t offset, const std::string& bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const std::int64_t at = offset + static_cast<std::int64_t>(k) - start_;
            if (at >= 0 && at < size_) {
                buffer_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(bytes[k]);
            }
        }
    }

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

// The window rules: how far back a match may reach from its anchor and how much of the window
// must stay for an instance that crosses its end.
int SpanOf(const TKRVSeek& seek) {
    return WindowSpan(seek.Patterns->MaxMatchSpan, seek.Patterns->MaxMatchLength);
}

// The search of one file: its window, its place in the file and what it did to the file.
class FileSearch {
public:
    FileSearch(TKRVSeek& seek, const std::string& fileName, const FileInfo& entry,
               PreparedFile prepared)
        : seek_(seek), span_(SpanOf(seek)), refillThreshold_(RefillThreshold(span_)),
          fileName_(fileName), window_(static_cast<std::size_t>(WindowCapacity(span_))),
          progressClock_(seek.ProgressInterval), branchTargets_(std::move(prepared.Targets)),
          judge_(std::move(prepared.Judge)) {
        state_.FileName = fileName;
        state_.Entry = entry;
        state_.Handle = OpenInTree(entry, fileName, File::Mode::Read);
        if (!state_.Handle.IsOpen()) {
            ReportSkipped(seek, "File \"%s\" can not be read: %s", fileName,
                          SystemReason(state_.Handle.LastError()));
            --seek.Tally.FilesSearched; // a file never opened was not searched: the total says so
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
        if (seek.Options.AskEach || seek.Options.ModifyAll) {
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
                std::uint8_t* const window = window_.data();
                const Instance found =
                    FindNextInstance(seek_.Patterns->SchemeList, seek_.Patterns->MatchList, window,
                                     n_, span_, [window, this](std::size_t, const TMMatch& scheme) {
                                         return scheme.FindLiteral(window, n_);
                                     });
                Drop(found.Match == nullptr ? AdvanceOverNothing(n_, span_) : TakeInstance(found));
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

    // Asks, fixes and logs the instance; the advance past it.
    int TakeInstance(const Instance& found) {
        const TMMatch& match = *found.Match;
        const int p = found.Position;
        if (count_ == 0) {
            ++seek_.Tally.FilesFound;
        }
        ++seek_.Tally.InstancesFound;
        ++count_;
        const FoundInstance described = DescribeInstance(window_.data(), n_, windowStart_, found);
        const std::int64_t position = described.MatchOffset;
        const int c = p - described.Lead;
        const int touched = described.Touched;
        std::uint8_t* const context = window_.data() + c;
        const std::string& foundText = described.FoundText;
        InstanceReport report = StartReport(described, state_.FileName, match);
        report.MatchComment = NoteOf(seek_, match);

        report.FileFormat = FormatName(Image().Format());
        const bool nameCarried = LogCanCarry(state_.FileName);
        const bool fixing = seek_.Options.AskEach || seek_.Options.ModifyAll;
        // Judged first: the code may prove another rewrite than the candidate, and the rules of
        // every Fix are checked on what would be written.
        Judge(match, found.Frame, p, touched, report);
        FixRefusal refusal = nameCarried && fixing ? Refusal(match, found.Frame, p, touched, report)
                                                   : FixRefusal::None;
        std::string partnerReason;
        if (const PartnerRewrite* partner = ProvenPartner(report);
            refusal == FixRefusal::None && fixing && nameCarried && partner != nullptr) {
            partnerReason = PartnerRefusal(state_.Handle, state_.Entry.Size, Image(), *partner);
        }
        // A candidate the code does not prove is offered only when the user asked for such
        // offers; otherwise it is reported with the reason. The do-no-harm checks above keep a
        // program from breaking, the proof keeps it right on every date.
        const bool offeredOnly = fixing && refusal == FixRefusal::None && OfferedOnly(report);
        const std::string heldReason =
            offeredOnly && !seek_.Options.OfferUnproven
                ? (report.Offer.Why.Reason.empty() ? std::string("not proven")
                                                   : report.Offer.Why.Reason)
                : std::string();
        const bool agreed = nameCarried && refusal == FixRefusal::None && heldReason.empty() &&
                            partnerReason.empty() &&
                            seek_.AskModify(state_.FileName, position, &report, offeredOnly);
        if (!nameCarried) {
            // Its record could break the log or forge one: found and shown, never logged or
            // changed. A search loses nothing by it, so the run stays complete.
            MessageLine(seek_,
                        fixing ? "%3d %s,%d not changed: name holds a control character"
                               : "%3d %s,%d",
                        seek_.Tally.InstancesFound, PrintableName(state_.FileName), position);
            if (fixing) {
                Decided(report, InstanceOutcome::NotChanged, "name holds a control character");
            } else {
                Decided(report, InstanceOutcome::Reported, "search only");
            }
            ReportInstance(seek_, report);
        } else if (agreed && PrepareWrite(seek_, state_)) {
            state_.Writable = true;
            report.Path = state_.FileName; // the temporary copy after the deferred route
            if (const std::string_view why = ChangedSinceSearch(p, touched); !why.empty()) {
                LogInstance(state_.FileName, position, foundText, std::string(), match, seek_,
                            seek_.Outputs, seek_.Tally.InstancesFound,
                            std::string(" not changed: ") + std::string(why));
                ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, why));
                return AdvancePast(p, match, n_);
            }
            const std::string before(reinterpret_cast<const char*>(window_.data() + p),
                                     static_cast<std::size_t>(touched));
            // The format a kept year needs, checked again now that the question is answered.
            const PartnerRewrite* partner = ProvenPartner(report);
            if (partner != nullptr) {
                if (const std::string why =
                        PartnerRefusal(state_.Handle, state_.Entry.Size, Image(), *partner);
                    !why.empty()) {
                    LogInstance(state_.FileName, position, foundText, std::string(), match, seek_,
                                seek_.Outputs, seek_.Tally.InstancesFound, " not changed: " + why);
                    ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, why));
                    return AdvancePast(p, match, n_);
                }
            }
            WriteCandidate(match, found.Frame, p, touched, report);
            // The records go to the log before the bytes go to the file: a log that cannot be
            // written leaves the file as it was, never changed without a record.
            const std::int64_t logBefore = seek_.Outputs.OutputSize(LogSlot);
            LogInstance(state_.FileName, position, foundText,
                        HexDump(context, p + touched - c, n_ - c), match, seek_, seek_.Outputs,
                        seek_.Tally.InstancesFound);
            if (partner != nullptr) {
                LogPartner(state_.FileName, *partner, match, seek_, seek_.Tally.InstancesFound);
            }
            if (!state_.Handle.Seek(windowStart_ + p) ||
                state_.Handle.Write(window_.data() + p, touched) != touched) {
                const int error = state_.Handle.LastError();
                ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "write error"));
                WriteFailed(windowStart_ + p, before, logBefore, error);
            }
            // Both or neither: a kept year with its old format would show "19" before it.
            if (partner != nullptr && !WriteAt(state_.Handle, partner->Offset, partner->Written)) {
                const int error = state_.Handle.LastError();
                const bool back = PutBothBack(state_.Handle, windowStart_ + p, before, *partner);
                ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "write error"));
                EndOnWriteError(back, logBefore, error);
            }
            if (partner != nullptr) {
                // The search goes on over the file as it now is: the rewritten format is no
                // instance of its own to ask about.
                Wrote(partner->Offset, partner->Written);
            }
            changed_ = true;
            ++seek_.Tally.InstancesModified;
            report.WrittenBytes.assign(reinterpret_cast<const char*>(window_.data() + p),
                                       static_cast<std::size_t>(touched));
            ReportInstance(seek_, Decided(report, InstanceOutcome::Changed, "changed"));
        } else if (!state_.Ended) {
            const std::string note = refusal != FixRefusal::None ? RefusalNote(refusal)
                                     : !partnerReason.empty()    ? " not changed: " + partnerReason
                                     : heldReason.empty()        ? std::string()
                                                                 : " not changed: " + heldReason;
            LogInstance(state_.FileName, position, foundText, std::string(), match, seek_,
                        seek_.Outputs, seek_.Tally.InstancesFound, note);
            if (refusal != FixRefusal::None) {
                Decided(report, InstanceOutcome::NotChanged, RefusalReason(refusal));
            } else if (!partnerReason.empty()) {
                Decided(report, InstanceOutcome::NotChanged, partnerReason);
            } else if (!heldReason.empty()) {
                Decided(report, InstanceOutcome::NotChanged, heldReason);
            } else if (agreed) {
                Decided(report, InstanceOutcome::NotChanged, state_.NotWritableReason);
            }
            ReportInstance(seek_, report);
        } else {
            ReportInstance(
                seek_, Decided(report, InstanceOutcome::NotChanged, "replaced during its search"));
        }
        return AdvancePast(p, match, n_);
    }

    // A search without a fix classifies at the file's first instance: a file without one costs
    // no header reads. Every piece is read at its own offset, so these reads do not move it.
    const ExeImage& Image() {
        if (!image_) {
            image_ = ExeImage::Read(state_.Handle, state_.Entry.Size, state_.FileName);
            if (image_->ReadError() != 0) {
                // Taken for data it would be reported as such: the file's work ends instead.
                ReportSkipped(seek_, "File \"%s\" can not be read: %s", state_.FileName,
                              SystemReason(image_->ReadError()));
                state_.Ended = true;
            }
        }
        return *image_;
    }

    // Whether the instance's rewrite may go into the file at all: only into 16-bit code, never
    // changing a byte the loader rewrites, and never changing an instruction a branch lands on.
    // Also tells the report what the fix would write, for the question.
    FixRefusal Refusal(const TMMatch& match, const MatchFrame& frame, int p, int touched,
                       InstanceReport& report) {
        // The bytes behind the rewrite, the same before and after it, complete an instruction
        // that begins inside it.
        const int tail = std::min(MaxInstructionTail, n_ - p - touched);
        const std::span<const std::uint8_t> found(window_.data() + p,
                                                  static_cast<std::size_t>(touched + tail));
        std::vector<std::uint8_t> written(found.begin(), found.end());
        WrittenBy(match, frame, report, written.data(), touched);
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
            branchTargets_ = std::make_unique<BranchTargets>();
        }
        const FixRefusal swept = branchTargets_->Check(state_.Handle, state_.Entry.Size, Image(),
                                                       at, touched, found, written);
        if (swept == FixRefusal::UnreadableCode) {
            TellReadFailure();
        }
        return swept;
    }

    // Code around an instance that could not be read because a read failed, not only because
    // the file lacks the bytes: told once a file, and the run is incomplete.
    void TellReadFailure() {
        if (readFailureTold_) {
            return;
        }
        if (const int error = state_.Handle.LastError(); error != 0) {
            ReportSkipped(seek_, "File \"%s\" can not be read: %s", state_.FileName,
                          SystemReason(error));
            readFailureTold_ = true;
        }
    }

    // The pattern's replacement as a candidate, with what the code shows of it: only where the
    // replacement changes a byte and every matched byte is 16-bit code.
    void Judge(const TMMatch& match, const MatchFrame& frame, int p, int touched,
               InstanceReport& report) {
        const std::string found(reinterpret_cast<const char*>(window_.data() + p),
                                static_cast<std::size_t>(touched));
        // A candidate the report already holds (the pattern library's) is judged as it is.
        std::string candidate = report.Offer.ReplacementBytes;
        if (candidate.empty()) {
            candidate = found;
            match.ApplyReplacement(reinterpret_cast<std::uint8_t*>(candidate.data()), touched, 0,
                                   frame);
            if (candidate == found) {
                return;
            }
            report.Offer.ReplacementBytes = candidate;
        }
        if (candidate.size() != found.size() || candidate == found) {
            return;
        }
        const std::int64_t at = windowStart_ + p;
        if (!seek_.Policy || !Image().IsCode16(at, touched)) {
            report.Offer.Why.Reason = seek_.Policy ? "not 16-bit code" : "";
            return;
        }
        if (!judge_) {
            judge_ = seek_.Policy->ForFile();
        }
        report.Offer.Why =
            judge_->Judge(state_.Handle, state_.Entry.Size, Image(), at, found, candidate);
        if (!report.Offer.Why.Decided) {
            TellReadFailure();
        }
        AdoptProvenRewrite(report);
    }

    // What a fix writes over the touched bytes at data: the instance's candidate (the match
    // record's own replacement for a fix entry), else the replacement, which keeps them.
    static void WrittenBy(const TMMatch& match, const MatchFrame& frame,
                          const InstanceReport& report, std::uint8_t* data, int touched) {
        const std::string& candidate = report.Offer.ReplacementBytes;
        if (candidate.size() == static_cast<std::size_t>(touched)) {
            std::copy(candidate.begin(), candidate.end(), data);
        } else {
            match.ApplyReplacement(data, touched, 0, frame);
        }
    }

    void WriteCandidate(const TMMatch& match, const MatchFrame& frame, int p, int touched,
                        const InstanceReport& report) {
        const std::string& candidate = report.Offer.ReplacementBytes;
        if (candidate.size() == static_cast<std::size_t>(touched)) {
            std::copy(candidate.begin(), candidate.end(), window_.begin() + p);
        } else {
            match.ApplyReplacement(window_.data(), n_, p, frame);
        }
    }

    void Drop(int advance) {
        std::copy(window_.begin() + advance, window_.begin() + n_, window_.begin());
        n_ -= advance;
        windowStart_ += advance;
    }

    // Whether the instance's bytes in the open file, and the file's size, are still those of the
    // search; the reason when not. Someone may have changed the file while its question waited.
    std::string_view ChangedSinceSearch(int p, int touched) {
        if (state_.Handle.Size() != endOfSearch_) {
            return "the file's size changed since its search";
        }
        std::vector<std::uint8_t> now(static_cast<std::size_t>(touched));
        const std::int64_t at = windowStart_ + p;
        const std::int64_t got =
            state_.Handle.Seek(at) ? state_.Handle.Read(now.data(), touched) : -1;
        if (got < 0) {
            ReportSkipped(seek_, "File \"%s\" can not be read: %s", state_.FileName,
                          SystemReason(state_.Handle.LastError()));
            state_.Ended = true;
            return "read error";
        }
        if (got != touched || !std::equal(now.begin(), now.end(), window_.begin() + p)) {
            return "the file changed since its search";
        }
        return {};
    }

    // Bytes written at offset: the window and the reads ahead of it hold them as the file does.
    void Wrote(std::int64_t offset, const std::string& bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const std::int64_t at = offset + static_cast<std::int64_t>(k) - windowStart_;
            if (at >= 0 && at < n_) {
                window_[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(bytes[k]);
            }
        }
        readAhead_.Wrote(offset, bytes);
    }

    // A write into the file failed: its bytes go back and the record that announced them comes
    // out of the log (both where they can), and the command ends.
    [[noreturn]] void WriteFailed(std::int64_t at, const std::string& before,
                                  std::int64_t logBefore, int error) {
        EndOnWriteError(WriteAt(state_.Handle, at, before), logBefore, error);
    }

    // The command ends on a failed write; the records from logBefore on come out of the log only
    // where every byte they announce is back (back), so that none is changed without its record.
    [[noreturn]] void EndOnWriteError(bool back, std::int64_t logBefore, int error) {
        MessageLine(seek_, "File \"%s\" can not be written: %s", state_.FileName,
                    SystemReason(error != 0 ? error : EIO));
        ++seek_.Tally.UnreadableEntries;
        if (back) {
            seek_.Outputs.TakeBackRecord(LogSlot, logBefore);
        }
        RaiseUserError("File %s write error,search is canceled", state_.FileName);
    }

    // The file's end: its mode and time back, then the line that says so in the log's
    // companion. A call that fails is told with the system's reason and leaves that line out, so
    // that Undo still puts the mode and time back.
    void Finish() {
        if (changed_) {
            ++seek_.Tally.FilesModified;
        }
        bool restored = true;
        const auto failed = [this, &restored](std::string_view what, const std::string& path,
                                              int error) {
            MessageLine(seek_, "File \"%s\" %s: %s", path, what,
                        SystemReason(error != 0 ? error : EIO));
            ++seek_.Tally.UnreadableEntries;
            restored = false;
        };
        if (state_.Writable) {
            // Through the descriptor: the file written.
            if (changed_ && !state_.Handle.Sync()) {
                failed("can not be written to the disk", state_.FileName,
                       state_.Handle.LastError());
            }
            if (!state_.Handle.SetMode(state_.Entry)) {
                failed("can not get its mode back", state_.FileName, state_.Handle.LastError());
            }
            if (!state_.Handle.SetTime(state_.Entry.Time)) {
                failed("can not get its time stamp back", state_.FileName,
                       state_.Handle.LastError());
            }
        }
        // Read-only comes back also where nothing was written (Skip, a failed or ignored copy).
        for (const std::string& path : state_.ReadOnlyCleared) {
            int error = 0;
            if (!RestoreModeOf(state_, path, error)) {
                failed("can not get its mode back", path, error);
            }
        }
        if (!state_.Handle.Close() && state_.Writable) {
            failed("can not be closed", state_.FileName, state_.Handle.LastError());
        }
        if (state_.Journaled && restored) {
            seek_.Outputs.Attributes.FileDone(fileName_);
        }
        state_.Lock.Close();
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
    bool readFailureTold_ = false;
    std::optional<ExeImage> image_;
    std::unique_ptr<BranchTargets> branchTargets_; // made ahead, or where a fix is first checked
    std::unique_ptr<FileJudge> judge_; // made ahead, or where a candidate is first judged
};

} // namespace

int TKRVSeek::SearchFile(const std::string& fileName, const FileInfo& entry,
                         PreparedFile prepared) {
    ++Tally.FilesSearched;
    return FileSearch(*this, fileName, entry, std::move(prepared)).Run();
}

} // namespace dw
