// Classification from hand-made headers (valid, truncated, lying) and from real files.

#include "exe/exeimage.h"
#include "platform/files.h"
#include "support/dosimage.h"
#include "support/exebuilder.h"
#include "support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace dw::testing {
namespace {

ExeImage Classify(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    WriteBytes(path, bytes);
    File file = File::Open(path, File::Mode::Read);
    return ExeImage::Read(file, static_cast<std::int64_t>(bytes.size()), name);
}

// An NE image with a chain of relocated words in its 256-byte code segment at 200h, data at 400h.
std::string Ne(std::uint16_t chainStart, std::uint16_t chainNext, std::uint8_t flags = 0) {
    std::string code(0x100, '\x90');
    PutWord(code, chainStart, chainNext);
    if (chainNext != 0xFFFF) {
        PutWord(code, chainNext, chainStart); // a cycle back
    }
    return NeProgram(code, std::string(0x80, '\x90'), {{2, flags, chainStart}});
}

TEST(ExeImage, FormatsFromHandMadeHeaders) {
    TempDir dir;
    std::string lyingMz = MzProgram(std::string(100, '\x90'));
    PutWord(lyingMz, 0x04, 40); // 40 pages: far past the end
    std::string lyingTable = MzProgram(std::string(100, '\x90'));
    PutWord(lyingTable, 0x06, 5000); // relocations past the end
    std::string le = PeProgram(0x10B);
    le.replace(0x80, 4, "LE\0\0");
    std::string neLying = Ne(0x10, 0xFFFF);
    PutWord(neLying, 0xC0, 0x7FFF); // a code segment past the end
    std::string newHeaderPastEnd = MzProgram(std::string(64, '\0'));
    PutWord(newHeaderPastEnd, 0x18, 0x40);
    PutWord(newHeaderPastEnd, 0x3C, 0x7000);
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        ExeFormat format;
    } cases[] = {
        {"headerless COM", "A.COM", std::string(100, '\x90'), ExeFormat::Com},
        {"headerless, not a COM name", "A.EXE", std::string(100, '\x90'), ExeFormat::Data},
        {"COM too large to load", "B.COM", std::string(65281, '\x90'), ExeFormat::Data},
        {"empty", "E.COM", "", ExeFormat::Data},
        {"MZ", "A.EXE", MzProgram(std::string(100, '\x90')), ExeFormat::Mz},
        {"MZ under a COM name", "M.COM", MzProgram(std::string(100, '\x90')), ExeFormat::Mz},
        {"MZ truncated", "T.EXE", MzProgram(std::string(100, '\x90')).substr(0, 20),
         ExeFormat::Data},
        {"MZ image past the end", "L.EXE", lyingMz, ExeFormat::Data},
        {"MZ relocations past the end", "R.EXE", lyingTable, ExeFormat::Data},
        {"new header past the end", "N.EXE", newHeaderPastEnd, ExeFormat::Data},
        {"PE32", "P.EXE", PeProgram(0x10B), ExeFormat::Pe32},
        {"PE32+", "P.DLL", PeProgram(0x20B), ExeFormat::Pe32Plus},
        {"PE with an unknown optional header", "U.DLL", PeProgram(0x1234), ExeFormat::Data},
        {"LE", "V.386", le, ExeFormat::LeLx},
        {"NE", "W.DLL", Ne(0x10, 0xFFFF), ExeFormat::Ne},
        {"NE with a segment past the end", "X.DLL", neLying, ExeFormat::Data},
        {"ELF 32", "a.COM", ElfProgram(1), ExeFormat::Elf32},
        {"ELF 64", "b", ElfProgram(2), ExeFormat::Elf64},
        {"Mach-O 64", "c", std::string("\xCF\xFA\xED\xFE", 4) + std::string(60, '\0'),
         ExeFormat::MachO64},
        {"Mach-O fat", "d", std::string("\xCA\xFE\xBA\xBE\0\0\0\x02", 8) + std::string(60, '\0'),
         ExeFormat::MachOFat},
        {"Java class", "e.COM", std::string("\xCA\xFE\xBA\xBE\0\0\0\x34", 8), ExeFormat::Data},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Classify(dir, c.name, c.bytes).Format(), c.format) << c.what;
    }
}

