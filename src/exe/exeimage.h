#pragma once

// What an executable file is, read from its bytes: where its 16-bit code lies and which bytes the
// loader rewrites when it loads the program. A Fix may only touch the former and never the latter.

#include <cstdint>
#include <string_view>
#include <vector>

namespace dw {

class File;

enum class ExeFormat {
    Com,      // DOS COM: a headerless 16-bit image, recognised by name and size
    Mz,       // DOS MZ: header, load module, relocation table
    Ne,       // 16-bit Windows and OS/2: code and data segments with relocation records
    LeLx,     // linear executables (VxDs, OS/2 2.x): 32-bit
    Pe32,     // Win32
    Pe32Plus, // Win64
    Elf32,
    Elf64,
    MachO32,
    MachO64,
    MachOFat, // several Mach-O images for several CPUs
    Data,     // anything else, also a header that lies: never fixed
};

// File offsets [Begin, End).
struct ByteRange {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
    bool Contains(std::int64_t offset, std::int64_t length) const {
        return offset >= Begin && length >= 0 && offset + length <= End;
    }
    bool Overlaps(std::int64_t offset, std::int64_t length) const {
        return offset < End && offset + length > Begin;
    }
    bool operator==(const ByteRange&) const = default;
};

// "MZ", "NE", "PE32+", … as a user reads it.
std::string_view FormatName(ExeFormat format);

class ExeImage {
public:
    // Reads what it needs from the open file; every read and every table is bounded by size.
    // The name decides only whether a headerless file counts as a COM program.
    static ExeImage Read(File& file, std::int64_t size, std::string_view name);

    ExeFormat Format() const { return format_; }
    // The errno of a read that failed while the file was classified (it is then taken for data),
    // or 0.
    int ReadError() const { return readError_; }
    // True when every byte of the range lies in one stretch of 16-bit code.
    bool IsCode16(std::int64_t offset, std::int64_t length) const;
    // True when any byte of the range lies in a data segment of the image.
    bool InDataSegment(std::int64_t offset, std::int64_t length) const;
    // The bytes the loader rewrites, sorted; those that meet the range.
    std::vector<ByteRange> RelocatedIn(std::int64_t offset, std::int64_t length) const;
    bool IsRelocated(std::int64_t offset, std::int64_t length) const {
        return !RelocatedIn(offset, length).empty();
    }

    const std::vector<ByteRange>& Code16() const { return code16_; }
    const std::vector<ByteRange>& Relocated() const { return relocated_; }

    // The parts the format readers fill in.
    struct Layout {
        ExeFormat Format = ExeFormat::Data;
        std::vector<ByteRange> Code16;
        std::vector<ByteRange> DataSegments;
        std::vector<ByteRange> Relocated;
    };
    explicit ExeImage(Layout layout);

private:
    ExeFormat format_ = ExeFormat::Data;
    std::vector<ByteRange> code16_;
    std::vector<ByteRange> dataSegments_;
    std::vector<ByteRange> relocated_; // sorted by Begin, merged
    int readError_ = 0;
};

} // namespace dw
