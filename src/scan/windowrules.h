#pragma once

// The rules of the search window, shared by the plain window loop (the reference) and the fast
// path: the sizes, how far the window keeps bytes back, and which instance a window yields.

#include "pattern/mmatch.h"
#include "pattern/patternset.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dw {

inline constexpr int ReadSize = 1024;               // one piece of the window
inline constexpr int MinRefillThreshold = 256;      // a piece is read while fewer bytes remain
inline constexpr int MinOverlap = 255;              // the window keeps at least this much room
inline constexpr int ContextBefore = 32;            // bytes shown before an instance
inline constexpr int FoundContextLength = 80;       // bytes the found context shows at least
inline constexpr std::size_t SchemeGroupCount = 16; // one bit of SchemeMask per scheme record

// How far a match may reach back from its anchor and how much of the window must stay for an
// instance that crosses its end. Gaps make a match longer than its elements.
inline int WindowSpan(std::int32_t maxMatchSpan, std::int32_t maxMatchLength) {
    return std::max(maxMatchSpan, maxMatchLength);
}

inline int RefillThreshold(int span) {
    return std::max(MinRefillThreshold, span + 1);
}

inline int WindowCapacity(int span) {
    return std::max(MinOverlap, span) + ReadSize;
}

// The advance over a window without an instance: it keeps the last span - 1 bytes, where an
// instance crossing the window end may begin.
inline int AdvanceOverNothing(int n, int span) {
    const int advance = n - span + 1;
    return advance <= 0 || advance > n ? n : advance;
}

// The advance past an instance: within the valid bytes, and always forward.
inline int AdvancePast(int p, const TMMatch& match, int n) {
    return std::max(std::min(p + match.ElementCount, n), 1);
}

struct Instance {
    int Position = -1; // window index
    const TMMatch* Match = nullptr;
    int MatchIndex = -1; // in MatchList
    MatchFrame Frame;    // the bindings of the match taken, for its replacement
};

// The instance that begins first in the window. At equal starts the earlier scheme record, then
// the earlier match record (longest first) wins. Taking the first group's find instead would step
// over an earlier instance of a later group, and that instance would never be reported or fixed.
// firstHit(j, scheme) is where scheme record j first stands in the window, -1 where it does not:
// FindLiteral for the plain loop, the anchor positions found ahead for the fast path.
template <class FirstHit>
Instance FindNextInstance(const PatternList& schemes, const PatternList& matches,
                          std::uint8_t* window, int n, int span, FirstHit&& firstHit) {
    Instance best;
    MatchFrame attempt; // every FindMatch starts by freeing its bindings
    for (std::size_t j = 0; j < schemes.size() && j < SchemeGroupCount; ++j) {
        const TMMatch& scheme = *schemes[j];
        const int r = firstHit(j, scheme);
        if (r < 0) {
            continue;
        }
        const auto bit = static_cast<std::uint16_t>(1u << j);
        // No instance of this group begins before start, so it cannot beat one found there.
        const int start = std::max(r - span - scheme.ElementCount, 0);
        if (best.Match != nullptr && best.Position <= start) {
            continue;
        }
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const TMMatch& match = *matches[i];
            if ((match.SchemeMask & bit) == 0) {
                continue;
            }
            const int k = match.FindMatch(window + start, n - start, attempt);
            if (k >= 0 && (best.Match == nullptr || start + k < best.Position)) {
                best = {start + k, &match, static_cast<int>(i), attempt};
            }
        }
    }
    return best;
}

} // namespace dw
