#pragma once

// Lets something happen at most once per period. The clock is read only every few calls: the
// callers come once per kilobyte searched, and even reading the clock that often shows.

#include <QElapsedTimer>

namespace dw::ui {

class Throttle {
public:
    explicit Throttle(int periodMs) : periodMs_(periodMs) {}

    // True when the period has passed since the last Restart (or nothing has run yet).
    bool Due() {
        if (!timer_.isValid()) {
            return true;
        }
        if (++calls_ % ClockEvery != 0) {
            return false;
        }
        return timer_.elapsed() >= periodMs_;
    }
    void Restart() { timer_.restart(); }
    void Reset() { timer_.invalidate(); } // the next Due is true

private:
    static constexpr unsigned ClockEvery = 8;
    QElapsedTimer timer_;
    int periodMs_;
    unsigned calls_ = 0;
};

} // namespace dw::ui
