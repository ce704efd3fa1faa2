#include "pattern/mmatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace dw {

// Gaps nest through the recursion, so a pattern with several gaps can try the same rest of the
// pattern at the same data position many times over, within one start and from the next starts.
// Whether that rest matches depends only on the data, where it starts and the variables it still
// reads, so once a search has made many tries, a failed try is remembered for the rest of the
// search and not repeated. Ordinary patterns never get that far and pay nothing for it. The
// memory is bounded: when it is full it starts afresh.
class TMMatch::FailedTries {
public:
    explicit FailedTries(const TMMatch& pattern) : pattern_(pattern) {}

    // Counts a try; true once trying has gone on long enough to be worth remembering.
    bool Remembering() {
        if (plainTries_ < PlainTryLimit) {
            ++plainTries_;
            return false;
        }
        if (suffixVariables_.empty()) {
            NoteSuffixVariables();
        }
        return true;
    }

    struct Key {
        int element = 0;
        int position = 0;
        std::uint16_t bound = 0;
        std::array<std::uint8_t, VariableCount> values{};
        bool operator==(const Key&) const = default;
    };

    Key MakeKey(int element, int position) const {
        Key key{element, position, 0, {}};
        const std::uint16_t read = suffixVariables_[static_cast<std::size_t>(element)];
        for (std::size_t v = 0; v < VariableCount; ++v) {
            if ((read & (1U << v)) != 0 && pattern_.VarBound[v]) {
                key.bound = static_cast<std::uint16_t>(key.bound | (1U << v));
                key.values[v] = pattern_.VarValues[v];
            }
        }
        return key;
    }

    bool Known(const Key& key) const { return failed_.contains(key); }
    void Remember(const Key& key) {
        if (failed_.size() >= MaxRemembered) {
            failed_.clear();
        }
        failed_.insert(key);
    }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t h =
                std::hash<int>()(key.element) * 1000003U ^ std::hash<int>()(key.position);
            h = h * 31U + key.bound;
            for (const std::uint8_t value : key.values) {
                h = h * 131U + value;
            }
            return h;
        }
    };

    // The variables that find positions from each one on read.
    void NoteSuffixVariables() {
        const std::size_t count = pattern_.FindKinds.size();
        suffixVariables_.assign(count + 1, 0);
        for (std::size_t i = count; i-- > 0;) {
            suffixVariables_[i] = suffixVariables_[i + 1];
            const auto number = static_cast<unsigned char>(pattern_.FindBytes[i]);
            if (pattern_.FindKind(i) == ElementKind::Variable && number < VariableCount) {
                suffixVariables_[i] =
                    static_cast<std::uint16_t>(suffixVariables_[i] | (1U << number));
            }
        }
    }

    static constexpr std::size_t PlainTryLimit = 1 << 16;
    static constexpr std::size_t MaxRemembered = 1 << 18;
    const TMMatch& pattern_;
    std::size_t plainTries_ = 0;
    std::vector<std::uint16_t> suffixVariables_;
    std::unordered_set<Key, KeyHash> failed_;
};

int TMMatch::FindLiteral(const std::uint8_t* data, int length) const {
    // An anchor with fewer compiled bytes than counted elements (a stray "]") has nothing to look
    // for beyond its bytes and is never found.
    if (ElementCount <= 0 || static_cast<std::size_t>(ElementCount) > FindBytes.size() ||
        length < ElementCount) {
        return -1;
    }
    const auto* needle = reinterpret_cast<const std::uint8_t*>(FindBytes.data());
    const auto count = static_cast<std::size_t>(ElementCount);
    const auto last = static_cast<std::size_t>(length) - count; // the last possible start
    for (std::size_t start = 0; start <= last;) {
        const void* hit = std::memchr(data + start, needle[0], last - start + 1);
        if (hit == nullptr) {
            return -1;
        }
        start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (std::memcmp(data + start + 1, needle + 1, count - 1) == 0) {
            return static_cast<int>(start);
        }
        ++start;
    }
    return -1;
}

