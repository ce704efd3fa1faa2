#include "scan/parallelsearch.h"

#include "run/output.h"
#include "run/progressclock.h"
#include "scan/entrylist.h"
#include "scan/fastscan.h"
#include "scan/krvseek.h"
#include "scan/summary.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dw {

namespace {

// A result never holds more instances than this: a file with more is searched again by the
// writer, so memory stays bounded by the jobs and the window, not by a file's instances.
constexpr std::size_t MaxHeldInstances = 4096;
// Results a worker may run ahead of the writer, per job.
constexpr std::size_t SlotsPerJob = 8;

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
        // The copies are made here, before any worker runs and while the writer does not match.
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
        lock.unlock();
        room_.notify_one(); // one slot came free

        return scan;
    }

private:
    struct Slot {
        FileScan scan;
        bool ready = false;
    };

    void Work(FastScan& scanner) {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] {
                    return abandoned_ || next_ >= list_.Files.size() ||
                           next_ < taken_ + slots_.size();
                });
                if (abandoned_ || next_ >= list_.Files.size()) {
                    return;
                }
                index = next_++;
            }
            const ListedFile& file = list_.Files[index];
            FileScan scan;
            try {
                scan = Bounded(scanner.Scan(file.FullName, file.Entry, seek_, &abandonedFlag_));
            } catch (...) {
                scan = FileScan{};
                scan.NeedsReference = true; // the writer's search meets the same error and says so
            }
            {
                const std::lock_guard lock(mutex_);
                Slot& slot = slots_[index % slots_.size()];
                slot.scan = std::move(scan);
                slot.ready = true;
            }
            ready_.notify_one();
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
    bool abandoned_ = false;
    std::atomic<bool> abandonedFlag_{false}; // abandoned_, for the pieces of a file in progress
    std::vector<std::thread> threads_;
};

// Whether the writer must search the file itself, with SearchFile: where a Fix may ask about an
// instance, and where the fast path could not decide.
bool NeedsSecondLook(const TKRVSeek& seek, const FileScan& scan) {
    const bool fixing = seek.AskEach || seek.ModifyAll;
    return scan.NeedsReference || (fixing && !scan.Instances.empty());
}

// The writer's part for a file the fast path decided: what SearchFile would have shown and
// counted.
int TakeResult(TKRVSeek& seek, const ListedFile& file, const FileScan& scan) {
    ++seek.FilesSearched;
    if (scan.Unreadable) {
        ++seek.UnreadableEntries;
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
    seek.ZeroCounters();
    std::int64_t total = 0;
    try {
        total = SearchFiles(seek, list, JobCount(jobs));
    } catch (...) {
        // Stop, a cancel or a write error: the lines come first, then the error goes on.
        WriteSearchSummary(seek);
        throw;
    }
    WriteSearchSummary(seek);
    return static_cast<int>(total);
}

} // namespace dw
