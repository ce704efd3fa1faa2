/*
 * Puts the verdict on an instance into fixed words without changing the report. EvidenceLines
 * gathers the whole account: the standing from CandidateStanding first, then the summary and steps
 * where there are some, and the text of PartnerLine last. The verdict itself comes from the
 * predicates declared beside InstanceReport.
 */
#include "run/evidencetext.h"

#include "platform/format.h"
#include "platform/hex.h"

namespace dw {

std::string_view OriginName(ValueOrigin origin) {
    switch (origin) {
    case ValueOrigin::Unknown:
        return "unknown";
    case ValueOrigin::DosDate:
        return "dos-date";
    case ValueOrigin::BiosClock:
        return "bios-clock";
    case ValueOrigin::FileDate:
        return "file-date";
    case ValueOrigin::RuntimeDate:
        return "runtime-date";
    case ValueOrigin::Constant:
        return "constant";
    case ValueOrigin::BoundReached:
        return "bound-reached";
    }
    return "unknown";
}

std::string_view UseName(ValueUse use) {
    switch (use) {
    case ValueUse::Unknown:
        return "unknown";
    case ValueUse::TwoDigits:
        return "two-digits";
    case ValueUse::RangeCheck:
        return "range-check";
    case ValueUse::Arithmetic:
        return "arithmetic";
    case ValueUse::SetDate:
        return "set-date";
    case ValueUse::Stored:
        return "stored";
    case ValueUse::InFull:
        return "in-full";
    }
    return "unknown";
}

std::string CandidateStanding(const InstanceReport& report) {
    if (report.Offer.ReplacementBytes.empty()) {
        return "no candidate";
    }
    const Evidence& why = report.Offer.Why;
    if (CodeDecides(report)) {
        if (why.Proven) {
            return "proven";
        }
        return "offered: " + (why.Reason.empty() ? std::string("not proven") : why.Reason);
    }
    // Reached only where the code does not decide, so a fix entry cannot hide an unproven verdict:
    // with Decided set and PatternOnly clear, the branch above has already returned.
    if (report.EntryFixes) {
        return "fix entry";
    }
    // Decided can be true here only together with PatternOnly, which is why it is worded as no
    // rule reading the idiom.
    return why.Decided ? "offered: no rule reads this idiom" : "offered: code not read";
}

std::vector<std::string> EvidenceLines(const InstanceReport& report) {
    std::vector<std::string> lines;
    lines.push_back("Candidate: " + CandidateStanding(report));
    const Evidence& why = report.Offer.Why;
    if (!why.Summary.empty()) {
        lines.push_back("Evidence: " + why.Summary);
    }
    for (const EvidenceStep& step : why.Steps) {
        std::string line = Format("  %d: %s", {step.Offset, step.Text});
        if (!step.Note.empty()) {
            line += " - " + step.Note;
        }
        lines.push_back(std::move(line));
    }
    if (const std::string also = PartnerLine(report); !also.empty()) {
        lines.push_back(also);
    }
    return lines;
}

std::string PartnerLine(const InstanceReport& report) {
    // Null unless the candidate's bytes equal the proven Rewrite; where the two differ,
    // AdoptProvenRewrite has to run on the report first, or the second place goes unmentioned.
    const PartnerRewrite* partner = ProvenPartner(report);
    if (partner == nullptr) {
        return {};
    }
    return Format("Also rewrites position %d: %s -> %s",
                  {partner->Offset, HexText(partner->Found, " "), HexText(partner->Written, " ")});
}

} // namespace dw
