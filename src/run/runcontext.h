#pragma once

// What every command shares while it runs: where its output goes, who answers its questions, its
// stop request and its gauge. A run owns its context, so runs in one process never meet.

#include "run/output.h"
#include "run/progressclock.h"
#include "run/questions.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace dw {

class RunContext {
public:
    RunContext() = default;
    RunContext(Display* display, Questions* questions) : display_(display), questions_(questions) {}
    virtual ~RunContext() = default;
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // nullptr discards all output. The caller keeps ownership.
    void SetDisplay(Display* display) { display_ = display; }
    Display* CurrentDisplay() const { return display_; }

    // nullptr: every box answers None and nothing is processed. The caller keeps ownership.
    void SetQuestions(Questions* questions) { questions_ = questions; }
    Questions& CurrentQuestions() const;

    // May be called from any thread; the running walk or search ends at its next stop test.
    // Every walk starts by clearing it, so after a command it tells whether its last walk (the
    // search, or Undo's walk) was stopped.
    void Stop() { stop_.fetch_or(StopBit, std::memory_order_relaxed); }
    bool StopRequested() const { return (stop_.load(std::memory_order_relaxed) & StopBit) != 0; }
    // Stop for the rest of the run: no walk clears it, so a Stop pressed while the tree is
    // counted also ends the search that follows. A window's Stop comes at any moment.
    void StopCommand() { stop_.fetch_or(StopBit | StickyBit, std::memory_order_relaxed); }
    void ClearStop() {
        // One exchange, so a StopCommand from another thread is never lost in between.
        unsigned expected = StopBit;
        stop_.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    }

    // How often the search loop shows progress and lets pending messages through; zero: for
    // every piece.
    std::chrono::nanoseconds ProgressInterval = DefaultProgressInterval;

    // Whether the walk's status line is due again: at most once per ProgressInterval, the first
    // time always. A walk over many small files would otherwise spend its time on a line that
    // nobody can read.
    bool StatusDue() {
        const auto now = std::chrono::steady_clock::now();
        if (statusShown_ && now - lastStatus_ < ProgressInterval) {
            return false;
        }
        statusShown_ = true;
        lastStatus_ = now;
        return true;
    }

    // The gauge: Total stands for 100 %, Done is what is finished, Percent what it shows now.
    // Written by the run's thread; a window may read them from its own for its figures.
    struct GaugeState {
        std::atomic<std::int64_t> Total{0};
        std::atomic<std::int64_t> Done{0};
        std::atomic<int> Percent{0};
    };
    GaugeState Gauge;

    // Limits on what a walk visits; the defaults walk as the desktop program always has.
    struct WalkScope {
        bool NamedFileAlone = false; // a path naming an existing file visits that file only
        int MaxDepth = -1;           // levels of subdirectories entered below the start; -1: all
    };
    WalkScope Scope;

private:
    Display* display_ = nullptr;
    Questions* questions_ = nullptr;
    static constexpr unsigned StopBit = 1;
    static constexpr unsigned StickyBit = 2;
    std::atomic<unsigned> stop_{0};
    bool statusShown_ = false;
    std::chrono::steady_clock::time_point lastStatus_{};
};

} // namespace dw
