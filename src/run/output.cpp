#include "run/output.h"

namespace dw {

namespace {

Display* display = nullptr;
std::int64_t gaugeTotal = 0;
std::int64_t gaugeDone = 0;
int gaugePercent = 0;

void SetGaugePercent(int percent) {
    // The gauge keeps its value when given one outside 0..100 and repaints only on a change.
    if (percent < 0 || percent > 100 || percent == gaugePercent) {
        return;
    }
    gaugePercent = percent;
    if (display != nullptr) {
        display->ShowGauge(percent);
    }
}

void ShowProgress(std::int64_t amount) {
    if (gaugeTotal <= 0) {
        return;
    }
    const std::int64_t percent = amount * 100 / gaugeTotal;
    if (percent >= 0 && percent <= 100) {
        SetGaugePercent(static_cast<int>(percent));
    }
}

} // namespace

void SetDisplay(Display* newDisplay) { display = newDisplay; }
Display* CurrentDisplay() { return display; }

void StatusLineText(const std::string& text) {
    if (display != nullptr) {
        display->ShowStatus(CutShort(text));
    }
}

void AppendMessageLine(const std::string& line) {
    if (display != nullptr) {
        display->AppendMessage(CutShort(line));
    }
}

void ClearMessages() {
    if (display != nullptr) {
        display->ClearMessageArea();
    }
}

void GaugeStart(std::int64_t total) {
    gaugeTotal = total;
    gaugeDone = 0;
    SetGaugePercent(0);
}

void GaugeShow(std::int64_t partial) { ShowProgress(gaugeDone + partial); }

void GaugeAdvance(std::int64_t amount) {
    gaugeDone += amount;
    ShowProgress(gaugeDone);
}

std::int64_t GaugeTotal() { return gaugeTotal; }
std::int64_t GaugeDone() { return gaugeDone; }
int GaugePercent() { return gaugePercent; }

} // namespace dw
