#pragma once

// The evidence of an instance in words, the same on every display: the question box, the
// Instances table, the terminal's question and the JSON records.

#include "run/evidence.h"
#include "run/report.h"

#include <string>
#include <string_view>
#include <vector>

namespace dw {

// Short names, as JSON carries them: "dos-date", "two-digits", ...
std::string_view OriginName(ValueOrigin origin);
std::string_view UseName(ValueUse use);

// "proven", "offered: origin unknown", "no candidate"; for a fix entry whose code was not read
// "fix entry".
std::string CandidateStanding(const InstanceReport& report);

// One line per fact: the standing, the summary, then each step ("  1234: mov ax, cx - note").
std::vector<std::string> EvidenceLines(const InstanceReport& report);
// "Also rewrites position 3236: 31 39 ... -> 25 30 ...": the second place a proven fix writes;
// empty where it writes one place only.
std::string PartnerLine(const InstanceReport& report);

} // namespace dw
