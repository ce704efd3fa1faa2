#pragma once

// The companion's display: message-area lines on standard output, exactly; the status line and a
// progress bar on standard error when asked for (both outputs on a terminal).

#include "cli/linesink.h"
#include "run/output.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace dw::cli {

class TerminalDisplay final : public Display {
public:
    // progress: draw the status line and bar on status (a terminal).
    TerminalDisplay(LineSink& messages, std::FILE* status, bool progress);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void ShowStatus(const std::string& text) override;
    void AppendMessage(const std::string& line) override;
    void ClearMessageArea() override {}
    void ShowGauge(int percent) override;

    // Removes the status line, so that what follows starts on a clean line.
    void EraseProgress();

private:
    void Redraw(bool now);

    LineSink& messages_;
    std::FILE* status_;
    bool progress_;
    bool drawn_ = false;
    std::string text_;
    int percent_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace dw::cli
