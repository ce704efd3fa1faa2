#include "scan/parallelsearch.h"

#include "run/output.h"
#include "run/progressclock.h"
#include "scan/entrylist.h"
#include "scan/fastscan.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"
#include "scan/summary.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dw {

namespace {

// Workers ahead of the writer wait while the results it has not taken hold more instances than
// this (some 20 MB of found contexts); the worker on the writer's own file goes on.
constexpr std::size_t MaxHeldTotal = 65536;
// The untaken instances of the unit the writer works on, above which its worker waits.
constexpr std::size_t MaxHeldOwn = MaxHeldTotal / 4;
// Instances handed on together, and by the writer's own searches.
constexpr std::size_t BatchInstances = 512;
// Units (files or pieces) the workers may hold ahead of the writer, per job, and at least: while
// the walk goes on the writer takes nothing, and the workers search that far ahead of it.
constexpr std::size_t SlotsPerJob = 64;
constexpr std::size_t MinSlots = 4096;
// The code bytes that judges made ahead may keep while they wait for the writer; past them a
// file's candidates are judged by the writer.
constexpr std::int64_t MaxPreparedBytes = 64 * 1024 * 1024;
// The file bytes whose code the workers decode at once, beyond the first file.
constexpr std::int64_t MaxDecodingBytes = 4 * 1024 * 1024;
// A file at least this large gives the memory of its decoding back to the system.
constexpr std::int64_t TrimAfterBytes = 256 * 1024;
// A worker's run of files: small files together, up to this many bytes or files.
constexpr std::int64_t ChunkBytes = 256 * 1024;
constexpr std::size_t MaxFilesPerChunk = 32;

// One file, or one piece of a large one: what a worker takes.
struct Unit {
    std::size_t File = 0;
    std::int64_t Begin = 0; // the piece's first byte
    std::int64_t End = 0;   // past its last byte
    int Piece = 0;
    int Pieces = 1;
};

// The files as the walk hands them in, and the units they make. Elements never move, so a worker
// may hold one while more are added.
struct FileQueue {
    std::deque<ListedFile> files;
    std::deque<Unit> units;

    // pieceSize: 0, or whole reads.
    void Add(ListedFile file, std::int64_t pieceSize) {
        const std::size_t index = files.size();
        const std::int64_t size = file.Entry.Size;
        files.push_back(std::move(file));
        const int pieces =
            pieceSize > 0 && size >= 2 * pieceSize ? static_cast<int>(size / pieceSize) : 1;
        for (int k = 0; k < pieces; ++k) {
            const std::int64_t end = k + 1 == pieces ? size : (k + 1) * pieceSize;
            units.push_back({index, k * pieceSize, end, k, pieces});
        }
    }
};

// Where the search of a piece starts and stops.
SearchRange RangeOf(const Unit& unit, const FileInfo& entry, int span) {
    SearchRange range;
    range.First = WindowBefore(unit.Begin, span);
    range.StopAt = unit.Piece + 1 == unit.Pieces ? -1 : WindowBefore(unit.End, span).Start;
    range.FileEnd = entry.Size;
    range.RecordWindows = unit.Piece > 0;
    return range;
}

bool Fixing(const TKRVSeek& seek) {
    return seek.Options.AskEach || seek.Options.ModifyAll;
}

// The worker threads and the results they hand on, one slot per unit in flight.
class Lookahead {
public:
    Lookahead(const TKRVSeek& seek, FileQueue& queue, int jobs)
        : seek_(seek), queue_(queue), units_(queue.units), fixing_(Fixing(seek)),
          slots_(std::max(static_cast<std::size_t>(jobs) * SlotsPerJob, MinSlots)) {
        // One scanner a worker: each shares the run's patterns and owns only its read buffer.
        std::vector<std::unique_ptr<FastScan>> scanners;
        for (int job = 0; job < jobs; ++job) {
            scanners.push_back(std::make_unique<FastScan>(seek));
        }
        for (auto& scanner : scanners) {
            threads_.emplace_back([this, owned = std::move(scanner)] { Work(*owned); });
        }
    }

