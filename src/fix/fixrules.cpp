// The rules a Fix decides by.
//
// Do no harm. A fix is worth only what it never breaks, so four refusals come before any rule
// here, and no rule can lift them (fix/fixguard, fix/branchtargets): only 16-bit code is written
// (the same bytes in 32- and 64-bit code are correct programs, and INT 81h crashes them); no byte
// the loader rewrites is written; no instruction a branch lands on is moved or changed; and the
// file must be one the log can name, so that Undo gives every byte back. A fix that passes them
// still has to be right on every date on which the original was right, for every value the
// matched code can hold, not only today's date.
//
// Provenance. The same bytes are a defect in one program and correct code in the next: a year
// minus 1900 is a two-digit field that shows "100" in 2000, or a count of years that a day count
// needs to stay 100; a two-digit year plus 1900 is today's year, or a birth year that must stay
// 1942; "YY > 99" is a field that rejects 2000, or an expiry check that is right to fire. No byte
// pattern can tell them apart, and the code around the match can: where the value comes from (the
// DOS or BIOS date call, directly, through a variable only such values are stored to, or through
// the compiler's date routine) and where it goes (two printed digits, a day count, the set-date
// call). fix/provenance reads both from the decoded code. A rule below proves a candidate only
// from what the code shows; a value whose origin the walk cannot follow, a use it cannot follow,
// and a walk that reaches its bound all count as unknown, and an unknown never proves anything.
// What stays unproven is report-only, with the reason at the end of its line; the user can still
// choose it, after seeing the evidence and trying it in a dated run.

#include "fix/fixrules.h"

#include "exe/disassembler.h"

#include <algorithm>
#include <vector>

