#pragma once

// Whether a candidate fix is proven right by the code around it. See fixrules.cpp for the rules
// and why each is safe.

#include "fix/provenance.h"
#include "run/evidence.h"

#include <cstdint>
#include <string_view>

namespace dw::fix {

// found: the matched bytes at file offset offset; candidate: what the fix would write there, as
// long as found. The evidence is Decided; Proven only where one of the rules holds, and
// otherwise Reason says why not ("origin unknown", "used in arithmetic", ...).
Evidence Decide(CodeImage& code, std::int64_t offset, std::string_view found,
                std::string_view candidate);

} // namespace dw::fix
