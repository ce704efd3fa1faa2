/*
 * Reads a plan, one JSON object per line, into records and writes each record's candidate bytes
 * over the found bytes in the file it names. ParsePlan hands every non-blank line to RecordOf,
 * which reads it with JsonLine and validates it, so the later code can count on non-empty found
 * and candidate bytes of equal length. RunPlan opens the log and the copy batch, then ApplyPlan
 * groups the records by file and gives each group to one PlanFile. PlanFile checks a record
 * against the file as it is now, logs it and only then writes. TKRVSeek carries the counters,
 * outputs and stop request shared by all these steps.
 */
#include "commands/plan.h"

#include "commands/paths.h"
#include "exe/exeimage.h"
#include "fix/branchtargets.h"
#include "fix/fixcheck.h"
#include "fix/fixguard.h"
#include "fix/fixpolicy.h"
#include "fix/provenancepolicy.h"
#include "log/attrjournal.h"
#include "log/logfile.h"
#include "log/safename.h"
#include "pattern/mmatch.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "run/output.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/partnerwrite.h"
#include "scan/skipreport.h"
#include "scan/summary.h"
#include "scan/walk.h"
#include "scan/windowrules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace dw {

namespace {

// Read behind the found bytes so that an instruction starting in their last byte is still seen
// whole.
constexpr int MaxInstructionTail = 15; // the longest x86 instruction
constexpr std::size_t MaxPatternName = 64;

// The values of one flat JSON object a plan line holds; nested objects and arrays (the evidence)
// are read over and kept out.
struct JsonValue {
    // Type says which of the other members holds the value; a Nested value keeps only its type.
    enum class Kind { String, Number, Boolean, Null, Nested } Type = Kind::Null;
    std::string Text;
    std::int64_t Number = 0;
    bool Boolean = false;
    // False when the number has a fraction or exponent or exceeds 64 bits. Number then holds only
    // the digits read so far and must not be used.
    bool NumberFits = true;
};

// A reader that goes through the text once, with at_ as its only cursor. The helpers move at_
// forward and do not put it back on failure, so after a failed call the whole line is given up.
// Object is meant to be called once per instance.
class JsonLine {
public:
    explicit JsonLine(std::string_view text) : text_(text) {}

    // The fields of the object, or nothing with why in error.
    std::optional<std::map<std::string, JsonValue>> Object(std::string& error) {
        std::map<std::string, JsonValue> fields;
        Blank();
        if (!Take('{')) {
            return Fail(error, "no JSON object");
        }
        Blank();
        // An empty object is taken here because the loop below insists on a field name.
        if (Take('}')) {
            return End(error, std::move(fields));
        }
        for (;;) {
            Blank();
            std::string name;
            if (!String(name)) {
                return Fail(error, "a field name is no string");
            }
            Blank();
            if (!Take(':')) {
                return Fail(error, "no \":\" after a field name");
            }
            JsonValue value;
            if (!Value(value, 0)) {
                return Fail(error, "a value is not JSON");
            }
            // When a name occurs twice, the last value replaces the earlier one.
            fields[name] = std::move(value);
            Blank();
            if (Take('}')) {
                return End(error, std::move(fields));
            }
            if (!Take(',')) {
                return Fail(error, "no \",\" between fields");
            }
        }
    }

private:
    // Bounds the recursion between Value and Nested, so a line of endless brackets fails instead
    // of exhausting the stack.
    static constexpr int MaxDepth = 32;

    std::optional<std::map<std::string, JsonValue>> End(std::string& error,
                                                        std::map<std::string, JsonValue> fields) {
        Blank();
        // One line holds one object: anything but blanks after the closing brace refuses the line.
        if (at_ != text_.size()) {
            return Fail(error, "more after the object");
        }
        return fields;
    }
    // Returning nullopt_t lets a caller set the reason and return an empty optional in one
    // statement.
    static std::nullopt_t Fail(std::string& error, const char* why) {
        error = why;
        return std::nullopt;
    }

