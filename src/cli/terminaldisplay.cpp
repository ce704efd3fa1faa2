/*
 * Keeps one repaintable progress line on the status stream while messages go out through the
 * LineSink. Text and percentage are stored separately and painted together; a message erases the
 * line, is written, and the line is painted again below it. drawn_ tells whether a line stands
 * there now.
 */
#include "cli/terminaldisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace dw::cli {

namespace {

// A repaint per kilobyte read would cost more than the search; the eye needs far fewer.
constexpr auto RedrawInterval = std::chrono::milliseconds(50);
constexpr int BarWidth = 20;

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

} // namespace

TerminalDisplay::TerminalDisplay(LineSink& messages, std::FILE* status, bool progress)
    : messages_(messages), status_(status), progress_(progress) {}

TerminalDisplay::~TerminalDisplay() {
    EraseProgress();
}

void TerminalDisplay::ShowStatus(const std::string& text) {
    text_ = text;
    Redraw(false);
}

void TerminalDisplay::ShowGauge(int percent) {
    percent_ = percent;
    Redraw(false);
}

void TerminalDisplay::AppendMessage(const std::string& line) {
    EraseProgress();
    messages_.WriteLine(line);
    Redraw(true);
}

void TerminalDisplay::EraseProgress() {
    if (drawn_) {
        // Back to the first column, then clear to the end of the line.
        std::fputs("\r\033[K", status_);
        std::fflush(status_);
        drawn_ = false;
    }
}

void TerminalDisplay::Redraw(bool now) {
    if (!progress_) {
        return;
    }
    const auto time = std::chrono::steady_clock::now();
    // A skipped repaint loses nothing, since the stored values go into the next one. After an
    // erase drawn_ is false, so painting does not wait.
    if (!now && drawn_ && time - lastDraw_ < RedrawInterval) {
        return;
    }
    lastDraw_ = time;
    // Rounds down: 37 percent gives 7 '#' and 13 '.'. percent_ must lie within 0 to 100, or one of
    // the two lengths turns negative.
    const int filled = percent_ * BarWidth / 100;
    std::string line = "\r\033[K[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(BarWidth - filled), '.');
    line += "] ";
    const std::string number = std::to_string(percent_) + "% ";
    line += std::string(4 - std::min<std::size_t>(4, number.size()), ' ') + number;
    // Never wrap: a wrapped status line could not be erased with one carriage return.
    const int room = TerminalColumns(status_) - BarWidth - 8;
    // The 8 covers the brackets, the blank and the five characters of "100% ", so 80 columns leave
    // 52 for the text.
    if (room > 0) {
        line += text_.substr(0, static_cast<std::size_t>(room));
    }
    std::fputs(line.c_str(), status_);
    std::fflush(status_);
    drawn_ = true;
}

} // namespace dw::cli
