#pragma once

// Finding every place where an anchor (a scheme record's bytes) stands in a large block, for all
// anchors in one pass: nibble tables test the first two bytes of 32 positions at a time against
// every anchor at once (a plain loop where the processor has no AVX2), then the few candidates
// that pass are checked byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dw {

class AnchorScan {
public:
    // Bytes beyond a block's end that Find may read (never use): the block's buffer must have them.
    static constexpr std::size_t ReadPastEnd = 64;
    // One per scheme record that has a bit in the match records' masks.
    static constexpr std::size_t MaxAnchors = 16;

    // Returns the anchor's index among those added.
    std::size_t Add(std::string bytes);
    std::size_t Count() const { return anchors_.size(); }
    std::size_t Length(std::size_t anchor) const { return anchors_[anchor].bytes.size(); }
    std::size_t LongestLength() const { return longest_; }

    // Calls hit(position, anchor) for every start position in [begin, end) of data, in rising
    // order of position, where an anchor stands whole below limit (end <= limit).
    template <class Hit>
    void Find(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t limit,
              Hit&& hit) const {
        candidates_.clear();
        FindCandidates(data, begin, end, candidates_);
        for (const std::uint32_t position : candidates_) {
            for (const std::uint8_t anchor : byFirstByte_[data[position]]) {
                const std::string& bytes = anchors_[anchor].bytes;
                if (position + bytes.size() <= limit &&
                    bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data + position),
                                  bytes.size()) == 0) {
                    hit(static_cast<std::size_t>(position), static_cast<std::size_t>(anchor));
                }
            }
        }
    }

private:
    struct Anchor {
        std::string bytes;
        std::size_t second = 0; // offset of the second byte compared, besides the first
    };

    // Positions in [begin, end) whose first and second compared bytes fit some anchor.
    void FindCandidates(const std::uint8_t* data, std::size_t begin, std::size_t end,
                        std::vector<std::uint32_t>& out) const;
    void FindCandidatesPlain(const std::uint8_t* data, std::size_t begin, std::size_t end,
                             std::vector<std::uint32_t>& out) const;
    void FindCandidatesAvx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                            std::vector<std::uint32_t>& out) const;

    std::vector<Anchor> anchors_;
    std::vector<std::uint8_t> byFirstByte_[256];
    std::size_t longest_ = 0;
    mutable std::vector<std::uint32_t> candidates_;
};

} // namespace dw
