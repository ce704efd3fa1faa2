#pragma once

// The fix policy a run uses: each candidate decided by the rules of fix/fixrules over the code
// that provenance reads from the file.

#include "fix/fixpolicy.h"

#include <memory>

namespace dw::fix {

class ProvenancePolicy : public FixPolicy {
public:
    std::unique_ptr<FileJudge> ForFile() const override;
};

std::shared_ptr<const FixPolicy> MakeProvenancePolicy();

} // namespace dw::fix
