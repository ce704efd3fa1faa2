#pragma once

// The outputs for scripts, beside the message-area lines: --format=grep gives one line
// PATH:OFFSET:PATTERN:MEANING per instance (Undo: PATH:POSITION:restored|not-restored:REASON),
// --files-with-matches each file with an instance once. Nothing else goes to standard output; a
// file or directory left unsearched is told on standard error, with the reason.

#include "cli/cliargs.h"
#include "cli/linesink.h"
#include "cli/terminaldisplay.h"
#include "run/output.h"

#include <string>

namespace dw::cli {

class ScriptDisplay final : public Display {
public:
    // progress shows the status line and gauge, where they are shown at all.
    ScriptDisplay(LineSink& out, TerminalDisplay& progress, OutputFormat format)
        : out_(out), progress_(progress), format_(format) {}

    void ShowStatus(const std::string& text) override { progress_.ShowStatus(text); }
    void AppendMessage(const std::string&) override {}
    void ClearMessageArea() override {}
    void ShowGauge(int percent) override { progress_.ShowGauge(percent); }
    void ReportInstance(const InstanceReport& report) override;
    void ReportRestore(const RestoreReport& report) override;
    void ReportSkip(const std::string& line) override;

private:
    void Write(const std::string& line);
    void FileOnce(const std::string& path);

    LineSink& out_;
    TerminalDisplay& progress_;
    OutputFormat format_;
    std::string lastFile_; // a file's instances come one after another
    bool anyFile_ = false;
};

// The message-area lines without the first line and the count line of each target and without
// the summary lines (--no-summary): what is left are the instances, the restored records and the
// notices.
class ResultLines final : public Display {
public:
    explicit ResultLines(TerminalDisplay& shown) : shown_(shown) {}

    void ShowStatus(const std::string& text) override { shown_.ShowStatus(text); }
    void AppendMessage(const std::string& line) override;
    void ClearMessageArea() override;
    void ShowGauge(int percent) override { shown_.ShowGauge(percent); }

private:
    TerminalDisplay& shown_;
    int lineOfBlock_ = 0;
};

} // namespace dw::cli
