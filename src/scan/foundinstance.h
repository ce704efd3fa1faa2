#pragma once

// An instance as the search of a file finds it, before anyone is asked about it: what the message
// line, the log record and the display's report need. The fast path's workers hand these to the
// one writer, who numbers, logs and shows them in the walk's order.

#include "run/report.h"
#include "scan/windowrules.h"

#include <cstdint>
#include <string>

namespace dw {

class TKRVSeek;

struct FoundInstance {
    std::int64_t MatchOffset = 0;     // file offset of the first matched byte
    std::int64_t ContextPosition = 0; // file offset of the first context byte: the shown position
    int MatchIndex = -1;              // in MatchList
    int Lead = 0;                     // context bytes before the instance
    int Touched = 0;                  // bytes a rewrite touches: the valid ones of the instance
    std::string FoundText;            // hex of the found context
    std::string FoundBytes;           // the matched bytes, raw
    std::string Candidate;            // what a fix would write over FoundBytes; empty: no candidate
    bool EntryFixes = false;          // the candidate is the match record's own replacement
};

// The instance found at window index found.Position of the n valid window bytes.
FoundInstance DescribeInstance(const std::uint8_t* window, int n, std::int64_t windowStart,
                               const Instance& found);

// What the display learns of an instance before its outcome is decided.
InstanceReport StartReport(const FoundInstance& found, const std::string& path,
                           const TMMatch& match);

// The pattern's meaning as the run knows it from its source; empty when it knows none.
std::string NoteOf(const TKRVSeek& seek, const TMMatch& match);

// A search that changes nothing: counts, logs and shows one instance of path. firstInFile: the
// file's first instance, which counts the file as found.
void ReportSearchedInstance(TKRVSeek& seek, const std::string& path, const std::string& fileFormat,
                            bool firstInFile, const FoundInstance& found);

} // namespace dw