int TMMatch::FindMatch(const std::uint8_t* data, int length) {
    // Counted elements without any find position (only "]") leave nothing to test: no match.
    if (ElementCount <= 0 || FindBytes.empty() || length <= 0) {
        return -1;
    }
    const bool leadingLiteral = FindKind(0) == ElementKind::Literal;
    const auto lead = static_cast<std::uint8_t>(FindBytes[0]);
    const long gapCount =
        std::count(FindKinds.begin(), FindKinds.end(), static_cast<char>(ElementKind::Gap));
    std::optional<FailedTries> tries;
    if (gapCount >= 2) {
        tries.emplace(*this);
    }
    // The bytes a leading set run accepts; other starts fail at once, as for a leading literal.
    std::array<bool, 256> setStarts{};
    const bool leadingSet = FindKind(0) == ElementKind::SetMember;
    for (std::size_t i = 0;
         leadingSet && i < FindKinds.size() && FindKind(i) == ElementKind::SetMember; ++i) {
        setStarts[static_cast<std::uint8_t>(FindBytes[i])] = true;
    }
    bool changed = true;
    for (int start = 0; start < length; ++start) {
        // An attempt at a byte other than a leading literal fails at once and binds nothing.
        if (leadingLiteral) {
            const void* next =
                std::memchr(data + start, lead, static_cast<std::size_t>(length - start));
            if (next == nullptr) {
                return -1;
            }
            start = static_cast<int>(static_cast<const std::uint8_t*>(next) - data);
        } else if (leadingSet && !setStarts[data[start]]) {
            continue;
        }
        if (changed) {
            VarBound.fill(false);
            changed = false;
        }
        if (Match(data, length, 0, start, changed, tries ? &*tries : nullptr)) {
            return start;
        }
    }
    return -1;
}

bool TMMatch::MatchAt(const std::uint8_t* data, int length, int element, int position,
                      bool& changed) {
    return Match(data, length, element, position, changed, nullptr);
}

bool TMMatch::Match(const std::uint8_t* data, int length, int element, int position, bool& changed,
                    FailedTries* tries) {
    if (element < 0 || position < 0) {
        return false;
    }
    auto i = static_cast<std::size_t>(element);
    int j = position;
    const std::size_t count = FindBytes.size();
    while (i < count && FindKind(i) != ElementKind::Gap) {
        if (j >= length) {
            return false;
        }
        const std::uint8_t byte = data[j];
        const auto expected = static_cast<std::uint8_t>(FindBytes[i]);
        switch (FindKind(i)) {
        case ElementKind::Literal:
            if (byte != expected) {
                return false;
            }
            break;
        case ElementKind::AnyByte:
            break;
        case ElementKind::Variable: {
            // Only the eleven variables exist; a higher number never matches.
            if (expected >= VariableCount) {
                return false;
            }
            if (!VarBound[expected]) {
                VarValues[expected] = byte;
                VarBound[expected] = true;
                changed = true;
            } else if (VarValues[expected] != byte) {
                return false;
            }
            break;
        }
        case ElementKind::SetMember: {
            bool member = false;
            for (;; ++i) {
                member = member || static_cast<std::uint8_t>(FindBytes[i]) == byte;
                if (i + 1 == count || FindKind(i + 1) != ElementKind::SetMember) {
                    break;
                }
            }
            if (!member) {
                return false;
            }
            break;
        }
        default:
            return false;
        }
        ++i;
        ++j;
    }
    if (i < count) {
        if (j >= length) {
            return false;
        }
        const int largest = static_cast<std::uint8_t>(FindBytes[i]);
        const int next = static_cast<int>(i) + 1;
        for (int k = 0; k <= largest; ++k) {
            const auto noted = VarBound;
            std::optional<FailedTries::Key> key;
            if (tries != nullptr && tries->Remembering()) {
                key = tries->MakeKey(next, j + k);
                if (tries->Known(*key)) {
                    continue;
                }
            }
            if (Match(data, length, next, j + k, changed, tries)) {
                return true;
            }
            if (changed) {
                VarBound = noted;
            }
            if (key) {
                tries->Remember(*key);
            }
        }
        return false;
    }
    return true;
}

void TMMatch::ApplyReplacement(std::uint8_t* data, int length, int position) const {
    if (position < 0 || position >= length) {
        return;
    }
    // Only the bytes of the instance that lie inside the data are rewritten.
    const int actions = std::min({ElementCount, static_cast<int>(ReplaceKinds.size()),
                                  static_cast<int>(ReplaceBytes.size()), length - position});
    for (int i = 0; i < actions; ++i) {
        const auto value = static_cast<std::uint8_t>(ReplaceBytes[static_cast<std::size_t>(i)]);
        switch (ReplaceKind(static_cast<std::size_t>(i))) {
        case ElementKind::Literal:
            data[position + i] = value;
            break;
        case ElementKind::Variable:
            if (value < VariableCount) {
                data[position + i] = VarValues[value];
            }
            break;
        default:
            break;
        }
    }
}

} // namespace dw
