#include "scan/anchorscan.h"

#include <bit>
#include <cassert>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DW_ANCHOR_AVX2 1
#endif

namespace dw {

namespace {

// The second byte compared is the anchor's last within reach of one vector load past the first.
constexpr std::size_t MaxSecondOffset = 7;

} // namespace

std::size_t AnchorScan::Add(std::string bytes) {
    assert(!bytes.empty());
    const std::size_t index = anchors_.size();
    assert(index < MaxAnchors);
    Anchor anchor;
    anchor.second = std::min(bytes.size() - 1, MaxSecondOffset);
    anchor.bytes = std::move(bytes);
    longest_ = std::max(longest_, anchor.bytes.size());
    byFirstByte_[static_cast<std::uint8_t>(anchor.bytes[0])].push_back(
        static_cast<std::uint8_t>(index));
    anchors_.push_back(std::move(anchor));
    return index;
}

void AnchorScan::FindCandidates(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                std::vector<std::uint32_t>& out) const {
    if (anchors_.empty() || begin >= end) {
        return;
    }
#ifdef DW_ANCHOR_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    if (avx2) {
        FindCandidatesAvx2(data, begin, end, out);
        return;
    }
#endif
    FindCandidatesPlain(data, begin, end, out);
}

void AnchorScan::FindCandidatesPlain(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                     std::vector<std::uint32_t>& out) const {
    for (std::size_t position = begin; position < end; ++position) {
        for (const std::uint8_t index : byFirstByte_[data[position]]) {
            const Anchor& anchor = anchors_[index];
            if (data[position + anchor.second] ==
                static_cast<std::uint8_t>(anchor.bytes[anchor.second])) {
                out.push_back(static_cast<std::uint32_t>(position));
                break;
            }
        }
    }
}

#ifdef DW_ANCHOR_AVX2
__attribute__((target("avx2"))) void
AnchorScan::FindCandidatesAvx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::vector<std::uint32_t>& out) const {
    // On the stack: a vector of AVX values would need an allocation aligned for them.
    __m256i firsts[MaxAnchors];
    __m256i seconds[MaxAnchors];
    std::size_t offsets[MaxAnchors];
    const std::size_t count = anchors_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Anchor& anchor = anchors_[i];
        firsts[i] = _mm256_set1_epi8(static_cast<char>(anchor.bytes[0]));
        seconds[i] = _mm256_set1_epi8(static_cast<char>(anchor.bytes[anchor.second]));
        offsets[i] = anchor.second;
    }
    std::size_t position = begin;
    for (; position + 32 <= end; position += 32) {
        const std::uint8_t* const at = data + position;
        const __m256i lead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        __m256i any = _mm256_setzero_si256();
        for (std::size_t i = 0; i < count; ++i) {
            const __m256i later =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offsets[i]));
            any = _mm256_or_si256(any, _mm256_and_si256(_mm256_cmpeq_epi8(lead, firsts[i]),
                                                        _mm256_cmpeq_epi8(later, seconds[i])));
        }
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
        while (mask != 0) {
            out.push_back(static_cast<std::uint32_t>(position) +
                          static_cast<std::uint32_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
    FindCandidatesPlain(data, position, end, out);
}
#else
void AnchorScan::FindCandidatesAvx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                    std::vector<std::uint32_t>& out) const {
    FindCandidatesPlain(data, begin, end, out);
}
#endif

} // namespace dw
