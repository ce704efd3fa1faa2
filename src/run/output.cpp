/*
 * Passes the engine's messages, reports and progress to the display of the run, looked up afresh
 * on each call; without one the output is dropped. The gauge's numbers live in the run itself, so
 * they advance even when nobody watches. GaugeStart comes first, since the later calls measure
 * against its total.
 */
#include "run/output.h"

#include "run/runcontext.h"

namespace dw {

namespace {

void SetGaugePercent(RunContext& run, int percent) {
    // The gauge keeps its value when given one outside 0..100 and repaints only on a change.
    if (percent < 0 || percent > 100 || percent == run.Gauge.Percent) {
        return;
    }
    // Stored before the display is looked up, so GaugePercent is right without one and a repeated
    // percentage causes no repaint.
    run.Gauge.Percent = percent;
    if (Display* display = run.CurrentDisplay()) {
        display->ShowGauge(percent);
    }
}

void ShowProgress(RunContext& run, std::int64_t amount) {
    // Keeps an empty run from dividing by zero; its gauge stays where GaugeStart put it.
    if (run.Gauge.Total <= 0) {
        return;
    }
    const std::int64_t percent = amount * 100 / run.Gauge.Total;
    if (percent >= 0 && percent <= 100) {
        SetGaugePercent(run, static_cast<int>(percent));
    }
}

} // namespace

void StatusLineText(const RunContext& run, const std::string& text) {
    if (Display* display = run.CurrentDisplay()) {
        display->ShowStatus(CutShort(text));
    }
}

void AppendMessageLine(const RunContext& run, const std::string& line) {
    if (Display* display = run.CurrentDisplay()) {
        display->AppendMessage(CutShort(line));
    }
}

void ClearMessages(const RunContext& run) {
    if (Display* display = run.CurrentDisplay()) {
        display->ClearMessageArea();
    }
}

void ReportInstance(const RunContext& run, const InstanceReport& report) {
    if (Display* display = run.CurrentDisplay()) {
        display->ReportInstance(report);
    }
}

void ReportRestore(const RunContext& run, const RestoreReport& report) {
    if (Display* display = run.CurrentDisplay()) {
        display->ReportRestore(report);
    }
}

void SkipLine(const RunContext& run, const std::string& line) {
    AppendMessageLine(run, line);
    if (Display* display = run.CurrentDisplay()) {
        display->ReportSkip(CutShort(line));
    }
}

void GaugeStart(RunContext& run, std::int64_t total) {
    run.Gauge.Total = total;
    run.Gauge.Done = 0;
    SetGaugePercent(run, 0);
}

// partial counts from the last GaugeAdvance and is not added to Done: with Total 400 and Done 100,
// a partial of 50 shows 150 * 100 / 400 = 37, rounded down.
void GaugeShow(RunContext& run, std::int64_t partial) {
    ShowProgress(run, run.Gauge.Done + partial);
}

void GaugeAdvance(RunContext& run, std::int64_t amount) {
    run.Gauge.Done += amount;
    ShowProgress(run, run.Gauge.Done);
}

std::int64_t GaugeTotal(const RunContext& run) {
    return run.Gauge.Total;
}
std::int64_t GaugeDone(const RunContext& run) {
    return run.Gauge.Done;
}
int GaugePercent(const RunContext& run) {
    return run.Gauge.Percent;
}

} // namespace dw
