/*
 * Turns the reports of a run into JSON records, one object to a line, and hands each finished line
 * to the sink out_. Each Report method fills its own JsonObject and writes it with a single
 * WriteLine, so no state passes from one record to the next. The "type" field, put first in each,
 * tells a reader which kind it holds. An instance also carries a nested evidence object, built as
 * text first and then inserted.
 */
#include "cli/jsondisplay.h"

#include "cli/jsontext.h"
#include "run/evidencetext.h"

namespace dw::cli {

namespace {

// Consumers match on these names, so a changed spelling breaks their scripts. Without a default
// label a compiler can warn of a new enumerator that has no name here.
const char* OutcomeName(InstanceOutcome outcome) {
    switch (outcome) {
    case InstanceOutcome::Reported:
        return "reported";
    case InstanceOutcome::Changed:
        return "changed";
    case InstanceOutcome::AnsweredNo:
        return "answered-no";
    case InstanceOutcome::NotChanged:
        return "not-changed";
    }
    return "";
}

const char* CommandName(ScanCommand command) {
    switch (command) {
    case ScanCommand::Search:
        return "search";
    case ScanCommand::Fix:
        return "fix";
    case ScanCommand::WideSearch:
        return "wide";
    case ScanCommand::Undo:
        return "undo";
    }
    return "";
}

// Where the value comes from and where it goes, with the instructions the decision rests on.
std::string EvidenceJson(const InstanceReport& report) {
    const Evidence& why = report.Offer.Why;
    std::string steps = "[";
    for (const EvidenceStep& step : why.Steps) {
        JsonObject each;
        each.Number("offset", step.Offset).Text("text", step.Text).Text("note", step.Note);
        // steps already holds the opening bracket, so a size above 1 means an element came before
        // and a comma is due: no steps give [], two give [{...},{...}].
        steps += (steps.size() > 1 ? "," : "") + each.Finish();
    }
    steps += "]";
    JsonObject evidence;
    evidence.Boolean("decided", why.Decided)
        .Text("origin", OriginName(why.Origin))
        .Text("use", UseName(why.Use))
        .Text("reason", why.Reason)
        .Text("summary", why.Summary)
        .Json("steps", steps);
    return evidence.Finish();
}

} // namespace

void JsonDisplay::ReportInstance(const InstanceReport& report) {
    JsonObject record;
    record.Text("type", "instance")
        .ExactText("path", report.Path)
        .Number("offset", report.MatchOffset)
        .Number("context", report.ContextPosition)
        .ExactText("pattern", report.MatchName)
        .Number("pattern_index", report.MatchIndex)
        .ExactText("comment", report.MatchComment)
        .Hex("found", report.FoundBytes)
        .Hex("written", report.WrittenBytes)
        .Text("format", report.FileFormat)
        .Text("outcome", OutcomeName(report.Outcome))
        .Text("reason", report.Reason)
        // What a plan needs besides path, offset and found: the bytes to write, and whether the
        // code proves them or a person must choose them.
        .Hex("candidate", report.Offer.ReplacementBytes)
        // proven: what the code around it shows, not what a pattern holds.
        .Boolean("proven", CodeProves(report))
        .Text("standing", CandidateStanding(report))
        .Json("evidence", EvidenceJson(report));
    out_.WriteLine(record.Finish());
}

void JsonDisplay::ReportRestore(const RestoreReport& report) {
    JsonObject record;
    record.Text("type", "restore")
        .ExactText("path", report.Path)
        .Number("position", report.Position)
        .Boolean("restored", report.Restored)
        .Text("reason", report.Reason);
    out_.WriteLine(record.Finish());
}

void JsonDisplay::ReportFailure(const std::string& target, const std::string& message) {
    JsonObject record;
    // The message can repeat the target's path, as it does for a target that could not be
    // searched, so both take the exact form.
    record.Text("type", "error").ExactText("target", target).ExactText("message", message);
    out_.WriteLine(record.Finish());
}

// The status is passed in, not worked out from totals here, because the caller raises it to 2 when
// standard output has failed.
void JsonDisplay::ReportSummary(ScanCommand command, const RunTotals& totals, int exitStatus) {
    JsonObject record;
    record.Text("type", "summary")
        .Text("command", CommandName(command))
        .Number("targets", totals.Targets)
        .Number("targets_not_searched", totals.TargetsNotSearched)
        .Number("files_searched", totals.FilesSearched)
        .Number("instances_found", totals.InstancesFound)
        .Number("files_found", totals.FilesFound)
        .Number("instances_modified", totals.InstancesModified)
        .Number("files_modified", totals.FilesModified)
        .Number("records_restored", totals.Restored)
        .Number("records_not_restored", totals.NotRestored)
        .Number("unreadable", totals.Unreadable)
        .Boolean("complete", !totals.Failed && totals.Unreadable == 0 && totals.Signal == 0);
    // The field is written in both cases, so a reader finds it in every summary and tests it for
    // null.
    if (totals.Signal != 0) {
        record.Number("signal", totals.Signal);
    } else {
        record.Null("signal");
    }
    record.Number("exit_status", exitStatus);
    out_.WriteLine(record.Finish());
}

} // namespace dw::cli
