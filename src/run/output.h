#pragma once

// Message area, status line, progress gauge and the user error: how the engine talks to the user
// while a command runs. The main window (or the command-line companion, or a test) is the Display;
// each run names its own.

#include "platform/format.h"
#include "platform/usererror.h"
#include "run/report.h"

#include <cstdint>
#include <string>

namespace dw {

class RunContext;

class Display {
public:
    virtual ~Display() = default;
    virtual void ShowStatus(const std::string& text) = 0;    // replaces the status line
    virtual void AppendMessage(const std::string& line) = 0; // new last line of the message area
    virtual void ClearMessageArea() = 0;
    virtual void ShowGauge(int percent) = 0; // 0..100; only called on a change

    // Right after an instance's message-area line: what was found and what became of it.
    virtual void ReportInstance(const InstanceReport&) {}
    // Undo, for each record it restores or cannot restore.
    virtual void ReportRestore(const RestoreReport&) {}
    // Right after the message-area line of a file or directory left unsearched, with that line:
    // a display that shows only results can still tell the user why.
    virtual void ReportSkip(const std::string&) {}
};

void StatusLineText(const RunContext& run, const std::string& text);
void AppendMessageLine(const RunContext& run, const std::string& line);

template <class... Args>
void StatusText(const RunContext& run, std::string_view format, const Args&... args) {
    StatusLineText(run, FormatShort(format, {FmtArg(args)...}));
}

template <class... Args>
void MessageLine(const RunContext& run, std::string_view format, const Args&... args) {
    AppendMessageLine(run, FormatShort(format, {FmtArg(args)...}));
}

void ClearMessages(const RunContext& run);
void ReportInstance(const RunContext& run, const InstanceReport& report);
void ReportRestore(const RunContext& run, const RestoreReport& report);
// The message line and its ReportSkip.
void SkipLine(const RunContext& run, const std::string& line);

// The run's gauge: GaugeTotal stands for 100 %, GaugeDone is what is finished.
void GaugeStart(RunContext& run, std::int64_t total);
void GaugeShow(RunContext& run, std::int64_t partial);
void GaugeAdvance(RunContext& run, std::int64_t amount);
std::int64_t GaugeTotal(const RunContext& run);
std::int64_t GaugeDone(const RunContext& run);
int GaugePercent(const RunContext& run); // what the gauge shows now

inline int MinOf(int a, int b) {
    return a < b ? a : b;
}
inline int MaxOf(int a, int b) {
    return a > b ? a : b;
}

} // namespace dw
