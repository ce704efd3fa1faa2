/*
 * Works out an executable's format from its leading bytes and then answers questions about ranges
 * of file offsets. Read wraps the file in ImageBytes and hands it to Classify, which tries
 * signatures first and the name last, and leaves the MZ and NE tables to their own readers. The
 * resulting Layout becomes an ExeImage, whose constructor puts the relocated ranges in the order
 * that RelocatedIn searches by. After that the queries use the stored ranges alone and do not read
 * the file again.
 */
#include "exe/exeimage.h"

#include "exe/imagebytes.h"
#include "platform/asciicase.h"
#include "platform/files.h"

#include <algorithm>

namespace dw {

namespace {

// DOS loads a COM image into one 64 KiB segment after the 256-byte PSP.
constexpr std::int64_t MaxComSize = 0x10000 - 0x100;
// The pointer is four bytes long, so NewHeaderPointer + 4 is 40h, the first offset behind it. That
// is the lower limit for a relocation table that leaves it room and for the new header itself.
constexpr std::int64_t NewHeaderPointer = 0x3C;
constexpr std::int64_t RelocationTablePointer = 0x18;
// A fat Mach-O names a handful of images; a Java class file, which shares its magic, has its
// major version (45 and above) where the count would be.
constexpr std::uint32_t MaxFatImages = 20;

ExeImage::Layout Only(ExeFormat format) {
    ExeImage::Layout layout;
    layout.Format = format;
    return layout;
}

// The size test leaves out a file named just ".com", which has no stem.
bool EndsWithCom(std::string_view name) {
    return name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == ".COM";
}

// The caller makes sure that b holds four bytes from at.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The format named by the new-header pointer of an MZ file; nullopt: a plain DOS program.
std::optional<ExeImage::Layout> ReadNewHeader(ImageBytes& bytes) {
    const auto pointer = bytes.Dword(NewHeaderPointer);
    if (!pointer || *pointer == 0) {
        return std::nullopt;
    }
    // A relocation table at 40h or later leaves room for the pointer: the file claims a new
    // header, and one that is not there makes it a liar. Before that, the pointer's bytes belong
    // to an old DOS program's relocation table or code.
    const bool claimed = bytes.Word(RelocationTablePointer).value_or(0) >= NewHeaderPointer + 4;
    // A pointer below 40h would put the new header inside the old one, so it counts as no
    // signature, like a pointer past the end of the file.
    const auto signature =
        *pointer >= NewHeaderPointer + 4 ? bytes.Bytes(*pointer, 4) : std::nullopt;
    if (!signature) {
        return claimed ? std::optional(Only(ExeFormat::Data)) : std::nullopt;
    }
    const auto& s = *signature;
    if (s[0] == 'N' && s[1] == 'E') {
        // Once NE is recognised, tables that do not hold make the file data; it does not fall back
        // to a plain DOS program.
        return ReadNeLayout(bytes, *pointer).value_or(Only(ExeFormat::Data));
    }
    if (s[0] == 'L' && (s[1] == 'E' || s[1] == 'X')) {
        return Only(ExeFormat::LeLx);
    }
    if (s == std::vector<std::uint8_t>{'P', 'E', 0, 0}) {
        // The signature takes 4 bytes and the COFF header 20, hence 24. A word that cannot be read
        // equals neither magic and gives Data.
        const auto magic = bytes.Word(*pointer + 24); // the optional header's first word
        if (magic == 0x10B) {
            return Only(ExeFormat::Pe32);
        }
        return Only(magic == 0x20B ? ExeFormat::Pe32Plus : ExeFormat::Data);
    }
    return claimed ? std::optional(Only(ExeFormat::Data)) : std::nullopt;
}

ExeImage::Layout Classify(ImageBytes& bytes, std::string_view name) {
    // Asking for at most the file's size lets a COM program of three bytes still reach the name
    // test; each signature test below therefore checks the length itself.
    const auto head = bytes.Bytes(0, std::min<std::int64_t>(bytes.Size(), 8));
    if (!head || head->empty()) {
        return Only(ExeFormat::Data);
    }
    const auto& h = *head;
    if (h.size() >= 2 && ((h[0] == 'M' && h[1] == 'Z') || (h[0] == 'Z' && h[1] == 'M'))) {
        // The new header goes first, because an NE or PE file also starts with a valid MZ header.
        // A layout here is final, even Data; nullopt passes the file on to the MZ reader.
        if (auto layout = ReadNewHeader(bytes)) {
            return *layout;
        }
        return ReadMzLayout(bytes).value_or(Only(ExeFormat::Data));
    }
    if (h.size() >= 5 && h[0] == 0x7F && h[1] == 'E' && h[2] == 'L' && h[3] == 'F') {
        return Only(h[4] == 1 ? ExeFormat::Elf32 : h[4] == 2 ? ExeFormat::Elf64 : ExeFormat::Data);
    }
    if (h.size() >= 8) {
        // Read big-endian, a little-endian image shows its magic reversed: the bytes CF FA ED FE
        // give 0xCFFAEDFE, so both orders are listed.
        switch (BigEndian(h, 0)) {
        case 0xFEEDFACE:
        case 0xCEFAEDFE:
            return Only(ExeFormat::MachO32);
        case 0xFEEDFACF:
        case 0xCFFAEDFE:
            return Only(ExeFormat::MachO64);
        case 0xCAFEBABE:
        case 0xCAFEBABF: {
            // A class file with minor version 0 and major version 52 gives 0x00000034, which is 52
            // and above the limit.
            const std::uint32_t images = BigEndian(h, 4);
            if (images > 0 && images <= MaxFatImages) {
                return Only(ExeFormat::MachOFat);
            }
            return Only(ExeFormat::Data);
        }
        default:
            break;
        }
    }
    // Nothing marks a COM program but its name; a large one cannot be loaded.
    if (EndsWithCom(name) && bytes.Size() <= MaxComSize) {
        // With no header to skip, the whole file is one stretch of code from offset 0.
        ExeImage::Layout layout = Only(ExeFormat::Com);
        layout.Code16.push_back({0, bytes.Size()});
        return layout;
    }
    return Only(ExeFormat::Data);
}

// Ranges that overlap or just touch become one: [10,12), [12,14) and [13,20) give [10,20).
// Afterwards the ends ascend along with the beginnings, which a binary search by End needs.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.Begin < b.Begin; });
    std::vector<ByteRange> merged;
    for (const ByteRange& range : ranges) {
        if (!merged.empty() && range.Begin <= merged.back().End) {
            merged.back().End = std::max(merged.back().End, range.End);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ImageBytes::Bytes(std::int64_t offset,
                                                           std::int64_t count) {
    // Checked before the buffer is allocated, so a false count in a header costs no memory. It
    // leaves readError_ alone, since lying outside the file is not a failed read.
    if (!Holds(offset, count)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::int64_t done = 0;
    if (!file_.Seek(offset)) {
        readError_ = readError_ != 0 ? readError_ : file_.LastError();
        return std::nullopt;
    }
    // A read may deliver less than asked, so the rest is fetched in turn. Zero means the file
    // ended sooner than its given size: the result is nullopt, with no error noted.
    while (done < count) {
        const std::int64_t got = file_.Read(bytes.data() + done, count - done);
        if (got <= 0) {
            if (got < 0 && readError_ == 0) {
                readError_ = file_.LastError();
            }
            return std::nullopt;
        }
        done += got;
    }
    return bytes;
}

std::optional<std::uint16_t> ImageBytes::Word(std::int64_t offset) {
    const auto bytes = Bytes(offset, 2);
    return bytes ? std::optional<std::uint16_t>(WordAt(*bytes, 0)) : std::nullopt;
}

// Low word first: the bytes 34 12 78 56 give 0x1234 and 0x5678, together 0x56781234.
std::optional<std::uint32_t> ImageBytes::Dword(std::int64_t offset) {
    const auto bytes = Bytes(offset, 4);
    if (!bytes) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(WordAt(*bytes, 0)) |
           static_cast<std::uint32_t>(WordAt(*bytes, 2)) << 16;
}

// The code and data ranges stay as the format reader delivered them; sorting and merging apply to
// the relocated ones.
ExeImage::ExeImage(Layout layout)
    : format_(layout.Format), code16_(std::move(layout.Code16)),
      dataSegments_(std::move(layout.DataSegments)),
      relocated_(Merged(std::move(layout.Relocated))) {}

std::string_view FormatName(ExeFormat format) {
    switch (format) {
    case ExeFormat::Com:
        return "COM";
    case ExeFormat::Mz:
        return "MZ";
    case ExeFormat::Ne:
        return "NE";
    case ExeFormat::LeLx:
        return "LE/LX";
    case ExeFormat::Pe32:
        return "PE32";
    case ExeFormat::Pe32Plus:
        return "PE32+";
    case ExeFormat::Elf32:
        return "ELF32";
    case ExeFormat::Elf64:
        return "ELF64";
    case ExeFormat::MachO32:
        return "Mach-O 32";
    case ExeFormat::MachO64:
        return "Mach-O 64";
    case ExeFormat::MachOFat:
        return "Mach-O fat";
    case ExeFormat::Data:
        return "data";
    }
    // Reached when format holds a value outside the enumeration.
    return "data";
}

ExeImage ExeImage::Read(File& file, std::int64_t size, std::string_view name) {
    ImageBytes bytes(file, size);
    ExeImage image(Classify(bytes, name));
    // Taken after Classify has done its reading; before that it would be 0.
    image.readError_ = bytes.ReadError();
    return image;
}

// Neighbouring code ranges are not joined: with [0,100) and [100,200), four bytes from 98 lie in
// neither and give false.
bool ExeImage::IsCode16(std::int64_t offset, std::int64_t length) const {
    return std::any_of(code16_.begin(), code16_.end(),
                       [&](const ByteRange& r) { return r.Contains(offset, length); });
}

bool ExeImage::InDataSegment(std::int64_t offset, std::int64_t length) const {
    return std::any_of(dataSegments_.begin(), dataSegments_.end(),
                       [&](const ByteRange& r) { return r.Overlaps(offset, length); });
}

// Ranges come back whole, not cut to the query. With [10,12) and [20,22), nine bytes from 12 skip
// the first, which ends at 12, and meet the second, as 20 < 21; eight bytes meet none.
std::vector<ByteRange> ExeImage::RelocatedIn(std::int64_t offset, std::int64_t length) const {
    // The first range that ends after offset, then those that begin before the range's end.
    auto it = std::upper_bound(relocated_.begin(), relocated_.end(), offset,
                               [](std::int64_t at, const ByteRange& r) { return at < r.End; });
    std::vector<ByteRange> meeting;
    for (; it != relocated_.end() && it->Begin < offset + length; ++it) {
        meeting.push_back(*it);
    }
    return meeting;
}

} // namespace dw
