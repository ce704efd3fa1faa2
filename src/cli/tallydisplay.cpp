/*
 * Forwards every display call to the wrapped display, or drops it when there is none, so the
 * caller need not know whether anything is shown. Restore reports are also counted on the way.
 */
#include "cli/tallydisplay.h"

namespace dw::cli {

void TallyDisplay::ShowStatus(const std::string& text) {
    if (shown_ != nullptr) {
        shown_->ShowStatus(text);
    }
}

void TallyDisplay::AppendMessage(const std::string& line) {
    if (shown_ != nullptr) {
        shown_->AppendMessage(line);
    }
}

void TallyDisplay::ClearMessageArea() {
    if (shown_ != nullptr) {
        shown_->ClearMessageArea();
    }
}

void TallyDisplay::ShowGauge(int percent) {
    if (shown_ != nullptr) {
        shown_->ShowGauge(percent);
    }
}

void TallyDisplay::ReportInstance(const InstanceReport& report) {
    if (shown_ != nullptr) {
        shown_->ReportInstance(report);
    }
}

void TallyDisplay::ReportRestore(const RestoreReport& report) {
    // Counted ahead of the null check, so the totals do not depend on a display.
    ++(report.Restored ? Restored : NotRestored);
    if (shown_ != nullptr) {
        shown_->ReportRestore(report);
    }
}

void TallyDisplay::ReportSkip(const std::string& line) {
    if (shown_ != nullptr) {
        shown_->ReportSkip(line);
    }
}

} // namespace dw::cli
