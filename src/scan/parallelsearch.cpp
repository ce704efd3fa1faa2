#include "scan/parallelsearch.h"

#include "run/output.h"
#include "run/progressclock.h"
#include "scan/entrylist.h"
#include "scan/fastscan.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"
#include "scan/summary.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dw {

namespace {

// A result never holds more instances than this: a file with more is searched again by the
// writer. And the workers wait while the results ahead of the writer hold more than
// MaxHeldTotal, so memory stays bounded by the jobs and the window, not by the instances.
constexpr std::size_t MaxHeldInstances = 4096;
constexpr std::size_t MaxHeldTotal = 65536; // some 20 MB of found contexts
// Results the workers may hold ahead of the writer, per job.
constexpr std::size_t SlotsPerJob = 64;
// A worker's run of files: small files together, up to this many bytes or files.
constexpr std::int64_t ChunkBytes = 256 * 1024;
constexpr std::size_t MaxFilesPerChunk = 32;

FileScan Bounded(FileScan scan) {
    if (scan.Instances.size() > MaxHeldInstances) {
        scan.Instances.clear();
        scan.NeedsReference = true;
    }
    return scan;
}

// The worker threads and the results they hand on, one slot per file in flight.
class Lookahead {
public:
    Lookahead(const TKRVSeek& seek, const EntryList& list, int jobs)
        : seek_(seek), list_(list), slots_(static_cast<std::size_t>(jobs) * SlotsPerJob) {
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
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // The result for file index, once a worker has it; whileWaiting runs every interval.
    template <class WhileWaiting>
    FileScan Take(std::size_t index, std::chrono::nanoseconds interval,
                  WhileWaiting&& whileWaiting) {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[index % slots_.size()];
        const auto wait = interval.count() > 0 ? interval : DefaultProgressInterval;
        while (!slot.ready) {
            if (!ready_.wait_for(lock, wait, [&slot] { return slot.ready; })) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        FileScan scan = std::move(slot.scan);
        slot.ready = false;
        taken_ = index + 1;
        const bool wasFull = held_ >= MaxHeldTotal;
        held_ -= scan.Instances.size();
        // Waiting workers go on once there is room for a whole run of files again, not for
        // every slot the writer frees.
        const bool room = Room() == MaxFilesPerChunk || (wasFull && held_ < MaxHeldTotal);
        lock.unlock();
        if (room) {
            room_.notify_all();
        }
        return scan;
    }

private:
    struct Slot {
        FileScan scan;
        bool ready = false;
    };

    // Slots neither taken by a worker nor waiting for the writer.
    std::size_t Room() const { return taken_ + slots_.size() - next_; }

    // A worker takes a run of small files at a time and hands their results on together: one
    // lock and one wake-up for the run instead of one for every file.
    std::size_t ChunkFrom(std::size_t first) const {
        const std::size_t limit =
            std::min({list_.Files.size(), taken_ + slots_.size(), first + MaxFilesPerChunk});
        std::size_t end = first;
        std::int64_t bytes = 0;
        while (end < limit && (end == first || bytes < ChunkBytes)) {
            bytes += list_.Files[end].Entry.Size;
            ++end;
        }
        return end;
    }

    void Work(FastScan& scanner) {
        std::vector<FileScan> scans;
        for (;;) {
            std::size_t first = 0;
            std::size_t end = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] {
                    return abandoned_ || next_ >= list_.Files.size() ||
                           (Room() >= MaxFilesPerChunk && held_ < MaxHeldTotal);
                });
                if (abandoned_ || next_ >= list_.Files.size()) {
                    return;
                }
                first = next_;
                end = ChunkFrom(first);
                next_ = end;
            }
            scans.clear();
            for (std::size_t index = first; index < end; ++index) {
                scans.push_back(ScanOne(scanner, list_.Files[index]));
            }
            {
                const std::lock_guard lock(mutex_);
                for (std::size_t index = first; index < end; ++index) {
                    Slot& slot = slots_[index % slots_.size()];
                    held_ += scans[index - first].Instances.size();
                    slot.scan = std::move(scans[index - first]);
                    slot.ready = true;
                }
            }
            ready_.notify_one();
        }
    }

