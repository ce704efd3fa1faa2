#pragma once

// Lets something happen at most once per period. Its callers come at the pace of the engine's
// own progress clock, a few times per millisecond at most, so the clock is read on every call.

#include <QElapsedTimer>

namespace dw::ui {

class Throttle {
public:
    explicit Throttle(int periodMs) : periodMs_(periodMs) {}

    // True when the period has passed since the last Restart (or nothing has run yet).
    bool Due() const { return !timer_.isValid() || timer_.elapsed() >= periodMs_; }
    void Restart() { timer_.restart(); }
    void Reset() { timer_.invalidate(); } // the next Due is true

private:
    QElapsedTimer timer_;
    int periodMs_;
};

} // namespace dw::ui