    ~Lookahead() {
        {
            const std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        abandonedFlag_.store(true, std::memory_order_relaxed);
        room_.notify_all();
        decodeRoom_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // Files the walk found, a run of them at a time: the workers may take them at once.
    void Add(std::vector<ListedFile>& files, std::int64_t pieceSize) {
        bool waiting = false;
        {
            const std::lock_guard lock(mutex_);
            for (ListedFile& file : files) {
                queue_.Add(std::move(file), pieceSize);
            }
            waiting = waitingForWork_ > 0;
        }
        files.clear();
        // A run is one worker's chunk: one wakes, not all of them for one to win it.
        if (waiting) {
            room_.notify_one();
        }
    }

    // The walk is over: workers that find nothing more to take end.
    void EndOfList() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        room_.notify_all();
    }

    // The next part of unit's result, once a worker has it: true with the last part, which
    // carries how the unit ended. whileWaiting runs every interval.
    template <class WhileWaiting>
    bool Take(std::size_t unit, FileScan& part, std::chrono::nanoseconds interval,
              WhileWaiting&& whileWaiting) {
        std::unique_lock lock(mutex_);
        if (current_ != unit) {
            current_ = unit;
            if (waitingInSink_ > 0) {
                room_.notify_all(); // a worker on this unit may have been waiting for room
            }
        }
        Slot& slot = slots_[unit % slots_.size()];
        const auto wait = interval.count() > 0 ? interval : DefaultProgressInterval;
        const auto ready = [&slot] { return !slot.parts.empty(); };
        while (!ready()) {
            writerWaits_ = true;
            const bool woken = ready_.wait_for(lock, wait, ready);
            writerWaits_ = false;
            if (!woken) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        part = std::move(slot.parts.front());
        slot.parts.pop_front();
        const bool last = slot.parts.empty() && slot.done;
        const bool wasFull = held_ >= MaxHeldTotal;
        held_ -= part.Instances.size();
        slot.held -= part.Instances.size();
        preparedBytes_ -= part.Prepared.Bytes;
        // All that waited may go on; or the worker on this unit, waiting for its parts to go.
        const bool emptied = (wasFull && held_ < MaxHeldTotal) || waitingInSink_ > 0;
        bool chunk = false;
        if (last) {
            slot.done = false;
            taken_ = unit + 1;
            // A waiting worker goes on once there is room for a whole run of files again, not
            // for every slot the writer frees; one run, one worker.
            chunk = Room() == MaxFilesPerChunk;
        }
        lock.unlock();
        if (emptied) {
            room_.notify_all();
        } else if (chunk) {
            room_.notify_one();
        }
        return last;
    }

private:
    struct Slot {
        std::deque<FileScan> parts; // the last one, once done, says how the unit ended
        std::size_t held = 0;       // instances in them
        bool done = false;
    };

    // Slots neither taken by a worker nor waiting for the writer.
    std::size_t Room() const { return taken_ + slots_.size() - next_; }

    // A worker takes a run of small files at a time and hands their results on together: one
    // lock and one wake-up for the run instead of one for every file. A piece goes alone.
    std::size_t ChunkFrom(std::size_t first) const {
        const std::size_t limit =
            std::min({units_.size(), taken_ + slots_.size(), first + MaxFilesPerChunk});
        std::size_t end = first;
        std::int64_t bytes = 0;
        while (end < limit && (end == first || (bytes < ChunkBytes && units_[end].Pieces == 1))) {
            bytes += units_[end].End - units_[end].Begin;
            ++end;
            if (units_[end - 1].Pieces > 1) {
                break;
            }
        }
        return end;
    }

    void Work(FastScan& scanner) {
        // What a worker takes, copied under the lock: the queue may grow meanwhile.
        std::vector<std::pair<Unit, const ListedFile*>> taken;
        for (;;) {
            std::size_t first = 0;
            {
                std::unique_lock lock(mutex_);
                ++waitingForWork_;
                room_.wait(lock, [this] {
                    return abandoned_ || (ended_ && next_ >= units_.size()) ||
                           (next_ < units_.size() && Room() >= MaxFilesPerChunk &&
                            held_ < MaxHeldTotal);
                });
                --waitingForWork_;
                if (abandoned_ || next_ >= units_.size()) {
                    return;
                }
                first = next_;
                const std::size_t end = ChunkFrom(first);
                taken.clear();
                for (std::size_t unit = first; unit < end; ++unit) {
                    taken.emplace_back(units_[unit], &queue_.files[units_[unit].File]);
                }
                next_ = end;
            }
            Finished finished;
            for (std::size_t i = 0; i < taken.size(); ++i) {
                ScanOne(scanner, first + i, taken[i].first, *taken[i].second, finished);
            }
            Hand(finished, nullptr);
        }
    }

    using Finished = std::vector<std::pair<std::size_t, FileScan>>;

    // Hands the finished units of this worker's run on, and part of the unit in work if given.
    void Hand(Finished& finished, std::pair<std::size_t, FileScan>* partial) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            // Only the unit the writer waits for wakes it, not every run handed on ahead of it.
            const auto waitedFor = [this](std::size_t unit) {
                return writerWaits_ && unit == current_;
            };
            for (auto& [unit, scan] : finished) {
                wake = wake || waitedFor(unit);
                preparedBytes_ += scan.Prepared.Bytes;
                Slot& slot = slots_[unit % slots_.size()];
                held_ += scan.Instances.size();
                slot.held += scan.Instances.size();
                slot.parts.push_back(std::move(scan));
                slot.done = true;
            }
            if (partial != nullptr) {
                wake = wake || waitedFor(partial->first);
                Slot& slot = slots_[partial->first % slots_.size()];
                held_ += partial->second.Instances.size();
                slot.held += partial->second.Instances.size();
                slot.parts.push_back(std::move(partial->second));
            }
        }
        finished.clear();
        if (wake) {
            ready_.notify_one();
        }
    }

