#pragma once

// What a run decided about each instance and each restored record, handed to the display as it
// happens, so that a display can keep a structured account next to the message area.

#include "run/evidence.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dw {

enum class InstanceOutcome {
    Reported,   // a search that changes nothing
    Changed,    // the replacement is in the file (or in its temporary copy)
    AnsweredNo, // the user declined (No, No All, or the box closed otherwise)
    NotChanged, // agreed, but the file could not be made writable or backed up
};

struct InstanceReport {
    std::string Path;                 // the file as the message line names it
    std::int64_t MatchOffset = 0;     // file offset of the first matched byte
    std::int64_t ContextPosition = 0; // the position the message line shows: MatchOffset
    int MatchIndex = -1;              // index of the match record in the pattern file's list
    std::string MatchName;
    std::string MatchComment; // what the pattern means, from its commented source; may be empty
    std::string FoundBytes;   // the matched bytes as they were, raw
    std::string WrittenBytes; // the bytes written in their place; empty when not rewritten
    std::string
        ProposedBytes;      // what a fix would write, known before the question; empty in a search
    std::string FileFormat; // what kind of executable the file is; empty while unknown
    InstanceOutcome Outcome = InstanceOutcome::Reported;
    std::string Reason; // a few words on the outcome
    // The same-length candidate (the pattern's replacement, else the library's), with what the
    // code around the instance shows of it; ReplacementBytes empty where the idiom has none.
    Candidate Offer;
    // The match record's own replacement changes the bytes: a fix entry, which the pattern file
    // holds safe where the code around it was not read.
    bool EntryFixes = false;
};

// Whether a Fix takes the candidate unasked by the offer-unproven option: the evidence decides
// where the code was read and a rule covers the idiom, the pattern file's fix entry elsewhere (a
// report-only entry never makes the library's candidate proven).
inline bool CodeDecides(const InstanceReport& report) {
    return report.Offer.Why.Decided && !report.Offer.Why.PatternOnly;
}
inline bool CandidateProven(const InstanceReport& report) {
    return CodeDecides(report) ? report.Offer.Why.Proven : report.EntryFixes;
}

// What the code around the instance shows of its candidate, not what a pattern holds.
inline bool CodeProves(const InstanceReport& report) {
    return !report.Offer.ReplacementBytes.empty() && CodeDecides(report) && report.Offer.Why.Proven;
}

// Where the code proves another rewrite than the candidate (a year kept whole with its format),
// that rewrite becomes the candidate.
inline void AdoptProvenRewrite(InstanceReport& report) {
    const Evidence& why = report.Offer.Why;
    if (why.Proven && !why.Rewrite.empty() &&
        why.Rewrite.size() == report.Offer.ReplacementBytes.size()) {
        report.Offer.ReplacementBytes = why.Rewrite;
    }
}

// The partner rewrite the candidate goes with, where it is the proven rewrite; else nullptr.
inline const PartnerRewrite* ProvenPartner(const InstanceReport& report) {
    const Evidence& why = report.Offer.Why;
    const bool goesWith = why.Partner.has_value() && !why.Rewrite.empty() &&
                          report.Offer.ReplacementBytes == why.Rewrite;
    return goesWith ? &*why.Partner : nullptr;
}

// A candidate that only a person may choose: asked only on request, never taken by "Yes all".
inline bool OfferedOnly(const InstanceReport& report) {
    return !report.Offer.ReplacementBytes.empty() && !CandidateProven(report);
}

// Sets what became of report, and why; the report, for a call that shows it at once.
inline InstanceReport& Decided(InstanceReport& report, InstanceOutcome outcome,
                               std::string_view reason) {
    report.Outcome = outcome;
    report.Reason = reason;
    return report;
}

struct RestoreReport {
    std::string Path;
    std::int64_t Position = 0; // the instance's offset, as the find line of its record names it
    bool Restored = false;
    std::string Reason;
};

} // namespace dw
