#pragma once

// Message area, status line, progress gauge and the user error: how the engine talks to the user
// while a command runs. The main window (or the command-line companion, or a test) is the Display.

#include "platform/exceptions.h"
#include "platform/format.h"

#include <cstdint>
#include <string>

namespace dw {

class Display {
public:
    virtual ~Display() = default;
    virtual void ShowStatus(const std::string& text) = 0;   // replaces the status line
    virtual void AppendMessage(const std::string& line) = 0; // new last line of the message area
    virtual void ClearMessageArea() = 0;
    virtual void ShowGauge(int percent) = 0;                 // 0..100; only called on a change
};

// The program-wide display; nullptr discards all output. The caller keeps ownership.
void SetDisplay(Display* display);
Display* CurrentDisplay();

// An error the user must see. Carries only its message (at most 255 characters).
class TUserException : public Exception {
public:
    explicit TUserException(const std::string& message) : Exception(CutShort(message)) {}
};

void StatusLineText(const std::string& text);
void AppendMessageLine(const std::string& line);

template <class... Args>
void StatusText(std::string_view format, const Args&... args) {
    StatusLineText(FormatShort(format, {FmtArg(args)...}));
}

template <class... Args>
void MessageLine(std::string_view format, const Args&... args) {
    AppendMessageLine(FormatShort(format, {FmtArg(args)...}));
}

template <class... Args>
[[noreturn]] void RaiseUserError(std::string_view format, const Args&... args) {
    throw TUserException(FormatShort(format, {FmtArg(args)...}));
}

void ClearMessages();

// The gauge: GaugeTotal stands for 100 %, GaugeDone is what is finished.
void GaugeStart(std::int64_t total);
void GaugeShow(std::int64_t partial);
void GaugeAdvance(std::int64_t amount);
std::int64_t GaugeTotal();
std::int64_t GaugeDone();
int GaugePercent(); // what the gauge shows now

inline int MinOf(int a, int b) { return a < b ? a : b; }
inline int MaxOf(int a, int b) { return a > b ? a : b; }

} // namespace dw
