#include "scan/foundinstance.h"

#include "log/logfile.h"
#include "log/safename.h"
#include "run/output.h"
#include "scan/krvseek.h"

namespace dw {

FoundInstance DescribeInstance(const std::uint8_t* window, int n, std::int64_t windowStart,
                               const Instance& found) {
    const int p = found.Position;
    const int c = std::max(p - ContextBefore, 0);
    FoundInstance instance;
    instance.MatchOffset = windowStart + p;
    instance.ContextPosition = windowStart + c;
    instance.MatchIndex = found.MatchIndex;
    instance.Lead = p - c;
    // The context always covers the bytes a rewrite touches, so Undo can restore them all; a
    // degenerate match near the end touches only the valid bytes.
    instance.Touched = std::min(found.Match->ElementCount, n - p);
    instance.FoundText =
        HexDump(window + c, std::max(FoundContextLength, p + instance.Touched - c), n - c);
    instance.FoundBytes.assign(reinterpret_cast<const char*>(window + p),
                               static_cast<std::size_t>(instance.Touched));
    return instance;
}

InstanceReport StartReport(const FoundInstance& found, const std::string& path,
                           const TMMatch& match) {
    InstanceReport report;
    report.Path = path;
    report.MatchOffset = found.MatchOffset;
    report.ContextPosition = found.ContextPosition;
    report.MatchIndex = found.MatchIndex;
    report.MatchName = match.Name;
    report.FoundBytes = found.FoundBytes;
    return report;
}

std::string NoteOf(const TKRVSeek& seek, const TMMatch& match) {
    const auto note = seek.Patterns->PatternNotes.find(match.Name);
    return note == seek.Patterns->PatternNotes.end() ? std::string() : note->second;
}

void ReportSearchedInstance(TKRVSeek& seek, const std::string& path, const std::string& fileFormat,
                            bool firstInFile, const FoundInstance& found) {
    const TMMatch& match = *seek.Patterns->MatchList[static_cast<std::size_t>(found.MatchIndex)];
    if (firstInFile) {
        ++seek.Tally.FilesFound;
    }
    ++seek.Tally.InstancesFound;
    InstanceReport report = StartReport(found, path, match);
    report.FileFormat = fileFormat;
    report.MatchComment = NoteOf(seek, match);
    // A search only: the answer is no, and the report learns why.
    seek.AskModify(path, found.ContextPosition, &report);
    if (LogCanCarry(path)) {
        LogInstance(path, found.ContextPosition, found.FoundText, std::string(), match, seek,
                    seek.Outputs, seek.Tally.InstancesFound);
    } else {
        // Its record could break the log or forge one: shown, never logged.
        MessageLine(seek, "%3d %s,%d", seek.Tally.InstancesFound, PrintableName(path),
                    found.ContextPosition);
    }
    ReportInstance(seek, report);
}

} // namespace dw
