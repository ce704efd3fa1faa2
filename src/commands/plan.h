#pragma once

// A reviewed plan: the instances a person chose to fix, as `search --json` and `wide --json`
// write them, one record a line (path, offset of the first matched byte, the found bytes, the
// candidate). Applying a plan writes exactly those candidates, each only where the file still
// holds the found bytes at that offset and the do-no-harm rules allow it; it is logged like any
// Fix, so Undo takes it back. A record that no longer matches its file is an error of its own;
// the other records are still applied.

#include "commands/rundriver.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dw {

class TKRVSeek;

struct PlanRecord {
    std::string Path;
    std::int64_t Offset = -1; // the first matched byte
    std::string Found;        // raw bytes, as the search found them
    std::string Candidate;    // raw bytes to write, as long as Found
    std::string Pattern;      // the pattern's name, for the log
    int Line = 0;             // line of the plan file; 0 when the record came from elsewhere
};

struct Plan {
    std::vector<PlanRecord> Records;
    std::vector<std::string> Errors; // lines that are no record a plan can apply, said why
};

// One JSON object a line. Blank lines and records of another "type" than "instance" (a summary,
// an error) are passed over, so a search's whole output is a plan of all its instances.
Plan ParsePlan(std::string_view text);
// Raises the user error when the file cannot be read.
Plan ReadPlanFile(const std::string& path);

// One JSON line for a record, as ParsePlan reads it back (the desktop program's marked rows).
std::string PlanLine(const PlanRecord& record);

// The work of a Fix with a plan: the plan's errors and each record's line in the message area,
// the log and COPYFILE.BAT as for any Fix, the summary lines, the result window. Records that no
// longer match count in seek.StaleRecords.
void RunPlan(TKRVSeek& seek, const RunOptions& options, const Plan& plan, const std::string& name,
             const ShowResult& showResult);

// Applies the records on seek's outputs as they are (the log open or discarded); the counters
// tell what was done.
void ApplyPlan(TKRVSeek& seek, const std::vector<PlanRecord>& records);

// "Fix the instances of plan "%s"".
std::string PlanFirstLine(const std::string& name);

} // namespace dw
