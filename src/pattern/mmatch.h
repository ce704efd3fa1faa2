#pragma once

// One compiled entry of a pattern file: a scheme record (anchor) or a match record (find text with
// wildcards, replacement, name).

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
    bool Match(const std::uint8_t* data, int length, int element, int position, bool& changed,
               MatchFrame& frame, FailedTries* tries) const;
    std::int32_t ComputeMaxSpan() const;
};

} // namespace dw
