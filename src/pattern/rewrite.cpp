#include "pattern/rewrite.h"

#include "pattern/loader.h"
#include "platform/hex.h"
#include "platform/usererror.h"
#include "pattern/patternset.h"

#include <algorithm>
#include <vector>

namespace dw {

namespace {

void AppendVariable(std::string& out, std::uint8_t number) {
    out += '%';
    out += UpperHexDigits[number & 0x0F];
}

char RandomFiller(std::mt19937& random) {
    // Plain remainders rather than a distribution object: the generator's output is the same on
    // every standard library, and so are the written files.
    return static_cast<char>('G' + random() % 20);
}

// A pattern text as one line that loads back as that text: the reader skips an empty line and
// one that begins with "*", so such a text gets a filler letter in front.
std::string PatternLine(const std::string& text, const std::string& name, std::mt19937& random) {
    std::string line;
    if (text.empty() || text.front() == '*') {
        line += RandomFiller(random);
    }
    if (line.size() + text.size() > PatternLineLimit) {
        RaiseUserError("Pattern %s is too long to be written on one line", name);
    }
    line += AddFillers(text, random, PatternLineLimit - line.size());
    return line;
}

// Keeps at the end need not be written: a replacement text that stops early keeps the rest.
std::string FittingReplaceText(std::string text) {
    while (text.size() > PatternLineLimit && text.ends_with("??")) {
        text.resize(text.size() - 2);
    }
    return text;
}

enum class SetRuns { Closed, LeftOpen };

// The find positions as text. A run of set members is closed before another kind and at the end,
// unless the runs are left open: then "[" stands once and no "]" follows, which reads back as the
// same positions without a counted element.
std::string FindPositionsText(const TMMatch& m, SetRuns runs) {
    std::string out;
    bool inSet = false;
    for (std::size_t i = 0; i < m.FindKinds.size(); ++i) {
        const ElementKind kind = m.FindKind(i);
        const auto byte = static_cast<std::uint8_t>(m.FindBytes[i]);
        if (inSet && kind != ElementKind::SetMember && runs == SetRuns::Closed) {
            out += ']';
            inSet = false;
        }
        switch (kind) {
        case ElementKind::Literal:
            AppendHexByte(out, byte);
            break;
        case ElementKind::AnyByte:
            out += "??";
            break;
        case ElementKind::Variable:
            AppendVariable(out, byte);
            break;
        case ElementKind::SetMember:
            if (!inSet) {
                out += '[';
                inSet = true;
            }
            AppendHexByte(out, byte);
            break;
        case ElementKind::Gap:
            out += '*';
            AppendHexByte(out, byte);
            break;
        }
    }
    if (inSet && runs == SetRuns::Closed) {
        out += ']';
    }
    return out;
}

// The find line of a record. One without counted elements has no canonical text, yet its set
// members and gaps may hold the anchor that gave it its scheme bit; written with its runs left
// open it loads back as it was, instead of failing the load of the written file.
std::string WrittenFindText(const TMMatch& m) {
    return m.ElementCount == 0 ? FindPositionsText(m, SetRuns::LeftOpen) : m.FindText();
}

} // namespace

std::string AddFillers(std::string_view text, std::mt19937& random, std::size_t limit) {
    std::string out;
    out.reserve(std::min(limit, text.size() * 3));
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        const std::size_t still = text.size() - i - 1;
        for (int chance = 0; chance < 2; ++chance) {
            const bool add = random() % 100 > 50;
            const char letter = RandomFiller(random);
            if (add && out.size() + 1 + still <= limit) {
                out += letter;
            }
        }
    }
    return out;
}

std::string TMMatch::FindText() const {
    if (ElementCount == 0) {
        return {};
    }
    return FindPositionsText(*this, SetRuns::Closed);
}

std::string TMMatch::ReplaceText() const {
    std::string out;
    const auto count = std::min({static_cast<std::size_t>(std::max(ElementCount, 0)),
                                 ReplaceBytes.size(), ReplaceKinds.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(ReplaceBytes[i]);
        switch (ReplaceKind(i)) {
        case ElementKind::Literal:
            AppendHexByte(out, byte);
            break;
        case ElementKind::Variable:
            AppendVariable(out, byte);
            break;
        default:
            out += "??";
            break;
        }
    }
    return out;
}

void WritePatterns(const PatternSet& set, const std::string& path, std::mt19937& random) {
    std::vector<std::string> lines;
    lines.reserve(set.SchemeList.size() * 2 + set.MatchList.size() * 3);
    for (std::size_t i = 0; i < set.SchemeList.size(); ++i) {
        const TMMatch& scheme = *set.SchemeList[i];
        lines.push_back(Format("@ %d", {i}));
        lines.push_back(PatternLine(WrittenFindText(scheme), scheme.Name, random));
    }
    for (std::size_t i = 0; i < set.MatchList.size(); ++i) {
        const TMMatch& match = *set.MatchList[i];
        lines.push_back(Format("# F_%d", {i}));
        lines.push_back(PatternLine(WrittenFindText(match), match.Name, random));
        lines.push_back(PatternLine(FittingReplaceText(match.ReplaceText()), match.Name, random));
    }
    WriteTextLines(path, lines);
}

} // namespace dw
