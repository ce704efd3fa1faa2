#pragma once

// Bounded reads of an executable's headers and tables: nothing is read, and nothing allocated,
// past the end of the file, whatever its headers claim.

#include "exe/exeimage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dw {

class ImageBytes {
public:
    ImageBytes(File& file, std::int64_t size) : file_(file), size_(size) {}

    std::int64_t Size() const { return size_; }
    bool Holds(std::int64_t offset, std::int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
    }
    // count bytes from offset; nullopt when they do not all lie in the file or cannot be read.
    std::optional<std::vector<std::uint8_t>> Bytes(std::int64_t offset, std::int64_t count);
    std::optional<std::uint16_t> Word(std::int64_t offset);
    std::optional<std::uint32_t> Dword(std::int64_t offset);
    // The errno of the first read that failed (not one past the end), or 0.
    int ReadError() const { return readError_; }

private:
    File& file_;
    std::int64_t size_;
    int readError_ = 0;
};

inline std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The format readers. nullopt: the headers lie, the file is data.
std::optional<ExeImage::Layout> ReadMzLayout(ImageBytes& bytes);
std::optional<ExeImage::Layout> ReadNeLayout(ImageBytes& bytes, std::int64_t neOffset);

} // namespace dw