    void ScanOne(FastScan& scanner, std::size_t index, const Unit& unit, const ListedFile& file,
                 Finished& finished) {
        bool firstPart = true;
        std::vector<FileJudge::Question> questions; // what the writer's search will judge
        const InstanceSink sink = [this, index, &finished, &firstPart,
                                   &questions](FileScan& partial) {
            KeepToJudge(partial, questions);
            std::pair<std::size_t, FileScan> part{index, FileScan()};
            part.second.Instances = std::move(partial.Instances);
            part.second.FileFormat = partial.FileFormat;
            part.second.HasCode16 = partial.HasCode16;
            if (firstPart) {
                part.second.Visited = partial.Visited; // what the join needs, once
                firstPart = false;
            }
            Hand(finished, &part);
            if (fixing_ || (seek_.Policy != nullptr && partial.HasCode16)) {
                return false; // the writer searches the file itself: one instance tells enough
            }
            // Ahead of the writer, wait while the results not taken hold too much; on the
            // writer's own unit, while its own parts do (the writer takes those, so it never
            // waits for units behind it).
            std::unique_lock lock(mutex_);
            const Slot& slot = slots_[index % slots_.size()];
            const auto room = [this, index, &slot] {
                return abandoned_ ||
                       (index <= current_ ? slot.held < MaxHeldOwn : held_ < MaxHeldTotal);
            };
            if (!room()) {
                ++waitingInSink_;
                room_.wait(lock, room);
                --waitingInSink_;
            }
            return !abandoned_;
        };
        // A Fix needs one instance to know the writer searches the file; a file whose candidates
        // are judged ahead gives them all.
        const std::size_t batch = fixing_ && seek_.Policy == nullptr ? 1 : BatchInstances;
        FileScan scan;
        try {
            if (unit.Pieces > 1) {
                const SearchRange range = RangeOf(unit, file.Entry, scanner.Span());
                scan = scanner.Scan(file.FullName, file.Entry, seek_, &abandonedFlag_, &range,
                                    &sink, batch);
            } else {
                scan = scanner.Scan(file.FullName, file.Entry, seek_, &abandonedFlag_, nullptr,
                                    &sink, batch);
            }
        } catch (...) {
            scan = FileScan();
            scan.NeedsReference = true; // the writer's search meets the same error and says so
        }
        if (unit.Pieces == 1 && !scan.NeedsReference) {
            KeepToJudge(scan, questions);
            JudgeAhead(file, questions, scan);
        }
        finished.emplace_back(index, std::move(scan));
    }

