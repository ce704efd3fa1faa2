#pragma once

// What a worker works out ahead for the writer's search of one file, through an open of its own:
// the judge of its candidates and, for a Fix, the jump targets of its code. Each holds only
// where the file the writer searches still holds the bytes it was made from; each checks that
// itself when first asked.

#include "fix/branchtargets.h"
#include "fix/fixpolicy.h"

#include <cstdint>
#include <memory>

namespace dw {

struct PreparedFile {
    std::unique_ptr<FileJudge> Judge;
    std::unique_ptr<BranchTargets> Targets;
    std::int64_t Bytes = 0; // kept for those checks
};

} // namespace dw
