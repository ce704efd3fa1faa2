#pragma once

// A Display that keeps everything it is shown, for engine tests.

#include "run/output.h"

#include <functional>
#include <string>
#include <vector>

namespace dw::testing {

class RecordingDisplay : public Display {
public:
    std::vector<std::string> Messages; // the message area, line by line
    std::vector<std::string> Statuses; // every status line, in order
    std::vector<int> Gauge;            // every gauge value shown
    int Clears = 0;
    std::vector<InstanceReport> Instances;
    std::vector<RestoreReport> Restores;
    std::function<void(const std::string&)> OnStatus; // a test's hook into the run

    void ShowStatus(const std::string& text) override {
        Statuses.push_back(text);
        if (OnStatus) {
            OnStatus(text);
        }
    }
    void AppendMessage(const std::string& line) override { Messages.push_back(line); }
    void ClearMessageArea() override {
        Messages.clear();
        ++Clears;
    }
    void ShowGauge(int percent) override { Gauge.push_back(percent); }
    void ReportInstance(const InstanceReport& report) override { Instances.push_back(report); }
    void ReportRestore(const RestoreReport& report) override { Restores.push_back(report); }
};

} // namespace dw::testing
