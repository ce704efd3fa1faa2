#include "cli/scriptdisplay.h"

#include <regex>
#include <unistd.h>

namespace dw::cli {

namespace {

// A line break inside a field would end the record early.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// The count and summary lines of a scan and of Undo, as the engine writes them.
const std::regex& SummaryLine() {
    static const std::regex summary(
        R"(Count \d+ file\(s\),\S+ MB are scanning)"
        R"(|There is \d+ Modified Record\(s\))"
        R"(|\d+ File\(s\) Searched \d+ instance\(s\) found in \d+ File\(s\))"
        R"(| +\d+ instance\(s\) modified in \d+ File\(s\))"
        R"(|\d+ File\(s\) searched \d+ instance\(s\) undo in \d+ File\(s\))"
        R"(|No one file need to be undo fix)");
    return summary;
}

} // namespace

void ScriptDisplay::Write(const std::string& line) {
    progress_.EraseProgress();
    out_.WriteLine(line);
}

void ScriptDisplay::FileOnce(const std::string& path) {
    if (anyFile_ && path == lastFile_) {
        return;
    }
    anyFile_ = true;
    lastFile_ = path;
    Write(path);
}

void ScriptDisplay::ReportInstance(const InstanceReport& report) {
    if (format_ == OutputFormat::FilesWithMatches) {
        FileOnce(report.Path);
        return;
    }
    Write(report.Path + ":" + std::to_string(report.MatchOffset) + ":" + OneLine(report.MatchName) +
          ":" + OneLine(report.MatchComment));
}

void ScriptDisplay::ReportRestore(const RestoreReport& report) {
    if (format_ == OutputFormat::FilesWithMatches) {
        if (report.Restored) {
            FileOnce(report.Path);
        }
        return;
    }
    Write(report.Path + ":" + std::to_string(report.Position) + ":" +
          (report.Restored ? "restored" : "not-restored") + ":" + OneLine(report.Reason));
}

void ScriptDisplay::ReportSkip(const std::string& line) {
    progress_.EraseProgress();
    WriteFully(STDERR_FILENO, "datewise-cli: " + line + "\n");
}

void ResultLines::ClearMessageArea() {
    lineOfBlock_ = 0;
    shown_.ClearMessageArea();
}

void ResultLines::AppendMessage(const std::string& line) {
    ++lineOfBlock_;
    if (lineOfBlock_ == 1 || std::regex_match(line, SummaryLine())) {
        return;
    }
    shown_.AppendMessage(line);
}

} // namespace dw::cli
