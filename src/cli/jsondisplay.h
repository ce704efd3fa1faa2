#pragma once

// --json: one JSON object a line (NDJSON) on standard output for each instance, each record Undo
// handles, each target that fails and the summary at the end. The message-area lines go nowhere;
// the lines of the summary and instances carry the same facts.

#include "commands/rundriver.h"
#include "cli/exitstatus.h"
#include "cli/linesink.h"
#include "run/output.h"

#include <string>

namespace dw::cli {

class JsonDisplay final : public Display {
public:
    explicit JsonDisplay(LineSink& out) : out_(out) {}

    void ShowStatus(const std::string&) override {}
    void AppendMessage(const std::string&) override {}
    void ClearMessageArea() override {}
    void ShowGauge(int) override {}
    void ReportInstance(const InstanceReport& report) override;
    void ReportRestore(const RestoreReport& report) override;

    void ReportFailure(const std::string& target, const std::string& message);
    void ReportSummary(ScanCommand command, const RunTotals& totals, int exitStatus);

private:
    LineSink& out_;
};

} // namespace dw::cli
