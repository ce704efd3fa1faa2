#pragma once

// Counts what a run decided on its way to the display that shows it; without one (--quiet) the
// run shows nothing and is still counted.

#include "run/output.h"

#include <cstdint>

namespace dw::cli {

class TallyDisplay final : public Display {
public:
    explicit TallyDisplay(Display* shown) : shown_(shown) {}

    void ShowStatus(const std::string& text) override;
    void AppendMessage(const std::string& line) override;
    void ClearMessageArea() override;
    void ShowGauge(int percent) override;
    void ReportInstance(const InstanceReport& report) override;
    void ReportRestore(const RestoreReport& report) override;
    void ReportSkip(const std::string& line) override;

    std::int64_t NotRestored = 0; // records Undo could not put back
    std::int64_t Restored = 0;

private:
    Display* shown_;
};

} // namespace dw::cli