TEST(ExeImage, MzLoadModuleAndRelocatedWords) {
    TempDir dir;
    const std::string program =
        MzProgram(std::string(0x300, '\x90'), {{0x10, 0}, {0x04, 0x20}, {0, 0x1000}}) + "overlay";
    const ExeImage image = Classify(dir, "R.EXE", program);
    const std::int64_t base = static_cast<std::int64_t>(MzHeaderSize(3));
    EXPECT_FALSE(image.IsCode16(0, 2));            // the header
    EXPECT_TRUE(image.IsCode16(base, 0x300));      // the whole load module
    EXPECT_FALSE(image.IsCode16(base + 0x2FF, 2)); // past the image end
    EXPECT_EQ(image.Relocated(),
              (std::vector<ByteRange>{{base + 0x10, base + 0x12}, {base + 0x204, base + 0x206}}));
    EXPECT_TRUE(image.IsRelocated(base + 0x11, 1));
    EXPECT_FALSE(image.IsRelocated(base + 0x12, 0x100));

    // A word at the image's last byte, which is the file's: only that byte is in the file.
    const ExeImage atEnd =
        Classify(dir, "END.EXE", MzProgram(std::string(0x300, '\x90'), {{0x2FF, 0}}));
    const std::int64_t endBase = static_cast<std::int64_t>(MzHeaderSize(1));
    EXPECT_EQ(atEnd.Relocated(), (std::vector<ByteRange>{{endBase + 0x2FF, endBase + 0x300}}));
}

TEST(ExeImage, NeSegmentsAndRelocationChains) {
    TempDir dir;
    // A chain of two locations that cycles back: both marked, and the reading ends.
    const ExeImage chained = Classify(dir, "C.DLL", Ne(0x10, 0x40));
    EXPECT_TRUE(chained.IsCode16(0x200, 0x100));
    EXPECT_FALSE(chained.IsCode16(0x400, 2));
    EXPECT_TRUE(chained.InDataSegment(0x400, 2));
    EXPECT_FALSE(chained.IsCode16(0x40, 2)); // the DOS stub is not code
    EXPECT_EQ(chained.Relocated(), (std::vector<ByteRange>{{0x210, 0x212}, {0x240, 0x242}}));
    // An additive record names one location; its word is no link.
    const ExeImage additive = Classify(dir, "D.DLL", Ne(0x10, 0x40, 0x04));
    EXPECT_EQ(additive.Relocated(), (std::vector<ByteRange>{{0x210, 0x212}}));
}

// Real NE files from Debian's Wine packages, and the system's own ELF files.
TEST(ExeImage, RealFiles) {
    namespace fs = std::filesystem;
    const std::pair<const char*, ExeFormat> files[] = {
        {"/usr/share/wine/fonts/vgafix.fon", ExeFormat::Ne},
        // Wine's 16-bit modules are PE files that carry their NE image as data.
        {"/usr/lib/i386-linux-gnu/wine/i386-windows/commdlg.dll16", ExeFormat::Pe32},
        {"/usr/lib/i386-linux-gnu/wine/i386-windows/comm.drv16", ExeFormat::Pe32},
        {"/bin/sleep", ExeFormat::Elf64},
    };
    int seen = 0;
    for (const auto& [path, format] : files) {
        if (!fs::exists(path)) {
            continue;
        }
        ++seen;
        File file = File::Open(path, File::Mode::Read);
        const auto size = static_cast<std::int64_t>(fs::file_size(path));
        const ExeImage image = ExeImage::Read(file, size, path);
        EXPECT_EQ(image.Format(), format) << path;
        for (const ByteRange& r : image.Code16()) {
            EXPECT_TRUE(r.Begin >= 0x40 && r.End <= size) << path;
        }
    }
    if (seen == 0) {
        GTEST_SKIP() << "no real executable files here";
    }
}

} // namespace
} // namespace dw::testing