    void Blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        // at_ never passes the end of text_, so substr does not throw, and a shorter rest simply
        // compares unequal. Only the prefix is compared: "trueX" passes here and fails at the
        // missing comma or brace.
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // Writes code in one to four UTF-8 bytes, the lead byte holding the top bits and each
    // following byte six more. For 0xE9 that is 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(std::uint32_t& code) {
        // Checked once for all four digits, so the loop can index without looking at the end
        // again.
        if (at_ + 4 > text_.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(static_cast<unsigned char>(text_[at_++]));
            if (digit < 0) {
                return false;
            }
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Appends the decoded text to out, which the caller passes in empty. On failure out may hold
    // part of the text.
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            // Raw control characters are not allowed in a JSON string. The cast matters where char
            // is signed: UTF-8 bytes from 0x80 up would be negative and be refused too.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                if (!Hex4(code)) {
                    return false;
                }
                // Characters above 0xFFFF come as two escapes. D83D followed by DE00 gives 0x10000
                // + (0x3D << 10) + 0x200 = 0x1F600. Once the first half is followed by another
                // escape, that one must be a low half.
                if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
                    std::uint32_t low = 0;
                    if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Chooses the reader by the first character. What is no string, container or known word goes
    // to Number, which refuses text without digits.
    bool Value(JsonValue& value, int depth) {
        Blank();
        if (at_ >= text_.size() || depth > MaxDepth) {
            return false;
        }
        const char c = text_[at_];
        if (c == '"') {
            value.Type = JsonValue::Kind::String;
            return String(value.Text);
        }
        if (c == '{' || c == '[') {
            value.Type = JsonValue::Kind::Nested;
            return Nested(depth);
        }
        if (Word("true") || Word("false")) {
            value.Type = JsonValue::Kind::Boolean;
            // Both words end in "e"; the letter before it is "u" in true and "s" in false.
            value.Boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return true;
        }
        if (Word("null")) {
            value.Type = JsonValue::Kind::Null;
            return true;
        }
        return Number(value);
    }

    bool Number(JsonValue& value) {
        const std::size_t start = at_;
        Take('-');
        // Takes the whole run of characters a number can contain without checking their order. The
        // digit loop below then decides whether the run is a usable whole number.
        while (at_ < text_.size() &&
               ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' ||
                text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
            ++at_;
        }
        const std::string_view digits = text_.substr(start, at_ - start);
        if (digits.empty() || digits == "-") {
            return false;
        }
        value.Type = JsonValue::Kind::Number;
        // An offset is a whole number that fits: anything else marks the value unusable.
        std::int64_t number = 0;
        // "1.5" is accepted as a number but marked as not fitting, so it spoils a line only when
        // the field is one RecordOf needs as an offset.
        bool fits = digits.find_first_of(".eE") == std::string_view::npos;
        const bool negative = digits.front() == '-';
        for (const char d : digits.substr(negative ? 1 : 0)) {
            // Tests before multiplying, since signed overflow is undefined. After
            // 922337203685477580 a digit 7 still fits, as (INT64_MAX - 7) / 10 is that same
            // number; with 8 the limit is one lower and the value is refused.
            if (d < '0' || d > '9' || number > (INT64_MAX - (d - '0')) / 10) {
                fits = false;
                break;
            }
            number = number * 10 + (d - '0');
        }
        value.Number = negative ? -number : number;
        value.NumberFits = fits;
        return true;
    }

