// The fast path against the plain window loop: the input is a pattern file, a 0 byte, then the
// bytes of the one file in the tree. Both searches must show the same lines, the same instance
// reports and the same log, on one thread and on several.

#include "fuzzhome.h"
#include "runcommand.h"
#include "run/output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class LinesDisplay : public dw::Display {
public:
    void ShowStatus(const std::string&) override {}
    void AppendMessage(const std::string& line) override { Lines.push_back(line); }
    void ClearMessageArea() override { Lines.clear(); }
    void ShowGauge(int) override {}
    void ReportInstance(const dw::InstanceReport& report) override {
        Lines.push_back("instance " + std::to_string(report.MatchOffset) + ' ' + report.MatchName +
                        ' ' + report.FoundBytes);
    }
    std::vector<std::string> Lines;
};

struct Seen {
    bool Ran = false;
    std::vector<std::string> Lines;
    std::string Log;
};

Seen Search(const dw::fuzz::FuzzHome& home, bool reference, int jobs) {
    const std::string log = home.Path("KRVFind.Log");
    std::remove(log.c_str());
    dw::RunOptions options;
    options.HomeDir = home.Path("");
    options.PatternFile = home.Path("Pattern.KRV");
    options.SearchPatternFile = options.PatternFile;
    options.LogFile = log;
    options.OnlyExecFiles = false;
    options.Reference = reference;
    options.Jobs = jobs;
    LinesDisplay display;
    dw::fuzz::AgreeingQuestions questions;
    dw::TKRVSeek seek(&display, &questions);
    seek.ProgressInterval = {};
    Seen seen;
    try {
        dw::RunCommand(dw::ScanCommand::Search, seek, options, home.Tree(), [] {});
        seen.Ran = true;
    } catch (const dw::EAbort&) {
    } catch (const dw::Exception&) {
    }
    seen.Lines = std::move(display.Lines);
    seen.Log = dw::fuzz::FuzzHome::Read(log);
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using dw::fuzz::FuzzHome;
    static const FuzzHome home;
    if (home.PlacePatternsAndFile({reinterpret_cast<const char*>(bytes), size}).empty()) {
        return 0;
    }
    const Seen expected = Search(home, true, 1);
    if (!expected.Ran) {
        return 0; // the pattern file did not load
    }
    for (const int jobs : {1, 3}) {
        const Seen fast = Search(home, false, jobs);
        if (fast.Lines != expected.Lines || fast.Log != expected.Log) {
            std::fprintf(stderr, "the fast path (-j %d) differs from the window loop\n", jobs);
            std::abort();
        }
    }
    return 0;
}
