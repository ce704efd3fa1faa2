// The DOS MZ format: a header of paragraphs, then the load module, which the loader copies into
// memory up to the image end that the page count gives; anything after it (an overlay, debug
// data) is never loaded. The relocation table names the words of the load module to which the
// loader adds the program's load segment.

#include "exe/imagebytes.h"

#include <algorithm>

namespace dw {

namespace {

constexpr std::int64_t MinHeaderSize = 0x1C;
constexpr std::int64_t PageSize = 512;
constexpr std::int64_t ParagraphSize = 16;
constexpr std::int64_t RelocationEntrySize = 4;
constexpr std::int64_t RelocatedWordSize = 2;

} // namespace

std::optional<ExeImage::Layout> ReadMzLayout(ImageBytes& bytes) {
    const auto header = bytes.Bytes(0, MinHeaderSize);
    if (!header) {
        return std::nullopt;
    }
    const std::int64_t lastPageBytes = WordAt(*header, 0x02);
    const std::int64_t pages = WordAt(*header, 0x04);
    const std::int64_t relocations = WordAt(*header, 0x06);
    const std::int64_t headerSize = WordAt(*header, 0x08) * ParagraphSize;
    const std::int64_t tableOffset = WordAt(*header, 0x18);
    if (pages == 0 || lastPageBytes >= PageSize) {
        return std::nullopt;
    }
    const std::int64_t imageEnd =
        pages * PageSize - (lastPageBytes == 0 ? 0 : PageSize - lastPageBytes);
    if (headerSize < MinHeaderSize || headerSize > imageEnd || imageEnd > bytes.Size()) {
        return std::nullopt;
    }
    const auto table = bytes.Bytes(tableOffset, relocations * RelocationEntrySize);
    if (!table) {
        return std::nullopt;
    }
    ExeImage::Layout layout;
    layout.Format = ExeFormat::Mz;
    layout.Code16.push_back({headerSize, imageEnd});
    for (std::size_t i = 0; i < table->size(); i += RelocationEntrySize) {
        const std::int64_t offset = WordAt(*table, i);
        const std::int64_t segment = WordAt(*table, i + 2);
        const std::int64_t at = headerSize + segment * ParagraphSize + offset;
        // A word past the image end lies in memory the program gets, not in the file; of one
        // that straddles the end only its first byte is a file byte.
        if (at < imageEnd) {
            layout.Relocated.push_back({at, std::min(at + RelocatedWordSize, imageEnd)});
        }
    }
    return layout;
}

} // namespace dw