    // Reads over an object or array, checking its form but keeping nothing. at_ must stand on the
    // opening bracket. A comma before the closing bracket, as in "[1,]", fails because Value finds
    // nothing to read there.
    bool Nested(int depth) {
        const char open = text_[at_++];
        const char close = open == '{' ? '}' : ']';
        Blank();
        if (Take(close)) {
            return true;
        }
        for (;;) {
            Blank();
            if (open == '{') {
                std::string ignored;
                if (!String(ignored)) {
                    return false;
                }
                Blank();
                if (!Take(':')) {
                    return false;
                }
            }
            JsonValue ignored;
            // Depth grows only here, once for each level of brackets.
            if (!Value(ignored, depth + 1)) {
                return false;
            }
            Blank();
            if (Take(close)) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }

    // A view, not a copy: the line must outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
};

// Hex digits in pairs, blanks allowed between pairs; nothing when the text is no such string.
std::optional<std::string> BytesOfHex(const std::string& text) {
    std::string bytes;
    // The first digit of a pair, or -1 between pairs. "3c 13" gives the bytes 0x3C and 0x13; "3 c"
    // fails at the blank and "3c1" at the end. Empty text gives an empty string, not nothing, so
    // callers that need bytes test for that as well.
    int pending = -1;
    for (const char c : text) {
        if (c == ' ') {
            if (pending >= 0) {
                return std::nullopt;
            }
            continue;
        }
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0) {
            return std::nullopt;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            bytes += static_cast<char>(pending * 16 + digit);
            pending = -1;
        }
    }
    if (pending >= 0) {
        return std::nullopt;
    }
    return bytes;
}

// A field of another type counts as absent. The pointer leads into fields and is valid only as
// long as that map.
const JsonValue* FieldOf(const std::map<std::string, JsonValue>& fields, const std::string& name,
                         JsonValue::Kind kind) {
    const auto found = fields.find(name);
    return found == fields.end() || found->second.Type != kind ? nullptr : &found->second;
}

// The pattern's name as a find line may carry it: the reader takes the record's number from the
// last comma, so a name keeps to letters, digits, "_" and "-".
std::string LoggedName(const std::string& name) {
    std::string kept;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Characters that do not qualify are dropped, not replaced: "a, 7" becomes "a7". Beyond 64
        // kept characters the rest is cut off.
        if (plain && kept.size() < MaxPatternName) {
            kept += c;
        }
    }
    return kept.empty() ? std::string("Plan") : kept;
}

// The record of one plan line, or why the line is none (empty reason: a line to pass over).
std::optional<PlanRecord> RecordOf(std::string_view line, std::string& why) {
    JsonLine json(line);
    const auto fields = json.Object(why);
    if (!fields) {
        return std::nullopt;
    }
    // A line without a string "type" is taken as an instance. For any other type the reason is
    // cleared, which tells ParsePlan to pass over the line without an error.
    if (const JsonValue* type = FieldOf(*fields, "type", JsonValue::Kind::String);
        type != nullptr && type->Text != "instance") {
        why.clear();
        return std::nullopt;
    }
    PlanRecord record;
    const JsonValue* pathBytes = FieldOf(*fields, "path_bytes", JsonValue::Kind::String);
    const JsonValue* path = FieldOf(*fields, "path", JsonValue::Kind::String);
    // "path_bytes" wins over "path", since hex can carry a file name that is not valid UTF-8. If
    // its hex is bad the line is refused; "path" is not tried instead.
    if (pathBytes != nullptr) {
        const auto bytes = BytesOfHex(pathBytes->Text);
        if (!bytes) {
            why = "\"path_bytes\" is no hex text";
            return std::nullopt;
        }
        record.Path = *bytes;
    } else if (path != nullptr) {
        record.Path = path->Text;
    }
    if (record.Path.empty()) {
        why = "no \"path\"";
        return std::nullopt;
    }
    const JsonValue* offset = FieldOf(*fields, "offset", JsonValue::Kind::Number);
    // NumberFits has to be tested before the value means anything. A negative offset fits but
    // names no byte.
    if (offset == nullptr || !offset->NumberFits || offset->Number < 0) {
        why = "no \"offset\" of a byte in the file";
        return std::nullopt;
    }
    record.Offset = offset->Number;
    const JsonValue* found = FieldOf(*fields, "found", JsonValue::Kind::String);
    const JsonValue* candidate = FieldOf(*fields, "candidate", JsonValue::Kind::String);
    const auto foundBytes = found != nullptr ? BytesOfHex(found->Text) : std::nullopt;
    const auto candidateBytes = candidate != nullptr ? BytesOfHex(candidate->Text) : std::nullopt;
    if (!foundBytes || foundBytes->empty()) {
        why = "no \"found\" bytes";
        return std::nullopt;
    }
    if (!candidateBytes || candidateBytes->empty()) {
        why = "no \"candidate\": the instance has no fix to apply";
        return std::nullopt;
    }
    // The bytes are overwritten in place, so a different length would overwrite what follows or
    // leave old bytes standing.
    if (candidateBytes->size() != foundBytes->size()) {
        why = "the candidate is not as long as the found bytes";
        return std::nullopt;
    }
    // Such a record would be logged and counted as a change although the file stays the same.
    if (*candidateBytes == *foundBytes) {
        why = "the candidate changes nothing";
        return std::nullopt;
    }
    record.Found = *foundBytes;
    record.Candidate = *candidateBytes;
    if (const JsonValue* pattern = FieldOf(*fields, "pattern", JsonValue::Kind::String)) {
        record.Pattern = pattern->Text;
    }
    return record;
}

