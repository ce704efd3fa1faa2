/*
 * Compiles the text lines of a pattern record into parallel byte and kind strings, one position
 * for each literal, wildcard, variable, set member or gap. CompileFind and CompileReplace both
 * pull symbols from NextSymbol, and the small readers between them advance the same position p.
 * CompileFind has to run first: it sets ElementCount and sizes the replacement strings that
 * CompileReplace fills by index. The header line goes a separate way, through HeaderCursor, into
 * Name and Number.
 */
#include "pattern/mmatch.h"

#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/hex.h"
#include "platform/usererror.h"

#include <algorithm>
#include <limits>

namespace dw {

namespace {

bool IsFillerLetter(unsigned char c) {
    return (c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z');
}

bool EndsLine(unsigned char c) {
    return c < 32 || c == ';';
}

void Append(std::string& bytes, std::string& kinds, int byte, ElementKind kind) {
    bytes += static_cast<char>(byte);
    kinds += static_cast<char>(kind);
}

// A byte of one or two digits: the second symbol is consumed whatever it is.
int ReadByteAfter(const Symbol& first, std::string_view text, std::size_t& p) {
    const Symbol second = NextSymbol(text, p);
    // "B4" gives 11 * 16 + 4 = 180, while a lone "B" at the end of the text gives 11.
    return second.type == Symbol::Type::Digit ? first.value * 16 + second.value : first.value;
}

// "?" and "??" are one element: a symbol other than "?" is read again, unless it is the End at the
// end of the text, which consumed nothing.
void SkipSecondQuestionMark(std::string_view text, std::size_t& p) {
    const std::size_t before = p;
    const Symbol second = NextSymbol(text, p);
    if (second.type == Symbol::Type::Char && second.ch == '?') {
        return;
    }
    // One step back is enough even after skipped filler letters, because p stands just past the
    // symbol read: in "?GB4" it goes from 3 to 2, onto the B.
    if (p != before) {
        --p;
    }
}

int ReadVariableNumber(std::string_view text, std::size_t& p) {
    const Symbol number = NextSymbol(text, p);
    return number.type == Symbol::Type::Digit ? number.value : 0;
}

bool IsChar(const Symbol& s, char c) {
    return s.type == Symbol::Type::Char && s.ch == c;
}

// The header reader's cursor: blanks are skipped, a ";" or a control character ends the line.
class HeaderCursor {
public:
    explicit HeaderCursor(std::string_view line) : line_(line) {}

    void SkipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) {
            ++pos_;
        }
        if (pos_ < line_.size() && EndsLine(static_cast<unsigned char>(line_[pos_]))) {
            pos_ = line_.size();
        }
    }

    bool FindMarker() {
        SkipBlanks();
        const std::size_t marker = line_.find_first_of("#@", pos_);
        if (marker == std::string_view::npos) {
            return false;
        }
        pos_ = marker + 1;
        return true;
    }

    // Stops in front of the character that ends the token and leaves it unread. Since SkipBlanks
    // passes only blanks, the token after a comma, dot or quote is empty.
    std::string NextToken() {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !EndsToken(static_cast<unsigned char>(line_[pos_]))) {
            ++pos_;
        }
        return std::string(line_.substr(start, pos_ - start));
    }

private:
    static bool EndsToken(unsigned char c) {
        return c <= ' ' || c == ';' || c == ',' || c == '.' || c == '"';
    }

    std::string_view line_;
    std::size_t pos_ = 0;
};

// A header number: any 32-bit integer reads, but it must fit 16 bits.
std::int16_t ReadHeaderNumber(const std::string& token) {
    const std::int32_t value = StrToInt(token);
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw ERangeError("Range check error");
    }
    return static_cast<std::int16_t>(value);
}

} // namespace

// An End made by ";" or a control character leaves p behind that character, one at the end of the
// text leaves p at the size. A space is no filler but a Char, so "B 4" reads as the two bytes 0B
// and 04.
Symbol NextSymbol(std::string_view text, std::size_t& p) {
    while (p < text.size()) {
        const auto c = static_cast<unsigned char>(text[p]);
        ++p;
        if (EndsLine(c)) {
            return {};
        }
        if (const int digit = HexDigitValue(c); digit >= 0) {
            return {Symbol::Type::Digit, digit, static_cast<char>(c)};
        }
        if (!IsFillerLetter(c)) {
            return {Symbol::Type::Char, 0, static_cast<char>(c)};
        }
    }
    return {};
}

