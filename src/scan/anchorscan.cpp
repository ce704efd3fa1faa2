#include "scan/anchorscan.h"

#include <bit>
#include <cassert>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DW_ANCHOR_AVX2 1
#endif

namespace dw {

namespace {

// The plain loop compares, besides the first byte, the anchor's last within a few bytes of it.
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
// Each anchor belongs to one of eight buckets, one bit each. For the first two bytes of every
// position, four table look-ups by nibble give the buckets whose anchors could begin there; one
// vector of 32 positions costs the same few instructions however many anchors there are. The
// nibble tables accept more pairs than the anchors hold, so every candidate is checked whole.
__attribute__((target("avx2"))) void
AnchorScan::FindCandidatesAvx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::vector<std::uint32_t>& out) const {
    alignas(32) std::uint8_t tables[4][32] = {}; // low and high nibble of byte 0, then of byte 1
    for (std::size_t i = 0; i < anchors_.size(); ++i) {
        const std::string& bytes = anchors_[i].bytes;
        const auto bucket = static_cast<std::uint8_t>(1u << (i % 8));
        for (std::size_t k = 0; k < 2; ++k) {
            for (std::size_t nibble = 0; nibble < 16; ++nibble) {
                // An anchor of one byte takes any byte after it.
                const auto byte = static_cast<std::uint8_t>(k < bytes.size() ? bytes[k] : 0);
                const bool any = k >= bytes.size();
                if (any || (byte & 15) == nibble) {
                    tables[2 * k][nibble] |= bucket;
                    tables[2 * k][nibble + 16] |= bucket;
                }
                if (any || (byte >> 4) == nibble) {
                    tables[2 * k + 1][nibble] |= bucket;
                    tables[2 * k + 1][nibble + 16] |= bucket;
                }
            }
        }
    }
    const __m256i low0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[0]));
    const __m256i high0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[1]));
    const __m256i low1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[2]));
    const __m256i high1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[3]));
    const __m256i nibbles = _mm256_set1_epi8(15);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t position = begin;
    for (; position + 32 <= end; position += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + position));
        const __m256i second =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + position + 1));
        const __m256i buckets0 = _mm256_and_si256(
            _mm256_shuffle_epi8(low0, _mm256_and_si256(first, nibbles)),
            _mm256_shuffle_epi8(high0, _mm256_and_si256(_mm256_srli_epi16(first, 4), nibbles)));
        const __m256i buckets1 = _mm256_and_si256(
            _mm256_shuffle_epi8(low1, _mm256_and_si256(second, nibbles)),
            _mm256_shuffle_epi8(high1, _mm256_and_si256(_mm256_srli_epi16(second, 4), nibbles)));
        const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(buckets0, buckets1), zero);
        auto mask = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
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
