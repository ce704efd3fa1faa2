// The NE format of 16-bit Windows and OS/2. The segment table gives each segment's place in the
// file (a sector number shifted by the alignment shift count), its length (0 for 64 KiB) and its
// flags (bit 0: data; bit 8: relocation records follow the segment's data). The records are a
// count word and 8 bytes each: source type, flags, offset in the segment, target. A record that is
// not additive begins a chain: the word at each location holds the offset of the next one, up to
// FFFFh. The loader writes 1 to 6 bytes at every location; all of them count as relocated.
// Every step is bounded by the segment, so a cycle or a lying chain ends.

#include "exe/imagebytes.h"

#include <algorithm>

namespace dw {

namespace {

constexpr std::int64_t NeHeaderSize = 0x40;
constexpr std::int64_t SegmentEntrySize = 8;
constexpr std::int64_t RecordSize = 8;
constexpr std::int64_t FullSegment = 0x10000;
constexpr int DefaultShift = 9; // a shift count of 0 means 512-byte sectors
constexpr int MaxShift = 15;
constexpr std::uint16_t DataSegmentFlag = 0x0001;
constexpr std::uint16_t RelocationsFlag = 0x0100;
constexpr std::uint8_t AdditiveFlag = 0x04;
constexpr std::uint8_t TargetTypeMask = 0x03;
constexpr std::uint8_t OsFixup = 0x03; // patches an instruction in place: no chain
constexpr std::uint16_t ChainEnd = 0xFFFF;

// Bytes the loader writes at one location, by the source type.
std::int64_t LocationSize(std::uint8_t sourceType) {
    switch (sourceType & 0x0F) {
    case 0: // low byte
        return 1;
    case 2: // segment or selector
    case 5: // offset
        return 2;
    case 3:  // far pointer
    case 13: // 32-bit offset
        return 4;
    default: // a 48-bit pointer, or a type this reader does not know: the most any type writes
        return 6;
    }
}

struct Segment {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint16_t Flags = 0;
};

// Marks the locations the records after the segment's data name. False when the records lie
// outside the file.
bool ReadRelocations(ImageBytes& bytes, const Segment& segment, std::vector<ByteRange>& relocated) {
    const std::int64_t tableAt = segment.Offset + segment.Length;
    const auto count = bytes.Word(tableAt);
    if (!count) {
        return false;
    }
    const auto records = bytes.Bytes(tableAt + 2, *count * RecordSize);
    const auto data = bytes.Bytes(segment.Offset, segment.Length);
    if (!records || !data) {
        return false;
    }
    const auto mark = [&](std::int64_t offset, std::int64_t size) {
        const std::int64_t end = std::min(offset + size, segment.Length);
        relocated.push_back({segment.Offset + offset, segment.Offset + end});
    };
    std::vector<bool> visited(static_cast<std::size_t>(segment.Length));
    for (std::size_t r = 0; r < records->size(); r += RecordSize) {
        const std::uint8_t sourceType = (*records)[r];
        const std::uint8_t flags = (*records)[r + 1];
        const std::int64_t size = LocationSize(sourceType);
        std::int64_t offset = WordAt(*records, r + 2);
        const bool chained = (flags & AdditiveFlag) == 0 && (flags & TargetTypeMask) != OsFixup;
        if (!chained) {
            if (offset < segment.Length) {
                mark(offset, size);
            }
            continue;
        }
        // Each location is visited once over the whole table: chains of two records never
        // share a location, and a cycle stops at the first location seen again.
        while (offset != ChainEnd && offset < segment.Length &&
               !visited[static_cast<std::size_t>(offset)]) {
            visited[static_cast<std::size_t>(offset)] = true;
            mark(offset, size);
            if (offset + 2 > segment.Length) {
                break;
            }
            offset = WordAt(*data, static_cast<std::size_t>(offset));
        }
    }
    return true;
}

} // namespace

std::optional<ExeImage::Layout> ReadNeLayout(ImageBytes& bytes, std::int64_t neOffset) {
    const auto header = bytes.Bytes(neOffset, NeHeaderSize);
    if (!header) {
        return std::nullopt;
    }
    const std::int64_t segmentCount = WordAt(*header, 0x1C);
    const std::int64_t tableOffset = neOffset + WordAt(*header, 0x22);
    int shift = WordAt(*header, 0x32);
    if (shift == 0) {
        shift = DefaultShift;
    }
    if (shift > MaxShift) {
        return std::nullopt;
    }
    const auto table = bytes.Bytes(tableOffset, segmentCount * SegmentEntrySize);
    if (!table) {
        return std::nullopt;
    }
    ExeImage::Layout layout;
    layout.Format = ExeFormat::Ne;
    for (std::size_t i = 0; i < table->size(); i += SegmentEntrySize) {
        const std::int64_t sector = WordAt(*table, i);
        if (sector == 0) {
            continue; // no data in the file: the loader gives it zeroed memory
        }
        const std::int64_t length = WordAt(*table, i + 2);
        const Segment segment{sector << shift, length == 0 ? FullSegment : length,
                              WordAt(*table, i + 4)};
        // A segment inside the headers or past the end is a lie.
        if (segment.Offset < neOffset + NeHeaderSize ||
            !bytes.Holds(segment.Offset, segment.Length)) {
            return std::nullopt;
        }
        const ByteRange range{segment.Offset, segment.Offset + segment.Length};
        if ((segment.Flags & DataSegmentFlag) != 0) {
            layout.DataSegments.push_back(range);
        } else {
            layout.Code16.push_back(range);
        }
        if ((segment.Flags & RelocationsFlag) != 0 &&
            !ReadRelocations(bytes, segment, layout.Relocated)) {
            return std::nullopt;
        }
    }
    return layout;
}

} // namespace dw