    // The instances of a file with 16-bit code whose candidates the writer's search judges.
    void KeepToJudge(const FileScan& part, std::vector<FileJudge::Question>& questions) const {
        if (seek_.Policy == nullptr || !part.HasCode16) {
            return;
        }
        for (const FoundInstance& found : part.Instances) {
            if (!found.Candidate.empty() && found.Candidate.size() == found.FoundBytes.size() &&
                found.Candidate != found.FoundBytes) {
                questions.push_back({found.MatchOffset, found.FoundBytes, found.Candidate});
            }
        }
    }

    // The judging of a file's candidates is most of what the writer does with such a file: done
    // here, on the worker's own open, the writer only checks that the code is still the same.
    void JudgeAhead(const ListedFile& listed, const std::vector<FileJudge::Question>& questions,
                    FileScan& scan) {
        // Decoded code takes a hundred times its bytes: workers decode only so much at once, and
        // wait for their turn; only other workers' decoding, which always ends, holds it.
        const std::int64_t decoding = listed.Entry.Size;
        {
            std::unique_lock lock(mutex_);
            if (questions.empty() || abandoned_ || preparedBytes_ >= MaxPreparedBytes) {
                return; // the writer judges them itself
            }
            decodeRoom_.wait(lock, [&] {
                return abandoned_ || decodingBytes_ == 0 ||
                       decodingBytes_ + decoding <= MaxDecodingBytes;
            });
            if (abandoned_) {
                return;
            }
            decodingBytes_ += decoding;
        }
        struct Decoded {
            Lookahead& ahead;
            std::int64_t bytes;
            ~Decoded() {
                {
                    const std::lock_guard lock(ahead.mutex_);
                    ahead.decodingBytes_ -= bytes;
                }
                ahead.decodeRoom_.notify_all();
                // Each worker allocates from a heap of its own, which keeps what a large file's
                // decoding freed: given back, or every worker would hold the largest it met.
                if (bytes >= TrimAfterBytes) {
                    ::malloc_trim(0);
                }
            }
        } decoded{*this, decoding};
        try {
            File file = OpenInTree(listed.Entry, listed.FullName, File::Mode::Read);
            if (!file.IsOpen()) {
                return;
            }
            const std::int64_t size =
                file.OpenedSize() >= 0 ? file.OpenedSize() : listed.Entry.Size;
            const ExeImage image = ExeImage::Read(file, size, listed.FullName);
            PreparedFile prepared;
            prepared.Judge = seek_.Policy->ForFile();
            prepared.Bytes = prepared.Judge->JudgeAhead(file, size, image, questions);
            if (fixing_) {
                // The sweep for jump targets is made at a Fix's first check of a stretch.
                prepared.Targets = std::make_unique<BranchTargets>();
                for (const FileJudge::Question& q : questions) {
                    prepared.Bytes += prepared.Targets->Ahead(file, size, image, q.Offset);
                }
            }
            scan.Prepared = std::move(prepared);
        } catch (...) {
            scan.Prepared = PreparedFile(); // the writer works it out as if nothing was done ahead
        }
    }

    const TKRVSeek& seek_;
    FileQueue& queue_;
    const std::deque<Unit>& units_;
    const bool fixing_;
    std::mutex mutex_;
    std::condition_variable ready_; // a part was handed on
    std::condition_variable room_;  // a slot was taken, or the workers are to end
    std::condition_variable
        decodeRoom_; // a worker's decoding ahead ended, or the workers are to end
    std::vector<Slot> slots_;
    std::size_t next_ = 0;           // the next unit a worker takes
    std::size_t taken_ = 0;          // units the writer has taken whole
    std::size_t current_ = 0;        // the unit the writer takes parts of
    std::size_t held_ = 0;           // instances in parts the writer has not taken
    std::int64_t preparedBytes_ = 0; // code bytes the judges in those parts keep
    std::int64_t decodingBytes_ = 0; // bytes of the files whose code workers judge ahead now
    int waitingInSink_ = 0;
    int waitingForWork_ = 0;
    bool writerWaits_ = false; // for the unit current_
    bool ended_ = false;       // no file will be added
    bool abandoned_ = false;
    std::atomic<bool> abandonedFlag_{false}; // abandoned_, for the units in progress
    std::vector<std::thread> threads_;
};

// Whether the writer must search the file itself, with SearchFile: where a Fix may ask about an
// instance, and where the fast path could not decide.
bool NeedsSecondLook(const TKRVSeek& seek, const FileScan& scan) {
    return scan.NeedsReference ||
           (Fixing(seek) && (!scan.Instances.empty() || scan.Delivered > 0 || scan.Cut));
}

// The writer's part for one file: what SearchFile would have shown and counted, from the parts
// the fast path hands on.
class FileReport {
public:
    FileReport(TKRVSeek& seek, const ListedFile& file) : seek_(seek), file_(file) {}

