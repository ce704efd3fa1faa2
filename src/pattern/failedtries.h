#pragma once

// What one FindMatch remembers of the tries that failed after a gap.
//
// Gaps nest through the recursion: with a gap the rest of the pattern is tried once for every
// gap length, and with a second gap inside that rest, each of those tries tries its own rest once
// for every length again, so g gaps of up to N bytes cost up to (N + 1)^g tries at every start.
// Most of those tries repeat one another. The rest of the pattern from the find position after a
// gap, tried at one data position, matches or not depending only on the data and on the values of
// the variables that it reads and that were bound before it. Which variables are bound there is
// fixed: exactly those of the find positions before it, since every try that fails puts the bound
// flags back. So once such a try has failed it fails again whenever it is repeated with the same
// values, and need not be made; skipping it changes neither the instance found nor the values its
// variables bind, because a try that matches is never skipped and ends the search.
//
// Example: "00 *FF 00 *FF 01" over zeros tries the last "00 01" at each position 256 times from
// every start; remembered, each position is tried once for the whole search.
//
// A rest that reads no variable bound before it is remembered in a bit table, one bit per gap and
// data position, filled in pages as the search reaches them. A rest that does is remembered with
// those values, in a hash table of bounded size.

#include "pattern/mmatch.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace dw {

class TMMatch::FailedTries {
public:
    FailedTries(const TMMatch& pattern, const MatchFrame& frame, int length);

    // Whether the rest of the pattern from find position element, which follows a gap, has
    // failed before at position with the variables it reads bound as they are now.
    bool Known(int element, int position) const;
    void Remember(int element, int position);

private:
    static constexpr std::size_t PageBits = 4096;
    using Page = std::array<std::uint64_t, PageBits / 64>;

    struct Binding {
        int position = 0;
        int element = 0;
        std::array<std::uint8_t, VariableCount> values{};
        bool operator==(const Binding&) const = default;
    };
    struct BindingHash {
        std::size_t operator()(const Binding& key) const;
    };

    Binding MakeBinding(int element, int position) const;

    const MatchFrame& frame_; // the attempt whose bindings a failed try is kept with
    int length_ = 0;
    std::vector<int> row_;                  // per find position: its bit table row, or -1
    std::vector<std::uint16_t> readsBound_; // per find position: bound variables its rest reads
    std::vector<std::vector<std::unique_ptr<Page>>> rows_;
    std::unordered_set<Binding, BindingHash> bindings_;
};

} // namespace dw