void WriteHexField(std::string& out, const char* name, const std::string& bytes) {
    out += ",\"";
    out += name;
    out += "\":\"" + HexText(bytes, "", LowerHexDigits) + "\"";
}

// The records of one file, applied through one open of it: read, checked, written and logged in
// plan order; the file gets its mode and time stamp back at the end.
class PlanFile {
public:
    // Opens the file for reading only; PrepareWrite comes later, when a record has passed its
    // checks. If the open fails, image_ stays empty and Apply reports the reason.
    PlanFile(TKRVSeek& seek, const std::string& fullName, const FileInfo& entry)
        : seek_(seek), fileName_(fullName) {
        state_.FileName = fullName;
        state_.Entry = entry;
        state_.Handle = OpenInTree(entry, fullName, File::Mode::Read);
        if (state_.Handle.IsOpen()) {
            // Describes the file through the open handle, so size, mode and time belong to the
            // file that was really opened, even if the name now leads to another. Dir is carried
            // over from the walk's entry.
            if (auto opened = state_.Handle.Describe(entry.Name)) {
                opened->Dir = entry.Dir;
                state_.Entry = std::move(*opened);
            }
            image_ = ExeImage::Read(state_.Handle, state_.Entry.Size, fullName);
        }
    }
    // A copy would run Finish a second time on the same file.
    PlanFile(const PlanFile&) = delete;
    PlanFile& operator=(const PlanFile&) = delete;
    ~PlanFile() { Finish(); }

    void Apply(const std::vector<const PlanRecord*>& records) {
        if (!state_.Handle.IsOpen()) {
            ReportSkipped(seek_, "File \"%s\" can not be read: %s", fileName_,
                          SystemReason(state_.Handle.LastError()));
            return;
        }
        ++seek_.Tally.FilesFound;
        for (const PlanRecord* record : records) {
            // Ended can be set while a record is prepared for writing; the remaining records of
            // the file are then left without a report.
            if (state_.Ended) {
                break;
            }
            ApplyRecord(*record);
        }
    }

private:
    // Bytes of the file at offset, as many as there are up to count.
    std::string BytesAt(std::int64_t offset, std::int64_t count) {
        std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
        std::int64_t got = 0;
        if (state_.Handle.Seek(offset)) {
            got = state_.Handle.Read(bytes.data(), count);
        }
        // A failed seek leaves got at 0 and a negative read result is clamped, so failure looks
        // like a short read, and the caller's comparison with the found bytes fails.
        bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
        return bytes;
    }

    // Fills in what is known before any decision. Decided adds the outcome later, and ApplyRecord
    // adds WrittenBytes after a successful write.
    InstanceReport ReportOf(const PlanRecord& record) const {
        InstanceReport report;
        report.Path = state_.FileName;
        report.MatchOffset = record.Offset;
        report.ContextPosition = record.Offset;
        report.MatchName = record.Pattern;
        report.FoundBytes = record.Found;
        report.ProposedBytes = record.Candidate;
        report.Offer.ReplacementBytes = record.Candidate;
        report.FileFormat = FormatName(image_ ? image_->Format() : ExeFormat::Data);
        return report;
    }