    FileScan ScanOne(FastScan& scanner, const ListedFile& file) {
        try {
            return Bounded(scanner.Scan(file.FullName, file.Entry, seek_, &abandonedFlag_));
        } catch (...) {
            FileScan scan;
            scan.NeedsReference = true; // the writer's search meets the same error and says so
            return scan;
        }
    }

    const TKRVSeek& seek_;
    const EntryList& list_;
    std::mutex mutex_;
    std::condition_variable ready_; // a slot was filled
    std::condition_variable room_;  // a slot was taken, or the workers are to end
    std::vector<Slot> slots_;
    std::size_t next_ = 0;  // the next file a worker takes
    std::size_t taken_ = 0; // files the writer has taken
    std::size_t held_ = 0;  // instances in results the writer has not taken
    bool abandoned_ = false;
    std::atomic<bool> abandonedFlag_{false}; // abandoned_, for the pieces of a file in progress
    std::vector<std::thread> threads_;
};

// Whether the writer must search the file itself, with SearchFile: where a Fix may ask about an
// instance, and where the fast path could not decide.
bool NeedsSecondLook(const TKRVSeek& seek, const FileScan& scan) {
    const bool fixing = seek.Options.AskEach || seek.Options.ModifyAll;
    return scan.NeedsReference || (fixing && !scan.Instances.empty());
}

// The writer's part for a file the fast path decided: what SearchFile would have shown and
// counted.
int TakeResult(TKRVSeek& seek, const ListedFile& file, const FileScan& scan) {
    if (scan.Unreadable) {
        ReportSkipped(seek, "File \"%s\" can not be read: %s", file.FullName,
                      SystemReason(scan.Error));
    } else {
        ++seek.Tally.FilesSearched; // a file that could not be opened was not searched
    }
    for (std::size_t i = 0; i < scan.Instances.size(); ++i) {
        ReportSearchedInstance(seek, file.FullName, scan.FileFormat, i == 0, scan.Instances[i]);
    }
    return static_cast<int>(scan.Instances.size());
}

std::int64_t SearchFiles(TKRVSeek& seek, const EntryList& list, int jobs) {
    ProgressClock clock(seek.ProgressInterval);
    const auto letMessagesThrough = [&seek] { seek.CurrentQuestions().ProcessMessages(); };
    std::optional<FastScan> inPlace;
    std::optional<Lookahead> ahead;
    if (jobs <= 1) {
        inPlace.emplace(seek);
    } else {
        ahead.emplace(seek, list, jobs);
    }
    std::int64_t total = 0;
    for (std::size_t i = 0; i < list.Files.size(); ++i) {
        const ListedFile& file = list.Files[i];
        const bool due = i == 0 || clock.Due();
        if (seek.StatusDue()) {
            StatusText(seek, "File \"%s\"", file.FullName);
        }
        if (seek.StopRequested()) {
            break;
        }
        const FileScan scan = ahead ? ahead->Take(i, seek.ProgressInterval, letMessagesThrough)
                                    : inPlace->Scan(file.FullName, file.Entry, seek);
        if (NeedsSecondLook(seek, scan)) {
            // It lets pending messages through itself, as a sequential run does.
            total += seek.SearchFile(file.FullName, file.Entry);
        } else {
            total += TakeResult(seek, file, scan);
            if (due) {
                letMessagesThrough();
            }
        }
        GaugeAdvance(seek, file.Entry.Size / 1024);
        if (seek.StopRequested()) {
            break;
        }
    }
    return total;
}

} // namespace

int JobCount(int requested) {
    if (requested > 0) {
        return requested;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

int SearchListed(TKRVSeek& seek, const EntryList& list, int jobs) {
    seek.Tally.ZeroCounters();
    std::int64_t total = 0;
    try {
        // No more threads than files: a list of one file (each target of a long list of
        // names) starts none.
        const auto files = static_cast<int>(std::min<std::size_t>(list.Files.size(), 1 << 16));
        total = SearchFiles(seek, list, std::clamp(JobCount(jobs), 1, std::max(files, 1)));
    } catch (...) {
        // Stop, a cancel or a write error: the lines come first, then the error goes on.
        WriteSearchSummary(seek);
        throw;
    }
    WriteSearchSummary(seek);
    return static_cast<int>(total);
}

} // namespace dw
