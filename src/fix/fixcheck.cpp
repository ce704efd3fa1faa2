#include "fix/fixcheck.h"

#include "platform/hex.h"

#include "pattern/mmatch.h"

#include <vector>

namespace dw::exe {
namespace {

// Combinations of set members tried per entry; a set of opcodes that may follow is the usual set,
// and a few of them in one entry stay far below this.
constexpr std::size_t MaxCombinations = 1 << 16;

// Any-byte elements and variables stand for every value; zero is as good as any for the
// displacements and addresses they hold in fix entries.
constexpr char Representative = '\0';

std::string Listing(const std::vector<Instruction>& instructions) {
    std::string text;
    for (const Instruction& i : instructions)
        text += (text.empty() ? "" : "; ") + i.Text;
    return text;
}

// One counted element of a find text: a byte, or the members of a set.
struct Element {
    std::string Choices; // one byte for a literal, any-byte or variable; the members of a set
    int Variable = -1;
};

std::vector<Element> Elements(const TMMatch& entry) {
    std::vector<Element> elements;
    bool inSet = false;
    for (std::size_t i = 0; i < entry.FindBytes.size(); ++i) {
        const auto kind = static_cast<ElementKind>(entry.FindKinds[i]);
        const char byte = entry.FindBytes[i];
        if (kind == ElementKind::SetMember) {
            if (!inSet)
                elements.push_back({});
            elements.back().Choices += byte;
            inSet = true;
            continue;
        }
        inSet = false;
        if (kind == ElementKind::Literal)
            elements.push_back({std::string(1, byte)});
        else if (kind == ElementKind::AnyByte)
            elements.push_back({std::string(1, Representative)});
        else if (kind == ElementKind::Variable)
            elements.push_back({std::string(1, Representative), static_cast<unsigned char>(byte)});
        // A gap counts no element; the check takes it as empty.
    }
    return elements;
}

} // namespace

std::optional<std::string> CheckRewrite(const Disassembler& decoder, const std::string& found,
                                        const std::string& written) {
    std::size_t changedEnd = 0;
    for (std::size_t i = 0; i < found.size() && i < written.size(); ++i)
        if (found[i] != written[i])
            changedEnd = i + 1;
    if (changedEnd == 0)
        return std::nullopt;

    const std::vector<Instruction> before = decoder.Decode(found);
    std::size_t boundary = 0;
    for (const Instruction& i : before) {
        if (!i.Valid)
            return "the found bytes " + HexText(found) + " hold no whole instruction at byte " +
                   std::to_string(i.Offset) + " (" + Listing(before) + ")";
        boundary = static_cast<std::size_t>(i.Offset + i.Size);
        if (boundary >= changedEnd)
            break;
    }
    if (boundary < changedEnd || boundary > found.size())
        return "the found bytes " + HexText(found) +
               " end inside an instruction that the fix writes (" + Listing(before) + ")";

    const std::vector<Instruction> after = decoder.Decode(written.substr(0, boundary));
    for (const Instruction& i : after)
        if (!i.Valid)
            return "the written bytes " + HexText(written) + " do not end an instruction at byte " +
                   std::to_string(boundary) + ", where the found ones do (" + Listing(after) +
                   " for " + Listing(before) + ")";
    return std::nullopt;
}

std::optional<std::string> CheckFixEntry(const Disassembler& decoder, const TMMatch& entry) {
    const std::vector<Element> elements = Elements(entry);
    if (elements.size() != static_cast<std::size_t>(entry.ElementCount))
        return "entry " + entry.Name + ": two sets next to each other cannot be checked";
    std::size_t combinations = 1;
    for (const Element& e : elements)
        if (!e.Choices.empty() && combinations <= MaxCombinations)
            combinations *= e.Choices.size();
    if (combinations > MaxCombinations)
        return "entry " + entry.Name + ": too many combinations of set members to check";

    for (std::size_t n = 0; n < combinations; ++n) {
        std::string found;
        std::array<char, VariableCount> variables{};
        for (std::size_t rest = n; const Element& e : elements) {
            if (e.Choices.empty())
                continue;
            found += e.Choices[rest % e.Choices.size()];
            rest /= e.Choices.size();
            if (e.Variable >= 0 && e.Variable < VariableCount)
                variables[static_cast<std::size_t>(e.Variable)] = found.back();
        }
        std::string written = found;
        for (std::size_t i = 0; i < written.size() && i < entry.ReplaceKinds.size(); ++i) {
            const auto kind = static_cast<ElementKind>(entry.ReplaceKinds[i]);
            const auto byte = static_cast<unsigned char>(entry.ReplaceBytes[i]);
            if (kind == ElementKind::Literal)
                written[i] = static_cast<char>(byte);
            else if (kind == ElementKind::Variable)
                written[i] = byte < VariableCount ? variables[byte] : Representative;
        }
        if (auto fault = CheckRewrite(decoder, found, written))
            return "entry " + entry.Name + ": " + *fault;
    }
    return std::nullopt;
}

} // namespace dw::exe
