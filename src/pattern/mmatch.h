#pragma once

// One compiled entry of a pattern file: a scheme record (anchor) or a match record (find text with
// wildcards, replacement, name).
//
// How a file is searched, in one place:
//
// Anchors. A pattern file holds a few scheme records ("@ 0", "B4 2A CD 21": plain bytes) and many
// match records. A match record belongs to scheme record j when j's bytes stand in its compiled
// find bytes (bit j of SchemeMask, at most 16 groups). A match record is tried only near a place
// where one of its anchors stands: the anchor is looked for with memchr/memcmp, the record with
// the full matcher. A record whose anchor is nowhere in a window cannot match there.
//
// Elements. A find text compiles into elements: literal bytes, "??" (any byte), "%1".."%11"
// (a variable: binds at its first place, must be equal at the next), "[03 05]" (one byte of a
// set), "*08" (a gap of 0 to 8 bytes). The replacement writes literals, keeps "??" and writes a
// variable's bound value. Bindings live in a MatchFrame, one per attempt, so the compiled records
// stay immutable and every thread shares them.
//
// Window rules (scan/windowrules.h). The reference loop reads 1024-byte pieces into a window;
// each window yields the instance that begins first in it (equal starts: the earlier scheme
// record, then the earlier, longer match record), the window then moves past that instance, or,
// without one, keeps its last span - 1 bytes, where an instance crossing its end may begin. Span
// is the longest stretch a record can cover, gaps at their largest.
//
// Fast path (scan/fastscan.h). Since a window's instance depends only on its bytes and needs an
// anchor whole in it, the fast path reads large blocks, finds every anchor in one vector pass, and
// walks the same windows by arithmetic, running the matcher only in windows that hold an anchor.
// Its output is byte for byte the reference loop's; tests and a fuzz target compare the two.
//
// Failed tries (failedtries.h). With several gaps the matcher would retry the same rest of a
// pattern at the same position once per combination of gap lengths; a try that failed with the
// same bound values is remembered and not made again, which bounds the work by positions, not by
// combinations.

#include "pattern/limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dw {

enum class ElementKind : std::uint8_t {
    Literal = 0,
    AnyByte = 1,
    Variable = 2,
    SetMember = 3,
    Gap = 4
};

// One symbol of a pattern text.
struct Symbol {
    enum class Type { End, Digit, Char };
    Type type = Type::End;
    int value = 0;  // the digit's value 0..15
    char ch = '\0'; // the character for Char (and Digit)
};

// Reads the next symbol of text from position p (characters consumed so far); skips filler
// letters G..Z / g..z.
Symbol NextSymbol(std::string_view text, std::size_t& p);

// The bindings of one match attempt: which variables it has bound, and to what. Kept apart from
// the compiled pattern, so every thread reads the same patterns and binds in a frame of its own.
struct MatchFrame {
    std::array<std::uint8_t, VariableCount> Values{};
    std::array<bool, VariableCount> Bound{};
};

class TMMatch {
public:
    std::int16_t Number = 0;
    std::int32_t ElementCount = 0;
    std::string FindBytes;    // one byte per compiled find position
    std::string FindKinds;    // ElementKind of each FindBytes position
    std::string ReplaceBytes; // one byte per counted element
    std::string ReplaceKinds; // Literal, AnyByte or Variable

    // What the record finds and writes, whatever it is called: writing a pattern file renames its
    // records, so this is how one is known again.
    std::string Signature() const {
        return FindBytes + '|' + FindKinds + '|' + ReplaceBytes + '|' + ReplaceKinds;
    }
    std::string Name;
    std::uint16_t SchemeMask = 0;
    // Longest stretch of data a match can cover, and so a fix can rewrite: the counted elements
    // (or the bytes the find positions consume, where a set run makes those more) plus the
    // largest length of each gap. Set by CompileFind.
    std::int32_t MaxSpan = 0;

    void ParseHeader(std::string_view line); // Name and Number; throws on a line without # or @
    void CompileFind(std::string_view text);
    void CompileReplace(std::string_view text);

    // Matching over data[0..length). Positions are indexes into data; -1 means not found. A
    // match leaves its bindings in frame, where ApplyReplacement reads them.
    int FindLiteral(const std::uint8_t* data, int length) const;
    int FindMatch(const std::uint8_t* data, int length, MatchFrame& frame) const;
    bool MatchAt(const std::uint8_t* data, int length, int element, int position, bool& changed,
                 MatchFrame& frame) const;
    // Rewrites the instance at position with the bindings of its match; never writes at or past
    // length.
    void ApplyReplacement(std::uint8_t* data, int length, int position,
                          const MatchFrame& frame) const;

    // Canonical texts, each at most 255 characters.
    std::string FindText() const;
    std::string ReplaceText() const;

    ElementKind FindKind(std::size_t i) const { return static_cast<ElementKind>(FindKinds[i]); }
    ElementKind ReplaceKind(std::size_t i) const {
        return static_cast<ElementKind>(ReplaceKinds[i]);
    }

private:
    class FailedTries;
    // What the recursion of one attempt carries, in one argument so that every one of Match's
    // arguments stays in a register.
    struct Attempt {
        MatchFrame& Frame;
        bool& Changed;
        FailedTries* Tries;
    };
    bool Match(const std::uint8_t* data, int length, int element, int position,
               Attempt& attempt) const;
    std::int32_t ComputeMaxSpan() const;
};

} // namespace dw
