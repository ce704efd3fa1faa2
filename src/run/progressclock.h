#pragma once

// When progress (status line, gauge, pending window messages) is due again. Showing it costs far
// more than searching a piece, and nobody reads a status line that changes every microsecond.

#include <chrono>

namespace dw {

inline constexpr std::chrono::milliseconds DefaultProgressInterval{5};

class ProgressClock {
public:
    explicit ProgressClock(std::chrono::nanoseconds interval) : interval_(interval) {}

    // True at most once per interval (every call for a zero interval). Reads the clock only every
    // few calls, so a call costs a counter step.
    bool Due() {
        if (interval_.count() <= 0) {
            return true;
        }
        if (++calls_ < CallsPerClockRead) {
            return false;
        }
        calls_ = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval_) {
            return false;
        }
        last_ = now;
        return true;
    }

    // Progress was just shown: the next interval starts now.
    void Restart() {
        calls_ = 0;
        if (interval_.count() > 0) {
            last_ = std::chrono::steady_clock::now();
        }
    }

private:
    static constexpr int CallsPerClockRead = 16;
    std::chrono::nanoseconds interval_;
    std::chrono::steady_clock::time_point last_{};
    int calls_ = 0;
};

} // namespace dw