    // Instances of the file from index from of part on.
    void Show(const FileScan& part, std::size_t from = 0) {
        if (!part.FileFormat.empty()) {
            format_ = part.FileFormat;
        }
        for (std::size_t i = from; i < part.Instances.size(); ++i) {
            ReportSearchedInstance(seek_, file_.FullName, format_, shown_ == 0, part.Instances[i]);
            ++shown_;
        }
    }

    std::size_t Shown() const { return shown_; }

private:
    TKRVSeek& seek_;
    const ListedFile& file_;
    std::string format_;
    std::size_t shown_ = 0;
};

} // namespace

class ListedSearch::Writer {
public:
    Writer(TKRVSeek& seek, int jobs, std::int64_t pieceSize)
        : seek_(seek), clock_(seek.ProgressInterval), fixing_(Fixing(seek)), jobs_(jobs),
          pieceSize_(jobs <= 1 ? 0 : pieceSize - pieceSize % ReadSize) {
        if (jobs <= 1) {
            inPlace_.emplace(seek);
        }
    }

    void Add(const std::string& fullName, const FileInfo& entry) {
        if (inPlace_) {
            queue_.Add({fullName, entry}, 0);
            return;
        }
        if (!ahead_) {
            // No threads for a list of one small file: each name of a long --files-from list is
            // a run of its own. The workers start with the second file, or with one worth cutting.
            const bool cut = pieceSize_ > 0 && entry.Size >= 2 * pieceSize_;
            if (!first_ && !cut) {
                first_ = ListedFile{fullName, entry};
                return;
            }
            ahead_.emplace(seek_, queue_, jobs_);
            if (first_) {
                pendingBytes_ += first_->Entry.Size;
                pending_.push_back(std::move(*first_));
                first_.reset();
            }
        }
        // Handed on in runs, as the workers take them: one lock for a run of small files.
        pendingBytes_ += entry.Size;
        pending_.push_back({fullName, entry});
        if (pending_.size() >= MaxFilesPerChunk || pendingBytes_ >= ChunkBytes) {
            ahead_->Add(pending_, pieceSize_);
            pendingBytes_ = 0;
        }
    }

    std::int64_t Run() {
        if (!inPlace_ && !ahead_) {
            inPlace_.emplace(seek_);
            if (first_) {
                queue_.Add(std::move(*first_), 0);
                first_.reset();
            }
        }
        if (ahead_) {
            ahead_->Add(pending_, pieceSize_);
            ahead_->EndOfList();
        }
        const std::deque<Unit>& units = queue_.units;
        std::int64_t total = 0;
        for (std::size_t u = 0; u < units.size();) {
            const Unit& unit = units[u];
            const ListedFile& file = queue_.files[unit.File];
            const bool due = u == 0 || clock_.Due();
            if (seek_.StatusDue()) {
                StatusText(seek_, "File \"%s\"", file.FullName);
            }
            if (seek_.StopRequested()) {
                break;
            }
            total += unit.Pieces > 1 ? Pieced(u, file) : Whole(u, file, due);
            u += static_cast<std::size_t>(unit.Pieces);
            if (seek_.StopRequested()) {
                break;
            }
        }
        return total;
    }

private:
    void LetMessagesThrough() { seek_.CurrentQuestions().ProcessMessages(); }

    // The next part of unit: true with the last.
    bool Take(std::size_t unit, FileScan& part) {
        return ahead_->Take(unit, part, seek_.ProgressInterval, [this] { LetMessagesThrough(); });
    }

