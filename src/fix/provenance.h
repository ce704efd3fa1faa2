#pragma once

// Where a value in 16-bit code comes from and where it goes, read from the code as a careful
// person reads a disassembly listing: a small abstract interpreter over decoded instructions.
//
// The code of one stretch (a COM image, an MZ load module) is decoded once. A routine runs from a
// call target or a prologue (PUSH BP / MOV BP,SP) to the next one, at most a few KB. A walk goes
// through a routine in address order, keeping for each register, each pushed word, each local
// [BP+d] and each direct address written on the way an abstract value: a constant, a date value
// (today's year from INT 21h AH=2Ah, the clock's BCD year, the file date, and what simple
// arithmetic makes of them), the address of a local, an argument, or unknown. States meet where
// jumps land. A word read from a direct address that the walk did not write has the value that
// every store to that address in the whole image gives it (direct stores, and stores through the
// address passed to a routine); where they differ, or where one cannot be followed, unknown.
// Arguments get the values that every call of the routine passes. A date request made through a
// compiler's interrupt routine (a register record whose AH holds 2Ah, 04h or 57h, passed with the
// interrupt number 21h or 1Ah) fills the record's CX and DX as the call would.
//
// Uses are found the same way, forwards: the value is marked, copies carry the mark, and every
// instruction that consumes a marked operand is a use. A marked word stored to a direct address
// is followed at every load of that address in the image.
//
// Every walk counts its steps against one bound per question; a question that reaches it is
// answered "bound reached", which counts as unknown.

#include "exe/disassembler.h"
#include "run/evidence.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dw::fix {

// What a date value is, beside where it comes from.
enum class DateForm {
    FullYear,  // 1980..2099
    Since1900, // the full year - 1900
    TwoDigits, // 0..99, today's year's last two digits
    BcdYear,   // the clock's CL: two BCD digits
    Century,   // the clock's CH
    ClockCx,   // the clock's CX: century and year, BCD
    FileDx,    // the file date word: bits 9-15 years since 1980
    Other,     // month, day, or what arithmetic made of a date value
};

struct Origin {
    ValueOrigin From = ValueOrigin::Unknown;
    DateForm Form = DateForm::Other;
    std::int64_t Constant = 0; // for ValueOrigin::Constant
    std::vector<EvidenceStep> Steps;
};

enum class UseKind {
    TwoDigits,  // AAM, division by 10, a compare with 10 that pads a zero, a "%02d" format
    AfterCentury, // two digits behind a literal "19" ("19%02d")
    InFull,     // a format's "%d": the whole number
    RangeCheck, // a compare with 99 or 100
    Compared,   // a compare with another value or a constant that is no year limit
    Arithmetic,
    SetDate,
    Expanded,   // ADD of 1900 back to a full year
    Passed,     // pushed to a routine whose use of it could not be followed
    Returned,   // handed back to the caller
    Unfollowed, // a store or instruction the walk cannot follow
    Harmless,   // a test against zero, a sign check
};

// The printf format a use was read from: where its text lies and which conversion took the word.
struct FormatSite {
    std::int64_t FileOffset = 0; // of the format's first character
    std::int64_t Address = 0;    // as the code names it
    std::string Text;            // without its zero byte
    std::size_t Begin = 0, End = 0;
};

struct Use {
    Use() = default;
    Use(UseKind kind, EvidenceStep step, std::optional<FormatSite> format = std::nullopt)
        : Kind(kind), Step(std::move(step)), Format(std::move(format)) {}

    UseKind Kind = UseKind::Unfollowed;
    EvidenceStep Step;
    std::optional<FormatSite> Format;
};

struct Uses {
    std::vector<Use> All;
    bool BoundReached = false;
    bool Has(UseKind kind) const;
};

struct ProvenanceLimits {
    int Steps = 60000;       // instructions interpreted per question
    int ImageSteps = 400000; // for the one walk of every routine that the direct addresses need
    int RoutineBytes = 6144; // the longest routine walked
    int CallDepth = 3;       // routines entered to follow arguments and summaries
};

class CodeImage {
public:
    // bytes: the whole stretch of 16-bit code at file offset fileOffset. Direct addresses are
    // taken as the program writes them (offsets in its data segment), so no load address is
    // needed.
    // dataAddress: the address in the data segment that bytes[0] is loaded at, where the image
    // shows it (comdata.h); with it, the formats that constant addresses point at can be read.
    CodeImage(std::string bytes, std::int64_t fileOffset, ProvenanceLimits limits = {},
              std::optional<std::int64_t> dataAddress = std::nullopt);
    ~CodeImage();
    CodeImage(const CodeImage&) = delete;
    CodeImage& operator=(const CodeImage&) = delete;

    bool Holds(std::int64_t fileOffset) const;
    // The decoded instruction that begins at fileOffset; nullptr where none begins there.
    const exe::DetailedInstruction* At(std::int64_t fileOffset) const;
    // The file offset the routine holding fileOffset begins at.
    std::int64_t RoutineOf(std::int64_t fileOffset) const;
    std::int64_t RoutineEnd(std::int64_t entry) const;

    // Where the value that the instruction at fileOffset reads from reg comes from; reg "#1" is
    // its second operand, as for ADD AX,[m].
    Origin OriginOf(std::int64_t fileOffset, const std::string& reg);
    // Where the value in reg right after the instruction at fileOffset goes.
    Uses UsesOf(std::int64_t fileOffset, const std::string& reg);
    // Whether the routine holding fileOffset, or one it calls, uses the constant (400 for the leap
    // rule's exception), as an immediate operand.
    bool RoutineUsesConstant(std::int64_t fileOffset, std::int64_t value, int depth = 1) const;
    // How many instructions in the whole stretch's code name an address from..to-1 as a pointer
    // (an immediate pushed, or loaded and pushed at once; with stores, also a word stored) or
    // read or write memory there: the references to a string at those addresses.
    int ReferencesTo(std::int64_t from, std::int64_t to, bool stores) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The words a user reads for an origin and a use.
std::string OriginText(const Origin& origin);
std::string UseText(UseKind kind);

} // namespace dw::fix