    // Takes one record from checks to write: stale bytes, file name, Refusal, partner,
    // PrepareWrite, log, write. Each way out sends one InstanceReport, also before an error is
    // raised, so the counter and the reports stay in step.
    void ApplyRecord(const PlanRecord& record) {
        ++seek_.Tally.InstancesFound;
        InstanceReport report = ReportOf(record);
        const auto length = static_cast<std::int64_t>(record.Found.size());
        const std::int64_t position = record.Offset;
        // What stands there now, with the bytes behind it that a branch check needs and the log's
        // found context.
        const std::string now = BytesAt(
            position, std::max<std::int64_t>(FoundContextLength, length + MaxInstructionTail));
        TMMatch named;
        named.Name = LoggedName(record.Pattern);
        if (now.compare(0, record.Found.size(), record.Found) != 0 ||
            static_cast<std::int64_t>(now.size()) < length) {
            MessageLine(seek_, "%3d %s,%d not changed: the file no longer holds the found bytes",
                        seek_.Tally.InstancesFound, PrintableName(state_.FileName), position);
            ++seek_.Tally.StaleRecords;
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "stale record"));
            return;
        }
        const auto* nowBytes = reinterpret_cast<const std::uint8_t*>(now.data());
        const std::string foundText =
            HexDump(nowBytes, FoundContextLength > length ? FoundContextLength : length,
                    static_cast<std::int64_t>(now.size()));
        // Without a log record the change could not be undone, so such a file is not changed, and
        // only a message and a report are given.
        if (!LogCanCarry(state_.FileName)) {
            MessageLine(seek_, "%3d %s,%d not changed: name holds a control character",
                        seek_.Tally.InstancesFound, PrintableName(state_.FileName), position);
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged,
                                          "name holds a control character"));
            return;
        }
        std::string reason;
        const std::string note = Refusal(record, now, reason);
        if (!note.empty()) {
            // The written text is empty and the note gives the reason, so the log shows the
            // instance as found but not changed.
            LogInstance(state_.FileName, position, foundText, std::string(), named, seek_,
                        seek_.Outputs, seek_.Tally.InstancesFound, note);
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, reason));
            return;
        }
        // A year kept whole goes with its format: where the code proves the pair, both are
        // written, or neither.
        const std::optional<PartnerRewrite> partner = PartnerOf(record);
        if (partner) {
            // The partner is checked before anything is written or made writable, so a refused
            // partner leaves the record's own bytes untouched too. *image_ is set here, since
            // PartnerOf returns a partner only with an image.
            if (const std::string why =
                    PartnerRefusal(state_.Handle, state_.Entry.Size, *image_, *partner);
                !why.empty()) {
                LogInstance(state_.FileName, position, foundText, std::string(), named, seek_,
                            seek_.Outputs, seek_.Tally.InstancesFound, " not changed: " + why);
                ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, why));
                return;
            }
        }
        // Reached only by a record that passed every check, so refused records alone do not make
        // the file writable.
        if (!PrepareWrite(seek_, state_)) {
            LogInstance(state_.FileName, position, foundText, std::string(), named, seek_,
                        seek_.Outputs, seek_.Tally.InstancesFound);
            if (!state_.Ended) {
                // Decided changes report itself, which is why its result can be ignored here and
                // report sent below.
                Decided(report, InstanceOutcome::NotChanged, state_.NotWritableReason);
            } else {
                Decided(report, InstanceOutcome::NotChanged, "replaced during its search");
            }
            ReportInstance(seek_, report);
            return;
        }
        // Tells Finish that mode and time stamp have to be put back.
        state_.Writable = true;
        report.Path = state_.FileName; // the temporary copy after the deferred route
        const auto* written = reinterpret_cast<const std::uint8_t*>(record.Candidate.data());
        // The record is on the disk before the bytes change, as in every Fix.
        const std::int64_t logBefore = seek_.Outputs.OutputSize(LogSlot);
        LogInstance(state_.FileName, position, foundText, HexDump(written, length, length), named,
                    seek_, seek_.Outputs, seek_.Tally.InstancesFound);
        if (partner) {
            LogPartner(state_.FileName, *partner, named, seek_, seek_.Tally.InstancesFound);
        }
        // After a failure here the log record stays, because part of the bytes may already be on
        // the disk. The raised error ends the run, not just this file.
        if (!WriteAt(state_.Handle, position, record.Candidate)) {
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "write error"));
            RaiseUserError("File %s write error,search is canceled", state_.FileName);
        }
        if (partner && !WriteAt(state_.Handle, partner->Offset, partner->Written)) {
            // Only bytes that are back lose their records: Undo needs the others.
            if (PutBothBack(state_.Handle, position, record.Found, *partner)) {
                seek_.Outputs.TakeBackRecord(LogSlot, logBefore);
            }
            ReportInstance(seek_, Decided(report, InstanceOutcome::NotChanged, "write error"));
            RaiseUserError("File %s write error,search is canceled", state_.FileName);
        }
        // Set only once the record and its partner, if there is one, are both written, so
        // FilesModified does not count a file whose only write failed.
        changed_ = true;
        ++seek_.Tally.InstancesModified;
        report.WrittenBytes = record.Candidate;
        ReportInstance(seek_, Decided(report, InstanceOutcome::Changed, "changed"));
    }

    // The do-no-harm rules of every Fix: 16-bit code only, no byte the loader rewrites, every
    // branch target inside kept; and, since a plan's bytes may have been edited by hand, whole
    // instructions written, as the build checks every fix entry. The note the line ends with, or
    // empty when the record may be applied.
    std::string Refusal(const PlanRecord& record, const std::string& now, std::string& reason) {
        const auto length = static_cast<std::int64_t>(record.Found.size());
        std::vector<std::uint8_t> found(now.begin(), now.end());
        // now may hold more than needed, because the log context can be longer. For a found length
        // of 2, at most 17 bytes are kept here.
        found.resize(std::min<std::size_t>(found.size(),
                                           static_cast<std::size_t>(length + MaxInstructionTail)));
        // The same bytes with the candidate laid over the front; the tail behind it is identical
        // in both.
        std::vector<std::uint8_t> written = found;
        std::copy(record.Candidate.begin(), record.Candidate.end(), written.begin());
        const auto touched = static_cast<std::size_t>(length);
        // CheckFix gets only the bytes being replaced. The branch check and CheckRewrite also get
        // the tail, and each runs only if the one before found nothing.
        FixRefusal refusal =
            CheckFix(*image_, record.Offset, std::span<const std::uint8_t>(found).first(touched),
                     std::span<const std::uint8_t>(written).first(touched));
        if (refusal == FixRefusal::None) {
            refusal = branchTargets_.Check(state_.Handle, state_.Entry.Size, *image_, record.Offset,
                                           length, found, written);
        }
        if (refusal != FixRefusal::None) {
            // reason goes into the report, the returned note onto the log line; both are set on
            // every refusal.
            reason = RefusalReason(refusal);
            return RefusalNote(refusal);
        }
        const std::string before(found.begin(), found.end());
        const std::string after(written.begin(), written.end());
        if (exe::CheckRewrite(decoder_, before, after)) {
            reason = "the candidate cuts an instruction";
            return " not changed: " + reason;
        }
        return {};
    }

    // The format the record's rewrite needs, where the code around it proves the pair.
    std::optional<PartnerRewrite> PartnerOf(const PlanRecord& record) {
        if (!image_ ||
            !image_->IsCode16(record.Offset, static_cast<std::int64_t>(record.Found.size())))
            return std::nullopt;
        // Made for the first record that needs it and then kept for the rest of the file.
        if (!judge_)
            judge_ = fix::MakeProvenancePolicy()->ForFile();
        const Evidence e = judge_->Judge(state_.Handle, state_.Entry.Size, *image_, record.Offset,
                                         record.Found, record.Candidate);
        // The partner belongs to the rewrite the judge worked out itself. A candidate edited to
        // other bytes does not match it and is handled without a partner.
        if (e.Proven && e.Partner && e.Rewrite == record.Candidate)
            return e.Partner;
        return std::nullopt;
    }

    void Finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        if (changed_) {
            ++seek_.Tally.FilesModified;
        }
        // Done after the last write, which would otherwise move the time stamp again, and before
        // Close, since both calls need the handle.
        if (state_.Writable) {
            state_.Handle.SetMode(state_.Entry);
            state_.Handle.SetTime(state_.Entry.Time);
        }
        for (const std::string& path : state_.ReadOnlyCleared) {
            RestoreAttributes(path, state_.Entry);
        }
        state_.Handle.Close();
        // The journal entry is closed last, when the attributes are already back; until then it
        // still tells of a file whose attributes were altered.
        if (state_.Journaled) {
            seek_.Outputs.Attributes.FileDone(fileName_);
        }
    }

    TKRVSeek& seek_;
    // The name the file was opened under. state_.FileName can change to a temporary copy, so the
    // journal is told this one.
    const std::string fileName_;
    SearchState state_;
    // Empty when the file could not be opened; reports then give the format as Data.
    std::optional<ExeImage> image_;
    BranchTargets branchTargets_;
    exe::Disassembler decoder_;
    std::unique_ptr<FileJudge> judge_;
    bool changed_ = false;
    bool finished_ = false;
};

} // namespace