    // A file searched whole: the instances found.
    int Whole(std::size_t u, const ListedFile& file, bool due) {
        FileReport report(seek_, file);
        bool secondLook = false;
        FileScan last;
        // The instances of a file with 16-bit code get their evidence from the code around them,
        // which only SearchFile reads: such a file is searched once more there, as in a Fix.
        const auto judged = [&](const FileScan& part) {
            return fixing_ || (seek_.Policy != nullptr && part.HasCode16);
        };
        const auto take = [&](const FileScan& part) {
            if (judged(part)) {
                secondLook = secondLook || !part.Instances.empty() || part.Delivered > 0;
            } else {
                report.Show(part);
            }
        };
        if (inPlace_) {
            const InstanceSink sink = [&](FileScan& partial) {
                take(partial);
                partial.Instances.clear();
                return !judged(partial);
            };
            last = inPlace_->Scan(file.FullName, file.Entry, seek_, nullptr, nullptr, &sink,
                                  fixing_ ? 1 : BatchInstances);
        } else {
            while (!Take(u, last)) {
                take(last);
            }
        }
        // A stop ends the file where the search was, as it ends the plain loop: the file counts as
        // searched with what was found before it, and the run goes no further.
        int found = 0;
        secondLook = secondLook || (judged(last) && !last.Instances.empty());
        if (secondLook || NeedsSecondLook(seek_, last)) {
            if (report.Shown() > 0) {
                // A read failed after instances were shown: the rest of the file is lost.
                ++seek_.Tally.FilesSearched;
                ReportSkipped(seek_, "File \"%s\" can not be read: %s", file.FullName,
                              SystemReason(last.Error));
                found = static_cast<int>(report.Shown());
            } else {
                // It lets pending messages through itself, as a sequential run does.
                found = seek_.SearchFile(file.FullName, file.Entry, std::move(last.Prepared));
            }
        } else {
            if (last.Unreadable) {
                ReportSkipped(seek_, "File \"%s\" can not be read: %s", file.FullName,
                              SystemReason(last.Error));
            } else {
                ++seek_.Tally.FilesSearched; // a file that could not be opened was not searched
            }
            report.Show(last);
            found = static_cast<int>(report.Shown());
            if (due) {
                LetMessagesThrough();
            }
        }
        GaugeAdvance(seek_, file.Entry.Size / 1024);
        return found;
    }

    // A file searched in pieces, joined here in file order: the instances found.
    int Pieced(std::size_t first, const ListedFile& file) {
        const Unit& head = queue_.units[first];
        FileReport report(seek_, file);
        WindowState truth; // where the run as a whole enters the next piece
        bool secondLook = false;
        bool failed = false; // a piece could not be read
        int error = 0;
        for (int k = 0; k < head.Pieces; ++k) {
            const std::size_t u = first + static_cast<std::size_t>(k);
            const Unit& unit = queue_.units[u];
            // A large file lets pending messages through on the clock, piece by piece, and a stop
            // ends it where it was, as it ends the plain loop.
            if (clock_.Due()) {
                LetMessagesThrough();
            }
            if (seek_.StopRequested()) {
                ++seek_.Tally.FilesSearched;
                return static_cast<int>(report.Shown());
            }
            FileScan part;
            bool last = Take(u, part);
            // The instances of this piece's own search that the run as a whole also finds:
            // those from the window where both stand on the same one.
            std::optional<std::size_t> from;
            if (k == 0) {
                from = 0;
            } else if (!failed && !secondLook) {
                from = Join(file, unit, truth, part, report, failed, error);
            }
            std::size_t index = 0; // of the piece's own instances
            for (;;) {
                const bool useful = from && !failed;
                if (useful && fixing_) {
                    secondLook = secondLook || !part.Instances.empty() || part.Cut;
                } else if (useful && !secondLook) {
                    const std::size_t skip = *from > index ? *from - index : 0;
                    report.Show(part, std::min(skip, part.Instances.size()));
                }
                index += part.Instances.size();
                if (last) {
                    break;
                }
                last = Take(u, part);
            }
            if (part.Stopped) {
                ++seek_.Tally.FilesSearched;
                return static_cast<int>(report.Shown());
            }
            if ((part.NeedsReference || part.Unreadable) && !failed) {
                failed = true;
                error = part.Error;
            } else if (from) {
                truth = part.End;
            } else if (fixing_ && !failed) {
                secondLook = true; // the pieces did not join: only the whole search can tell
            }
            // Not joined in a search: the writer's own search went through the piece, and
            // truth is where it left it.
            GaugeAdvance(seek_, unit.End / 1024 - unit.Begin / 1024);
        }
        if (secondLook || (failed && report.Shown() == 0)) {
            return seek_.SearchFile(file.FullName, file.Entry);
        }
        ++seek_.Tally.FilesSearched;
        if (failed) {
            ReportSkipped(seek_, "File \"%s\" can not be read: %s", file.FullName,
                          SystemReason(error));
        }
        return static_cast<int>(report.Shown());
    }

