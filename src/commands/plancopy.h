#pragma once

// Try before keeping: a plan applied to a copy of a program's folder, so a dated run shows the
// candidates working before anyone writes them into the program itself.

#include "commands/plan.h"

#include <functional>
#include <string>
#include <vector>

namespace dw {

// The records of records that name files in the folder of program, in their order.
std::vector<PlanRecord> RecordsBeside(const std::string& program,
                                      const std::vector<PlanRecord>& records);

class PlannedCopy {
public:
    using ShowLine = std::function<void(const std::string&)>;

    // Copies the regular files of program's folder into a private folder and applies to the
    // copies the records that name files of that folder, each line of the work shown through
    // show. Throws EDosRunError when the copy cannot be made, when a record names a file outside
    // the folder, or when a record cannot be applied: a run of a half-applied plan would show
    // nothing a reviewer can trust.
    PlannedCopy(const std::string& program, const std::vector<PlanRecord>& records,
                const ShowLine& show);
    ~PlannedCopy();
    PlannedCopy(const PlannedCopy&) = delete;
    PlannedCopy& operator=(const PlannedCopy&) = delete;

    // The copy of the program, with the plan applied.
    const std::string& Program() const { return program_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string program_;
};

} // namespace dw
