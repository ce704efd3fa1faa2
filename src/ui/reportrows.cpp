/*
 * Copies the engine's reports into the plain structures the user interface shows. Found instances
 * and restored places both become a ResultRow, so one table can hold either kind, and an instance
 * can also become the ModifyDetails for a change. The evidence comes from the same helper in both
 * forms, which keeps their wording alike.
 */
#include "ui/reportrows.h"

#include "run/evidencetext.h"

namespace dw::ui {

namespace {

ResultAction ActionOf(InstanceOutcome outcome) {
    switch (outcome) {
    case InstanceOutcome::Reported:
        return ResultAction::Reported;
    case InstanceOutcome::Changed:
        return ResultAction::Changed;
    case InstanceOutcome::AnsweredNo:
        return ResultAction::AnsweredNo;
    case InstanceOutcome::NotChanged:
        return ResultAction::NotChanged;
    }
    // Reached only by a value that none of the cases names; it then counts as merely reported.
    return ResultAction::Reported;
}

} // namespace

ResultRow ToResultRow(const InstanceReport& report) {
    ResultRow row;
    row.Path = report.Path;
    row.Offset = report.MatchOffset;
    row.Context = report.ContextPosition;
    row.PatternIndex = report.MatchIndex;
    row.PatternName = report.MatchName;
    row.PatternComment = report.MatchComment;
    row.Found = report.FoundBytes;
    row.Written = report.WrittenBytes;
    row.Format = report.FileFormat;
    row.Action = ActionOf(report.Outcome);
    row.Candidate = report.Offer.ReplacementBytes;
    row.Proven = CodeProves(report);
    row.Standing = CandidateStanding(report);
    for (const std::string& line : EvidenceLines(report)) {
        // The line break goes in front of a line once there is text before it, so "a" and "b" give
        // two lines with no empty one at either end.
        row.Evidence += (row.Evidence.empty() ? "" : "\n") + line;
    }
    // The action already says what happened; the reason is kept where it adds something.
    if (row.Action == ResultAction::AnsweredNo || row.Action == ResultAction::NotChanged) {
        row.Reason = report.Reason;
    }
    return row;
}

ResultRow ToResultRow(const RestoreReport& report) {
    ResultRow row;
    row.Path = report.Path;
    row.Offset = report.Position;
    // A restore report gives one position, which serves as both offset and context; the pattern,
    // byte and evidence fields keep their defaults.
    row.Context = report.Position;
    row.Action = report.Restored ? ResultAction::Restored : ResultAction::NotRestored;
    // Copied whatever the outcome, unlike the reason of an instance.
    row.Reason = report.Reason;
    return row;
}

ModifyDetails ToModifyDetails(const InstanceReport& report) {
    ModifyDetails details;
    details.PatternName = report.MatchName;
    details.PatternComment = report.MatchComment;
    details.Found = report.FoundBytes;
    // Takes the proposed bytes, where ToResultRow takes the bytes written.
    details.Written = report.ProposedBytes;
    details.Format = report.FileFormat;
    details.Offset = report.MatchOffset;
    details.OfferedOnly = OfferedOnly(report);
    details.Evidence = EvidenceLines(report);
    return details;
}

} // namespace dw::ui
