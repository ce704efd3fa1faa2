/*
 * Runs a compiled pattern over bytes: FindLiteral looks for the find bytes as plain data,
 * FindMatch tries starts from left to right, and Match tests the elements at one start, calling
 * itself for what follows a gap. Variables bound on the way live in the caller's MatchFrame, which
 * ApplyReplacement reads afterwards, so it needs the frame as the successful match left it. An
 * Attempt carries the frame, the flag for new bindings and the optional table of failed tries down
 * the recursion.
 */
#include "pattern/failedtries.h"
#include "pattern/mmatch.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dw {

// Compares the first ElementCount find bytes whatever their kinds, and returns the lowest offset
// or -1.
int TMMatch::FindLiteral(const std::uint8_t* data, int length) const {
    // An anchor with fewer compiled bytes than counted elements (a stray "]") has nothing to look
    // for beyond its bytes and is never found.
    if (ElementCount <= 0 || static_cast<std::size_t>(ElementCount) > FindBytes.size() ||
        length < ElementCount) {
        return -1;
    }
    const auto* needle = reinterpret_cast<const std::uint8_t*>(FindBytes.data());
    const auto count = static_cast<std::size_t>(ElementCount);
    // With length 10 and count 4 the last start is 6. The check above keeps this subtraction from
    // wrapping below zero.
    const auto last = static_cast<std::size_t>(length) - count; // the last possible start
    for (std::size_t start = 0; start <= last;) {
        const void* hit = std::memchr(data + start, needle[0], last - start + 1);
        if (hit == nullptr) {
            return -1;
        }
        start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        // memchr has already matched the first byte; with count 1 nothing is left to compare and
        // the hit stands.
        if (std::memcmp(data + start + 1, needle + 1, count - 1) == 0) {
            return static_cast<int>(start);
        }
        ++start;
    }
    return -1;
}

int TMMatch::FindMatch(const std::uint8_t* data, int length, MatchFrame& frame) const {
    // Counted elements without any find position (only "]") leave nothing to test: no match.
    if (ElementCount <= 0 || FindBytes.empty() || length <= 0) {
        return -1;
    }
    const bool leadingLiteral = FindKind(0) == ElementKind::Literal;
    const auto lead = static_cast<std::uint8_t>(FindBytes[0]);
    const long gapCount =
        std::count(FindKinds.begin(), FindKinds.end(), static_cast<char>(ElementKind::Gap));
    std::optional<FailedTries> tries;
    // With a single gap a start costs at most 256 tries of the rest; from two gaps on the tries
    // multiply. The table lives for this call only, as its entries hold for this data, and is kept
    // from start to start.
    if (gapCount >= 2) {
        tries.emplace(*this, frame, length);
    }
    // The bytes a leading set run accepts; other starts fail at once, as for a leading literal.
    std::array<bool, 256> setStarts{};
    const bool leadingSet = FindKind(0) == ElementKind::SetMember;
    // Match takes adjacent set members as one element, so the whole run is gathered.
    for (std::size_t i = 0;
         leadingSet && i < FindKinds.size() && FindKind(i) == ElementKind::SetMember; ++i) {
        setStarts[static_cast<std::uint8_t>(FindBytes[i])] = true;
    }
    // True at first, so that old bindings in the caller's frame are cleared before the first
    // attempt; later only an attempt that bound a variable costs a clearing.
    bool changed = true;
    Attempt attempt{frame, changed, tries ? &*tries : nullptr};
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
            frame.Bound.fill(false);
            changed = false;
        }
        if (Match(data, length, 0, start, attempt)) {
            return start;
        }
    }
    return -1;
}

// Unlike FindMatch, keeps the bindings already in frame and works without a table of failed tries.
// It may set changed to true but never back to false.
bool TMMatch::MatchAt(const std::uint8_t* data, int length, int element, int position,
                      bool& changed, MatchFrame& frame) const {
    Attempt attempt{frame, changed, nullptr};
    return Match(data, length, element, position, attempt);
}

// Returns true once the elements are used up, even with data left over. After false, bindings made
// before the failure may remain, so whoever tries again must put Bound back first.
bool TMMatch::Match(const std::uint8_t* data, int length, int element, int position,
                    Attempt& attempt) const {
    MatchFrame& frame = attempt.Frame;
    FailedTries* const tries = attempt.Tries;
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
            // The first use binds and later ones must equal it: %0 %0 takes 41 41 but refuses 41
            // 42.
            if (!frame.Bound[expected]) {
                frame.Values[expected] = byte;
                frame.Bound[expected] = true;
                attempt.Changed = true;
            } else if (frame.Values[expected] != byte) {
                return false;
            }
            break;
        }
        case ElementKind::SetMember: {
            bool member = false;
            // Goes on after a hit, so that i lands on the run's last member. A run at find
            // positions 2 to 4 leaves i at 4, and the steps below move it to 5 while using one
            // data byte.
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
        // A gap needs a data byte at its place even for length 0, so a pattern ending in a gap
        // fails where the data ends just before it.
        if (j >= length) {
            return false;
        }
        const int largest = static_cast<std::uint8_t>(FindBytes[i]);
        const int next = static_cast<int>(i) + 1;
        // Shortest length first: a gap byte of 3 tries 0, 1, 2 and 3 bytes, and the first length
        // whose rest matches wins.
        for (int k = 0; k <= largest; ++k) {
            if (tries != nullptr && tries->Known(next, j + k)) {
                continue;
            }
            // Saving the flags is enough to undo a binding, since a value is compared only where
            // its flag is set.
            const auto noted = frame.Bound;
            if (Match(data, length, next, j + k, attempt)) {
                return true;
            }
            if (attempt.Changed) {
                frame.Bound = noted;
            }
            if (tries != nullptr) {
                // The key holds only variables bound before the gap, which the failed try could
                // compare but not overwrite, so a repeat builds the same key in Known.
                tries->Remember(next, j + k);
            }
        }
        return false;
    }
    return true;
}

void TMMatch::ApplyReplacement(std::uint8_t* data, int length, int position,
                               const MatchFrame& frame) const {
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
            // A number that names no variable leaves the data byte as it is, like the kinds under
            // default.
            if (value < VariableCount) {
                data[position + i] = frame.Values[value];
            }
            break;
        default:
            break;
        }
    }
}

} // namespace dw