Plan ParsePlan(std::string_view text) {
    Plan plan;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest of the text is the last line, and removing all of it
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines are counted too, so the number in an error is the one an editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        std::string why;
        // Three results: a record, an error with its line number, or an empty reason for a line
        // that is passed over. A bad line does not stop the ones after it.
        if (auto record = RecordOf(line, why)) {
            record->Line = lineNumber;
            plan.Records.push_back(std::move(*record));
        } else if (!why.empty()) {
            plan.Errors.push_back(Format("line %d: %s", {lineNumber, why}));
        }
    }
    return plan;
}

Plan ReadPlanFile(const std::string& path) {
    // Binary mode keeps the bytes as they are; ParsePlan removes the "\r" of DOS line ends itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        RaiseUserError("Plan file \"%s\" can not be read", path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets a fail state on text, not on in, and so gives an empty plan rather than
    // an error.
    if (in.bad()) {
        RaiseUserError("Plan file \"%s\" can not be read", path);
    }
    return ParsePlan(text.str());
}

// Writes a line that RecordOf reads back. The path goes out as hex, so any byte in a file name
// survives, and LoggedName leaves nothing in the pattern name that JSON would need escaped.
std::string PlanLine(const PlanRecord& record) {
    std::string line = "{\"type\":\"instance\",\"path_bytes\":\"" +
                       HexText(record.Path, "", LowerHexDigits) + "\"";
    line += ",\"offset\":" + std::to_string(record.Offset);
    WriteHexField(line, "found", record.Found);
    WriteHexField(line, "candidate", record.Candidate);
    line += ",\"pattern\":\"" + LoggedName(record.Pattern) + "\"}";
    return line;
}

