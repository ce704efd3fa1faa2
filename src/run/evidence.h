#pragma once

// What the code around an instance shows about it: where the value the matched bytes work on
// comes from, where the result goes, and so whether the candidate fix is proven right. Filled by
// the fix policy, shown by the displays (question box, Instances table, JSON) and kept in plans.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dw {

enum class ValueOrigin {
    Unknown,      // typed, read from a file or a record, passed in: nothing the code shows
    DosDate,      // INT 21h AH=2Ah: CX the full year
    BiosClock,    // INT 1Ah AH=04h: CH century, CL year, BCD
    FileDate,     // INT 21h AX=5700h: DX bits 9-15 years since 1980
    RuntimeDate,  // a compiler run-time routine that makes one of the calls above
    Constant,
    BoundReached, // the search stopped at its step or size bound: as good as unknown
};

enum class ValueUse {
    Unknown,
    TwoDigits,  // rendered as two digits (AAM, division by 10 with '0', a two-digit formatter)
    RangeCheck, // compared with 99 or 100 and nothing else
    Arithmetic, // day counts, x365, x10000, a difference of years
    SetDate,    // reaches the DOS set-date call
    Stored,     // stored where no reader could be followed
    InFull,     // written as a whole number ("%d"): 100 in 2000, as a count of years should be
};

// One decoded instruction the decision rests on, with the file offset it starts at.
struct EvidenceStep {
    std::int64_t Offset = 0;
    std::string Text; // "mov ax, word ptr [0x5a2]"
    std::string Note; // what it shows ("today's year from INT 21h AH=2Ah")
};

// A second rewrite a proven fix needs elsewhere in the file: the printf format whose "19%02d"
// becomes "%04d" where the year is kept whole. Written with the instance, logged as a record of
// its own, so Undo takes both back.
struct PartnerRewrite {
    std::int64_t Offset = 0;
    std::string Found;
    std::string Written;
};

struct Evidence {
    bool Decided = false; // the code was read; false for instances outside 16-bit code
    bool Proven = false;  // the candidate is right on every date the original was right
    // No rule covers the idiom (a pattern file of the user's own): the pattern file alone
    // decides, as it always did, and Proven is true. False for every shipped idiom.
    bool PatternOnly = false;
    ValueOrigin Origin = ValueOrigin::Unknown;
    ValueUse Use = ValueUse::Unknown;
    std::string Reason; // why not proven, the words after " not changed: "; empty when proven
    std::string Summary; // one line in words: "today's year from the DOS date call, shown as two digits"
    std::vector<EvidenceStep> Steps;
    // Where the code proves another rewrite than the candidate (the year kept whole, with its
    // partner): the bytes to write over the instance; empty otherwise.
    std::string Rewrite;
    std::optional<PartnerRewrite> Partner;
};

// The same-length replacement an idiom offers, and what the code says of it.
struct Candidate {
    std::string ReplacementBytes; // raw, as long as the matched bytes; empty: no candidate
    Evidence Why;
};

} // namespace dw
