/*
 * Keeps the failed tries after a gap so that TMMatch::Match can skip them. The constructor works
 * out, for each find position after a gap, whether the rest reads variables bound earlier; that
 * sends Known and Remember either to a bit table or to a hash table keyed with the values. One
 * object serves one pattern, one data buffer and one frame.
 */
#include "pattern/failedtries.h"

namespace dw {

namespace {

std::uint16_t VariableBit(const TMMatch& pattern, std::size_t i) {
    // The number is checked before the shift below: variables 0 to 10 fit in 16 bits, and a higher
    // one gives no bit.
    const auto number = static_cast<std::uint8_t>(pattern.FindBytes[i]);
    return pattern.FindKind(i) == ElementKind::Variable && number < VariableCount
               ? static_cast<std::uint16_t>(1U << number)
               : std::uint16_t{0};
}

} // namespace

TMMatch::FailedTries::FailedTries(const TMMatch& pattern, const MatchFrame& frame, int length)
    : frame_(frame), length_(length) {
    const std::size_t count = pattern.FindBytes.size();
    // One entry more than there are find positions, since a gap in last place has its rest at
    // index count.
    row_.assign(count + 1, -1);
    readsBound_.assign(count + 1, 0);
    // Variables read from each find position on, and bound before it.
    std::vector<std::uint16_t> readFrom(count + 1, 0);
    for (std::size_t i = count; i-- > 0;) {
        readFrom[i] = static_cast<std::uint16_t>(readFrom[i + 1] | VariableBit(pattern, i));
    }
    std::uint16_t boundBefore = 0;
    int rows = 0;
    for (std::size_t i = 0; i < count; ++i) {
        boundBefore = static_cast<std::uint16_t>(boundBefore | VariableBit(pattern, i));
        if (pattern.FindKind(i) != ElementKind::Gap) {
            continue;
        }
        // For %0, a gap and %0, the rest at index 2 reads bit 0 and boundBefore holds bit 0, so
        // the mask is 1 and row_ stays -1. With %1 after the gap the mask is 0 and the rest gets a
        // row.
        readsBound_[i + 1] = static_cast<std::uint16_t>(readFrom[i + 1] & boundBefore);
        if (readsBound_[i + 1] == 0) {
            row_[i + 1] = rows++;
        }
    }
    // Rounded up: 4097 positions need two pages. They start as null and are made by Remember.
    const std::size_t pages = (static_cast<std::size_t>(length) + PageBits - 1) / PageBits;
    rows_.resize(static_cast<std::size_t>(rows));
    for (auto& row : rows_) {
        row.resize(pages);
    }
}

std::size_t TMMatch::FailedTries::BindingHash::operator()(const Binding& key) const {
    std::size_t h =
        static_cast<std::size_t>(key.position) * 1000003U ^ static_cast<std::size_t>(key.element);
    for (const std::uint8_t value : key.values) {
        h = h * 131U + value;
    }
    return h;
}

TMMatch::FailedTries::Binding TMMatch::FailedTries::MakeBinding(int element, int position) const {
    // Variables the rest does not read stay 0, or equal tries would get different keys.
    Binding key{position, element, {}};
    const std::uint16_t reads = readsBound_[static_cast<std::size_t>(element)];
    for (std::size_t v = 0; v < VariableCount; ++v) {
        if ((reads & (1U << v)) != 0) {
            key.values[v] = frame_.Values[v];
        }
    }
    return key;
}

bool TMMatch::FailedTries::Known(int element, int position) const {
    // Past the data every rest fails at its first position, sooner than it can be looked up.
    if (position >= length_) {
        return false;
    }
    const int row = row_[static_cast<std::size_t>(element)];
    if (row < 0) {
        return bindings_.contains(MakeBinding(element, position));
    }
    const auto at = static_cast<std::size_t>(position);
    const auto& page = rows_[static_cast<std::size_t>(row)][at / PageBits];
    const std::size_t bit = at % PageBits;
    // Position 5000 lies in page 1 at bit 904, which is word 14, bit 8. A null page means that no
    // failure was noted there.
    return page != nullptr && ((*page)[bit / 64] >> (bit % 64) & 1U) != 0;
}

void TMMatch::FailedTries::Remember(int element, int position) {
    if (position >= length_) {
        return;
    }
    const int row = row_[static_cast<std::size_t>(element)];
    if (row < 0) {
        if (bindings_.size() >= MaxRememberedBindings) {
            // Forgetting cannot change the result: a lost entry only lets a try be made and fail
            // again.
            bindings_.clear();
        }
        bindings_.insert(MakeBinding(element, position));
        return;
    }
    const auto at = static_cast<std::size_t>(position);
    auto& page = rows_[static_cast<std::size_t>(row)][at / PageBits];
    if (page == nullptr) {
        page = std::make_unique<Page>();
    }
    const std::size_t bit = at % PageBits;
    (*page)[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

} // namespace dw