void TMMatch::ParseHeader(std::string_view line) {
    line = line.substr(0, ShortTextLimit);
    HeaderCursor cursor(line);
    if (!cursor.FindMarker()) {
        RaiseUserError("Pattern file is invalid or modified,(%s)", line);
    }
    Name = cursor.NextToken();
    const std::string number = cursor.NextToken();
    // StrToInt raises on an empty text, so a header without a number is caught here.
    Number = number.empty() ? std::int16_t{0} : ReadHeaderNumber(number);
}

void TMMatch::CompileFind(std::string_view text) {
    text = text.substr(0, ShortTextLimit);
    std::size_t p = 0;
    bool inSet = false;
    ElementCount = 0;
    FindBytes.clear();
    FindKinds.clear();
    for (Symbol s = NextSymbol(text, p); s.type != Symbol::Type::End; s = NextSymbol(text, p)) {
        if (s.type == Symbol::Type::Digit) {
            const int byte = ReadByteAfter(s, text, p);
            Append(FindBytes, FindKinds, byte,
                   inSet ? ElementKind::SetMember : ElementKind::Literal);
            if (!inSet) {
                ++ElementCount;
            }
            continue;
        }
        switch (s.ch) {
        case '?':
            SkipSecondQuestionMark(text, p);
            Append(FindBytes, FindKinds, '?', ElementKind::AnyByte);
            ++ElementCount;
            break;
        case '%':
            Append(FindBytes, FindKinds, ReadVariableNumber(text, p), ElementKind::Variable);
            ++ElementCount;
            break;
        case '*': {
            // Both symbols are consumed and a non-digit counts as 0 in its own place, unlike in
            // ReadByteAfter: "*08" is 8, but "*8" at the end of the text is 128.
            const Symbol high = NextSymbol(text, p);
            const Symbol low = NextSymbol(text, p);
            const int a = high.type == Symbol::Type::Digit ? high.value : 0;
            const int b = low.type == Symbol::Type::Digit ? low.value : 0;
            Append(FindBytes, FindKinds, a * 16 + b, ElementKind::Gap);
            break;
        }
        case '[':
            inSet = true;
            break;
        case ']':
            inSet = false;
            ++ElementCount;
            break;
        default:
            break;
        }
    }
    ReplaceBytes.assign(static_cast<std::size_t>(ElementCount), '\0');
    ReplaceKinds.assign(static_cast<std::size_t>(ElementCount),
                        static_cast<char>(ElementKind::Literal));
    MaxSpan = ComputeMaxSpan();
}

// Fills exactly one slot per counted element, so surplus text is ignored. With three elements,
// "90" writes the literal 90 into the first slot and keeps the other two bytes.
void TMMatch::CompileReplace(std::string_view text) {
    text = text.substr(0, ShortTextLimit);
    std::size_t p = 0;
    // Has to outlive the slot that met the End: p may already be past a ";", and another
    // NextSymbol call would read the comment behind it as replacement bytes.
    bool ended = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(ElementCount); ++i) {
        int byte = '?';
        ElementKind kind = ElementKind::AnyByte;
        // An End, also one made by ";" or a control character, keeps every remaining byte.
        while (!ended) {
            const Symbol s = NextSymbol(text, p);
            if (s.type == Symbol::Type::End) {
                ended = true;
            } else if (s.type == Symbol::Type::Digit) {
                byte = ReadByteAfter(s, text, p);
                kind = ElementKind::Literal;
                break;
            } else if (IsChar(s, '?')) {
                SkipSecondQuestionMark(text, p);
                break;
            } else if (IsChar(s, '%')) {
                byte = ReadVariableNumber(text, p);
                kind = ElementKind::Variable;
                break;
            }
        }
        ReplaceBytes[i] = static_cast<char>(byte);
        ReplaceKinds[i] = static_cast<char>(kind);
    }
}

std::int32_t TMMatch::ComputeMaxSpan() const {
    // A set run matches one byte however many "]" it counted, and an unclosed run counts none, so
    // the bytes the find positions consume can differ from ElementCount either way.
    std::int32_t consumed = 0;
    std::int32_t gaps = 0;
    for (std::size_t i = 0; i < FindKinds.size(); ++i) {
        switch (FindKind(i)) {
        case ElementKind::Gap:
            // The cast keeps a gap of FF at 255; a signed char would make it negative.
            gaps += static_cast<unsigned char>(FindBytes[i]);
            break;
        case ElementKind::SetMember:
            if (i + 1 == FindKinds.size() || FindKind(i + 1) != ElementKind::SetMember) {
                ++consumed;
            }
            break;
        default:
            ++consumed;
            break;
        }
    }
    // "[0305" counts no element but consumes one byte, so the span is 1; "[03][05]" counts two
    // elements but its members form one run, so the span is 2.
    return std::max(ElementCount, consumed) + gaps;
}

} // namespace dw