namespace dw::fix {

namespace {

using exe::DetailedInstruction;
using exe::Operand;

bool IsImm(const DetailedInstruction& in, std::size_t k, std::int64_t value) {
    return in.Operands.size() > k && in.Operands[k].Type == Operand::Kind::Imm &&
           (in.Operands[k].Imm & 0xFFFF) == (value & 0xFFFF);
}

bool IsReg(const DetailedInstruction& in, std::size_t k, std::string_view reg) {
    return in.Operands.size() > k && in.Operands[k].Type == Operand::Kind::Reg &&
           in.Operands[k].Reg == reg;
}

// An idiom no rule knows, from a pattern file of the user's own: the pattern file decides, as
// it did before the code was read. Every shipped idiom has its rule.
Evidence PatternDecides(Evidence e) {
    e.Proven = true;
    e.PatternOnly = true;
    e.Reason.clear();
    e.Summary = "no rule covers this idiom: the pattern file decides";
    return e;
}

Evidence NotProven(Evidence e, std::string reason) {
    e.Proven = false;
    e.Reason = std::move(reason);
    return e;
}

Evidence ProvenBy(Evidence e, std::string summary) {
    e.Proven = true;
    e.Reason.clear();
    e.Summary = std::move(summary);
    return e;
}

void AddSteps(Evidence& e, const std::vector<EvidenceStep>& steps) {
    for (const EvidenceStep& s : steps)
        if (e.Steps.size() < 24)
            e.Steps.push_back(s);
}

EvidenceStep StepOf(const DetailedInstruction& in, std::string note) {
    return {in.Plain.Offset, in.Plain.Text, std::move(note)};
}

bool TodaysDate(const Origin& o) {
    return o.From == ValueOrigin::DosDate || o.From == ValueOrigin::RuntimeDate ||
           o.From == ValueOrigin::BiosClock;
}

std::string OriginReason(const Origin& o) {
    if (o.From == ValueOrigin::BoundReached)
        return "bound reached";
    if (o.From == ValueOrigin::Unknown)
        return "origin unknown";
    if (o.From == ValueOrigin::Constant)
        return "origin a constant";
    if (o.From == ValueOrigin::FileDate)
        return "origin a file date";
    return "not today's year";
}

ValueUse MainUse(const Uses& uses) {
    if (uses.Has(UseKind::SetDate))
        return ValueUse::SetDate;
    if (uses.Has(UseKind::Arithmetic) || uses.Has(UseKind::Compared) || uses.Has(UseKind::Expanded))
        return ValueUse::Arithmetic;
    if (uses.Has(UseKind::InFull))
        return ValueUse::InFull;
    if (uses.Has(UseKind::TwoDigits) || uses.Has(UseKind::AfterCentury))
        return ValueUse::TwoDigits;
    if (uses.Has(UseKind::RangeCheck))
        return ValueUse::RangeCheck;
    if (uses.Has(UseKind::Unfollowed) || uses.Has(UseKind::Returned))
        return ValueUse::Stored;
    return ValueUse::Unknown;
}

void AddUses(Evidence& e, const Uses& uses) {
    for (const Use& u : uses.All)
        if (u.Kind != UseKind::Harmless && e.Steps.size() < 24)
            e.Steps.push_back({u.Step.Offset, u.Step.Text, UseText(u.Kind) + ": " + u.Step.Note});
}

// The matched bytes of the instance and the file offset they begin at.
struct Matched {
    std::int64_t Offset = 0;
    std::string_view Found;
};

// Instructions that read the flags the instruction before them set.
bool ReadsFlags(const DetailedInstruction& in) {
    const std::string& m = in.Mnemonic;
    return (m.size() > 1 && m[0] == 'j' && m != "jmp" && m != "ljmp") || m == "adc" ||
           m == "sbb" || m == "pushf" || m == "lahf" || m == "into" || m == "cmc" ||
           m.rfind("set", 0) == 0 || m.rfind("cmov", 0) == 0 || m.rfind("loop", 0) == 0;
}

// Rule 1b. Today's year - 1900 whose only reader is a printf conversion "%02d" right behind a
// literal "19" ("19%02d"): the subtraction becomes NOPs, so the value stays today's full year,
// and the format's "19%02d" becomes "%04d" with the rest of the format moved up by two and two
// zero bytes more at its end. Why safe: the value is 1980..2099, "%04d" of it shows the four
// digits "19%02d" showed for 1980..1999, and the right ones after; the format is named by one
// instruction only and nothing points into the part that moves, so no other call reads the
// changed text; no instruction after the subtraction reads its flags. The two rewrites go in
// together or not at all.
Evidence CenturyKeptWhole(CodeImage& code, const DetailedInstruction& key, const Matched& match,
                          const Uses& uses, Evidence e) {
    const auto notProven = [&e] { return NotProven(e, "a literal 19 before the digits"); };
    if (uses.All.size() != 1 || !uses.All.front().Format)
        return notProven();
    const FormatSite& f = *uses.All.front().Format;
    const std::string& text = f.Text;
    if (text.compare(f.Begin, f.End - f.Begin, "%02d") != 0 || f.Begin < 2 ||
        text.compare(f.Begin - 2, 2, "19") != 0)
        return notProven();
    // Named once, and nothing points into the part that moves (a string merged into its tail).
    const auto length = static_cast<std::int64_t>(text.size()) + 1;
    const auto moved = f.Address + static_cast<std::int64_t>(f.Begin) - 2;
    if (code.ReferencesTo(f.Address, f.Address + 1, true) != 1 ||
        code.ReferencesTo(std::max(moved, f.Address + 1), f.Address + length, false) != 0)
        return NotProven(e, "a literal 19 before the digits, in a format named elsewhere too");
    const DetailedInstruction* next = code.At(key.Plain.Offset + key.Plain.Size);
    if (next == nullptr || ReadsFlags(*next))
        return notProven();
    PartnerRewrite partner;
    partner.Offset = f.FileOffset + static_cast<std::int64_t>(f.Begin) - 2;
    partner.Found = text.substr(f.Begin - 2) + std::string(1, '\0');
    partner.Written = "%04d" + text.substr(f.End) + std::string(3, '\0');
    const std::int64_t matchEnd = match.Offset + static_cast<std::int64_t>(match.Found.size());
    if (partner.Offset < matchEnd &&
        partner.Offset + static_cast<std::int64_t>(partner.Found.size()) > match.Offset)
        return notProven();
    // The subtraction itself becomes NOPs; the matched bytes around it stay.
    e.Rewrite = std::string(match.Found);
    e.Rewrite.replace(static_cast<std::size_t>(key.Plain.Offset - match.Offset),
                      static_cast<std::size_t>(key.Plain.Size),
                      static_cast<std::size_t>(key.Plain.Size), '\x90');
    e.Partner = partner;
    e.Steps.push_back({partner.Offset, "\"" + text + "\"",
                       "the format: \"19%02d\" made \"%04d\" with the year kept whole"});
    return ProvenBy(e, "today's year - 1900 shown behind a literal 19: the year kept whole");
}

// Rule 1. A year - 1900 (SUB of 1900, or ADD of -1900 as C compilers write it) whose input is
// today's full year and whose every reader renders two digits: fix (INT 81h: the year's last two
// digits). Why safe: today's year is 1980..2099, so the original value is 80..199; every reader
// shows it as two digits (AAM, a division by 10 whose digits get '0' added or are written in
// decimal, a zero put before a single digit; a digit that goes on into arithmetic, such as a
// decade times 10, is no rendering), which was
// right for 80..99 and is the same after the fix (the driver gives 80..99 back for 1980..1999),
// and shows "00".."99" where it showed "100".."199". A reader that does arithmetic (a day count,
// an age, an expiry compare) needs the count and is wrong with two digits: report only. A compare
// with 99 or 100 alone proves nothing, since a correct expiry check reads exactly like a field
// check; it is allowed beside a two-digit reader, which shows the value is a field.
Evidence YearMinus1900(CodeImage& code, const DetailedInstruction& key, const Matched& match,
                       Evidence e) {
    const std::string reg(key.Operands[0].Reg);
    const Origin o = code.OriginOf(key.Plain.Offset, reg);
    e.Origin = o.From;
    AddSteps(e, o.Steps);
    e.Steps.push_back(StepOf(key, "the year - 1900"));
    if (!(TodaysDate(o) && o.Form == DateForm::FullYear))
        return NotProven(e, OriginReason(o));
    const Uses uses = code.UsesOf(key.Plain.Offset, reg);
    e.Use = MainUse(uses);
    AddUses(e, uses);
    e.Summary = OriginText(o) + " - 1900";
    if (uses.BoundReached)
        return NotProven(e, "bound reached");
    if (uses.Has(UseKind::Arithmetic))
        return NotProven(e, "used in arithmetic");
    if (uses.Has(UseKind::Compared))
        return NotProven(e, "compared with another value");
    if (uses.Has(UseKind::Expanded))
        return NotProven(e, "turned back into a year");
    if (uses.Has(UseKind::SetDate))
        return NotProven(e, "set as the DOS date");
    if (uses.Has(UseKind::Returned))
        return NotProven(e, "returned to the caller");
    if (uses.Has(UseKind::Unfollowed))
        return NotProven(e, "use not followed");
    // A whole number shown ("%d") is the count itself: 100 is right for it in 2000.
    if (uses.Has(UseKind::InFull))
        return NotProven(e, "shown as a whole number");
    if (uses.Has(UseKind::AfterCentury))
        return CenturyKeptWhole(code, key, match, uses, std::move(e));
    if (!uses.Has(UseKind::TwoDigits))
        return NotProven(e,
                         uses.Has(UseKind::RangeCheck) ? "range check only" : "no two-digit use");
    // "19" written before the two digits (the characters '1' and '9', or the word "19"): the
    // fix would show 1900 in 2000, a plausible wrong year where the original showed a garbled one.
    const std::int64_t at = key.Plain.Offset;
    if (code.RoutineUsesConstant(at, 0x3931, 0) || code.RoutineUsesConstant(at, 0x3139, 0) ||
        (code.RoutineUsesConstant(at, '1', 0) && code.RoutineUsesConstant(at, '9', 0)))
        return NotProven(e, "a literal 19 before the digits");
    return ProvenBy(e, OriginText(o) + " - 1900, shown as two digits");
}

// Rule 2. A two-digit year + 1900 whose input is today's two-digit year (the clock's BCD year,
// the DOS year mod 100, also through a variable that only such values are stored to): fix
// (INT 81h: the year of the window). Why safe: the input is 0..99 and means today; the driver
// gives 1980..1999 for 80..99 as before and 2000.. where the original gave 1900... A stored or
// typed two-digit year (a birth year) never passes: its origin is unknown.
//
// Rule 3. ADD CX,1900 (or the year + 1900 stored into a register record's CX) that reaches the
// DOS set-date call unchanged: fix. Why safe: a year set as today's date is today's year; DOS
// keeps no year before 1980, so every value the original set right (80..99) is set the same, and
// the ones DOS refused (00..79 as 1900..1979) become the window's years.
Evidence YearPlus1900(CodeImage& code, const DetailedInstruction& key,
                      const DetailedInstruction* in, std::size_t count, std::size_t at,
                      Evidence e) {
    // The set-date call inside the match (MOV AH,2Bh / INT 21h).
    for (std::size_t k = at + 1; k + 1 < count; ++k)
        if (in[k].Mnemonic == "mov" && IsReg(in[k], 0, "ah") && IsImm(in[k], 1, 0x2B) &&
            in[k + 1].Mnemonic == "int" && IsImm(in[k + 1], 0, 0x21) && IsReg(key, 0, "cx")) {
            e.Use = ValueUse::SetDate;
            e.Steps.push_back(StepOf(key, "a two-digit year + 1900"));
            e.Steps.push_back(StepOf(in[k + 1], "set as the DOS date"));
            return ProvenBy(e, "a year set as the DOS date");
        }
    // MOV AX,1900 / ADD AX,[m]: the input is the memory word.
    std::string reg(key.Operands[0].Reg);
    std::int64_t from = key.Plain.Offset;
    std::int64_t result = key.Plain.Offset;
    if (key.Mnemonic == "mov" && at + 1 < count && in[at + 1].Mnemonic == "add" &&
        in[at + 1].Operands.size() == 2 && in[at + 1].Operands[1].Type == Operand::Kind::Mem) {
        from = in[at + 1].Plain.Offset;
        result = from;
        reg = "#1";
    }
    const Origin o = code.OriginOf(from, reg);
    e.Origin = o.From;
    AddSteps(e, o.Steps);
    e.Steps.push_back(StepOf(key, "+ 1900"));
    const Uses uses = code.UsesOf(result, std::string(key.Operands[0].Reg));
    e.Use = MainUse(uses);
    AddUses(e, uses);
    if (uses.Has(UseKind::SetDate) && !uses.Has(UseKind::Arithmetic) && !uses.BoundReached)
        return ProvenBy(e, "a year set as the DOS date");
    if (!(TodaysDate(o) && o.Form == DateForm::TwoDigits))
        return NotProven(e, o.From == ValueOrigin::Unknown || o.From == ValueOrigin::BoundReached
                                ? OriginReason(o)
                                : "not today's two-digit year");
    return ProvenBy(e, OriginText(o) + " + 1900");
}

// Rule 4. The BIOS clock's century thrown away: MOV CH,19h right after MOV AH,04h / INT 1Ah, or
// a compiler's interrupt routine called with the clock function in a register record and 19h
// stored into the record's CH at once behind the call: the store becomes NOPs. Why safe: the
// century comes from the clock call inside the match; an AT clock keeps its century, 19h through
// 1999, so every date the original showed right is shown the same.
Evidence ClockCentury(const DetailedInstruction* in, std::size_t count, std::size_t at,
                      Evidence e) {
    bool clock = false, record = false;
    for (std::size_t k = 0; k < at; ++k) {
        if (in[k].Mnemonic == "int" && IsImm(in[k], 0, 0x1A) && k > 0 &&
            IsReg(in[k - 1], 0, "ah") && IsImm(in[k - 1], 1, 4))
            clock = true;
        // The interrupt number handed to the compiler's interrupt routine: MOV AX,1Ah / PUSH AX,
        // or PUSH 1Ah in code for the 80186 and later.
        if ((in[k].Mnemonic == "mov" && IsImm(in[k], 1, 0x1A) && k + 1 < count &&
             in[k + 1].Mnemonic == "push") ||
            (in[k].Mnemonic == "push" && IsImm(in[k], 0, 0x1A)))
            record = true;
    }
    const bool functionStored = std::any_of(in, in + at, [](const DetailedInstruction& i) {
        return i.Mnemonic == "mov" && i.Operands.size() == 2 &&
               i.Operands[0].Type == Operand::Kind::Mem && IsImm(i, 1, 4);
    });
    e.Origin = ValueOrigin::BiosClock;
    e.Steps.push_back(StepOf(in[at], "the century forced to 19"));
    if (clock || (record && functionStored)) {
        e.Use = ValueUse::Stored;
        return ProvenBy(e, "the century of INT 1Ah AH=04h thrown away");
    }
    return NotProven(e, "origin unknown");
}

// Rule 5. The leap rule "divisible by 100 is no leap year" with no 400 exception on the same
// value, on today's year: the branch that decides "divisible by 100" is made to decide "not
// divisible" (JZ into NOPs, JNZ into JMP). Why safe: for 1901..2099 "divisible by 4" alone is
// exact, and today's year (1980..2099) is inside; the branch only decides leap days. A year of
// unknown origin (a birth date) may be 1900, which the original rightly refused: report only.
// Where the routine, or one it calls, uses 400, the rule is whole and nothing is wrong.
Evidence LeapRule(CodeImage& code, const DetailedInstruction& key, const DetailedInstruction* in,
                  std::size_t at, Evidence e) {
    std::int64_t divide = -1;
    for (std::size_t k = 0; k < at; ++k)
        if (in[k].Mnemonic == "div" || in[k].Mnemonic == "idiv" || in[k].Mnemonic == "call")
            divide = in[k].Plain.Offset;
    e.Steps.push_back(StepOf(key, "decides \"divisible by 100\""));
    if (divide < 0)
        return NotProven(e, "origin unknown");
    if (code.RoutineUsesConstant(key.Plain.Offset, 400))
        return NotProven(e, "the 400-year rule is there");
    const Origin o = code.OriginOf(divide, "ax");
    e.Origin = o.From;
    AddSteps(e, o.Steps);
    if (!(TodaysDate(o) && o.Form == DateForm::FullYear))
        return NotProven(e, OriginReason(o));
    e.Use = ValueUse::Arithmetic;
    return ProvenBy(e, "the leap rule on " + OriginText(o) + ", without the 400-year rule");
}

} // namespace

Evidence Decide(CodeImage& code, std::int64_t offset, std::string_view found,
                std::string_view candidate) {
    Evidence e;
    const exe::Disassembler decoder;
    const std::vector<DetailedInstruction> in = decoder.DecodeDetailed(found, offset);
    e.Decided = true;
    if (candidate.size() != found.size() || candidate == found || in.empty())
        return NotProven(e, "no candidate");
    // The instruction the candidate changes first.
    std::size_t at = 0;
    for (; at < in.size(); ++at) {
        const std::size_t from = static_cast<std::size_t>(in[at].Plain.Offset - offset);
        const std::size_t size = static_cast<std::size_t>(in[at].Plain.Size);
        if (from + size > found.size() || found.substr(from, size) != candidate.substr(from, size))
            break;
    }
    if (at >= in.size() || !in[at].Plain.Valid)
        return PatternDecides(e);
    const DetailedInstruction& key = in[at];
    const std::string& m = key.Mnemonic;
    const bool year = IsImm(key, 1, 1900) || IsImm(key, 1, -1900);
    if ((m == "add" || m == "sub") && year && key.Operands[0].Type == Operand::Kind::Reg &&
        key.Operands[0].Size == 2) {
        const bool minus = (m == "sub") == IsImm(key, 1, 1900);
        // SUB AX,1900 / AAM inside the match: AAM uses AL alone, the value only ever becomes two
        // digits, and for 1900..1999 AL is the same after the fix.
        if (minus && at + 1 < in.size() && in[at + 1].Mnemonic == "aam") {
            e.Use = ValueUse::TwoDigits;
            e.Steps.push_back(StepOf(key, "the year - 1900"));
            e.Steps.push_back(StepOf(in[at + 1], "two digits by AAM"));
            return ProvenBy(e, "a year - 1900 shown as two digits by AAM");
        }
        return minus ? YearMinus1900(code, key, {offset, found}, e)
                     : YearPlus1900(code, key, in.data(), in.size(), at, e);
    }
    if (m == "mov" && IsImm(key, 1, 1900) && IsReg(key, 0, "ax") && at + 1 < in.size() &&
        in[at + 1].Mnemonic == "add" && IsReg(in[at + 1], 0, "ax"))
        return YearPlus1900(code, key, in.data(), in.size(), at, e);
    if (m == "mov" && IsImm(key, 1, 0x19) &&
        (IsReg(key, 0, "ch") ||
         (key.Operands.size() == 2 && key.Operands[0].Type == Operand::Kind::Mem)))
        return ClockCentury(in.data(), in.size(), at, e);
    if ((m == "je" || m == "jne") &&
        std::any_of(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at),
                    [](const DetailedInstruction& i) { return IsImm(i, 1, 100); }))
        return LeapRule(code, key, in.data(), at, e);
    // A limit raised (CMP AX,100 to 200) has no rule that proves it: it is offered in Wide Search
    // only, and a pattern file of the user's own that holds it decides itself.
    return PatternDecides(e);
}

} // namespace dw::fix