std::string PlanFirstLine(const std::string& name) {
    return FormatShort("Fix the instances of plan \"%s\"", {name});
}

void ApplyPlan(TKRVSeek& seek, const std::vector<PlanRecord>& records) {
    // File by file, in the order the plan first names them; each file's records in plan order.
    std::vector<std::string> order;
    // The pointers lead into records, which must not change while the plan is applied.
    std::map<std::string, std::vector<const PlanRecord*>> byPath;
    for (const PlanRecord& record : records) {
        auto& group = byPath[record.Path];
        // An empty group means the path is new. Records for B, A, B give the order B, A, with two
        // records under B.
        if (group.empty()) {
            order.push_back(record.Path);
        }
        group.push_back(&record);
    }
    // Saved because the caller's scope is changed for these walks and must be put back on both the
    // normal and the throwing path.
    const RunContext::WalkScope scope = seek.Scope;
    seek.Scope.NamedFileAlone = true;
    seek.Scope.MaxDepth = 0;
    for (const std::string& path : order) {
        if (seek.StopRequested()) {
            break;
        }
        const auto& group = byPath[path];
        // The records of a missing file still take their instance numbers and count as stale, so
        // the totals cover the whole plan.
        if (!FileExists(path)) {
            for (const PlanRecord* record : group) {
                ++seek.Tally.InstancesFound;
                MessageLine(seek, "%3d %s,%d not changed: the file is not there",
                            seek.Tally.InstancesFound, PrintableName(path), record->Offset);
                ++seek.Tally.StaleRecords;
            }
            continue;
        }
        try {
            Walk(
                seek, path,
                [&seek, &group](const std::string& fullName, const FileInfo& entry) {
                    ++seek.Tally.FilesSearched;
                    // The temporary dies at the end of this statement, also when Apply throws, so
                    // the file is closed and its attributes are restored before Walk goes on.
                    PlanFile(seek, fullName, entry).Apply(group);
                    return std::int64_t{0};
                },
                AcceptAll);
        } catch (...) {
            seek.Scope = scope;
            throw;
        }
    }
    seek.Scope = scope;
}