    // Joins the run as a whole, standing on truth, to the search of piece unit whose first part
    // is part: the index of the piece's first instance that the whole run also finds, or empty
    // where the writer went through the piece itself (truth is then where it left it).
    std::optional<std::size_t> Join(const ListedFile& file, const Unit& unit, WindowState& truth,
                                    const FileScan& part, FileReport& report, bool& failed,
                                    int& error) {
        const std::vector<VisitedWindow>& visited = part.Visited;
        const auto same =
            std::find_if(visited.begin(), visited.end(),
                         [&truth](const VisitedWindow& w) { return w.State == truth; });
        if (same != visited.end()) {
            return same->InstancesBefore;
        }
        SearchRange range = RangeOf(unit, file.Entry, Span());
        if (range.StopAt >= 0 && truth.Start >= range.StopAt) {
            return std::nullopt; // the run as a whole steps over the piece
        }
        if (fixing_) {
            return std::nullopt;
        }
        // The run as a whole goes on from its own window until it meets one of the piece's.
        range.First = truth;
        range.RecordWindows = false;
        range.JoinAt = &visited;
        if (!joiner_) {
            joiner_.emplace(seek_);
        }
        const InstanceSink sink = [&report](FileScan& partial) {
            report.Show(partial);
            partial.Instances.clear();
            return true;
        };
        const FileScan own =
            joiner_->Scan(file.FullName, file.Entry, seek_, nullptr, &range, &sink, BatchInstances);
        if (own.NeedsReference || own.Unreadable) {
            failed = true;
            error = own.Error;
            return std::nullopt;
        }
        report.Show(own);
        truth = own.End;
        if (own.Joined >= 0) {
            return visited[static_cast<std::size_t>(own.Joined)].InstancesBefore;
        }
        return std::nullopt;
    }

    int Span() const {
        return WindowSpan(seek_.Patterns->MaxMatchSpan, seek_.Patterns->MaxMatchLength);
    }

    TKRVSeek& seek_;
    ProgressClock clock_;
    const bool fixing_;
    const int jobs_;
    const std::int64_t pieceSize_;
    FileQueue queue_;                 // before the workers, which use it
    std::vector<ListedFile> pending_; // found by the walk, not yet handed on
    std::int64_t pendingBytes_ = 0;
    std::optional<FastScan> inPlace_;
    std::optional<Lookahead> ahead_;
    std::optional<ListedFile> first_; // held back until a second file shows workers are worth it
    std::optional<FastScan> joiner_;  // the writer's own search where pieces do not join at once
};

int JobCount(int requested) {
    if (requested > 0) {
        return requested;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

ListedSearch::ListedSearch(TKRVSeek& seek, int jobs, std::int64_t pieceSize)
    : seek_(seek), writer_(std::make_unique<Writer>(seek, JobCount(jobs), pieceSize)) {}

ListedSearch::~ListedSearch() = default;

void ListedSearch::Add(const std::string& fullName, const FileInfo& entry) {
    writer_->Add(fullName, entry);
}

int ListedSearch::Run() {
    TKRVSeek& seek = seek_;
    seek.Tally.ZeroCounters();
    std::int64_t total = 0;
    try {
        total = writer_->Run();
    } catch (...) {
        // Stop, a cancel or a write error: the lines come first, then the error goes on.
        WriteSearchSummary(seek);
        throw;
    }
    WriteSearchSummary(seek);
    return static_cast<int>(total);
}

} // namespace dw