// Runs a whole plan: reset the counters, report unreadable lines, open the outputs, apply,
// summarize, close. showResult is called only when nothing was thrown.
void RunPlan(TKRVSeek& seek, const RunOptions& options, const Plan& plan, const std::string& name,
             const ShowResult& showResult) {
    GaugeStart(seek, -1);
    seek.Tally.ZeroCounters();
    seek.Tally.StaleRecords = 0;
    // Lines that could not be parsed are counted with the stale records, and the good ones are
    // still applied.
    for (const std::string& error : plan.Errors) {
        MessageLine(seek, "Plan \"%s\" %s, not applied", name, error);
        ++seek.Tally.StaleRecords;
    }
    seek.Options.BackupFiles = options.BackupModified;
    const std::string copyBatch = JoinPath(options.HomeDir, "COPYFILE.BAT");
    // The files this run writes itself are excluded before any of them is opened.
    seek.Outputs.Own.Exclude(options.LogFile);
    seek.Outputs.Own.Exclude(AttrJournalPath(options.LogFile));
    seek.Outputs.Own.Exclude(copyBatch);
    // Shared by the normal and the failing end. The batch is announced only if something was
    // written to it, and the log is closed before the message box waits for an answer.
    const auto close = [&seek, &copyBatch] {
        seek.Outputs.CloseOutput(LogSlot);
        if (seek.Outputs.OutputWritten(CopyBatchSlot)) {
            const std::string notice =
                FormatShort("Undirectly modify used,please run \"%s\"", {copyBatch});
            MessageLine(seek, "%s", notice);
            seek.CurrentQuestions().MessageBox(BoxKind::Confirmation, {ModalResult::OK}, notice);
        }
        seek.Outputs.CloseOutput(CopyBatchSlot);
    };
    try {
        // With no log file named, the log slot discards what it is given, so the code that applies
        // records needs no special case.
        if (options.LogFile.empty()) {
            seek.Outputs.DiscardOutput(LogSlot);
        } else {
            seek.Outputs.OpenJournal(LogSlot, options.LogFile, seek);
        }
        seek.Outputs.OpenOutput(CopyBatchSlot, copyBatch);
        // The inner handler writes the summary while the log is still open; the outer one then
        // closes the outputs. With a single handler around everything, a failure to open an output
        // would also produce a summary.
        try {
            ApplyPlan(seek, plan.Records);
        } catch (...) {
            WriteSearchSummary(seek);
            throw;
        }
        WriteSearchSummary(seek);
    } catch (...) {
        close();
        throw;
    }
    close();
    // The callback may be empty, and calling an empty one would throw.
    if (showResult) {
        showResult();
    }
}

} // namespace dw
