#pragma once

// Small hand-made DOS MZ programs for tests: a header of whole paragraphs with its relocation
// table, then the load module.

#include <cstdint>
#include <string>
#include <vector>

namespace dw::testing {

struct MzRelocation {
    std::uint16_t Offset = 0;
    std::uint16_t Segment = 0;
};

inline void PutWord(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline constexpr std::size_t MzRelocationTable = 0x1C;

// The header alone: its size is MzHeaderSize(relocations.size()).
inline std::size_t MzHeaderSize(std::size_t relocations) {
    return (MzRelocationTable + 4 * relocations + 15) / 16 * 16;
}

inline std::string MzProgram(const std::string& module,
                             const std::vector<MzRelocation>& relocations = {}) {
    const std::size_t headerSize = MzHeaderSize(relocations.size());
    std::string header(headerSize, '\0');
    const std::size_t size = headerSize + module.size();
    header[0] = 'M';
    header[1] = 'Z';
    PutWord(header, 0x02, static_cast<std::uint32_t>(size % 512));
    PutWord(header, 0x04, static_cast<std::uint32_t>((size + 511) / 512));
    PutWord(header, 0x06, static_cast<std::uint32_t>(relocations.size()));
    PutWord(header, 0x08, static_cast<std::uint32_t>(headerSize / 16));
    PutWord(header, 0x18, MzRelocationTable);
    for (std::size_t i = 0; i < relocations.size(); ++i) {
        PutWord(header, MzRelocationTable + 4 * i, relocations[i].Offset);
        PutWord(header, MzRelocationTable + 4 * i + 2, relocations[i].Segment);
    }
    return header + module;
}

// A tiny COM program that prints today's year - 1900 behind a literal "19" through a printf of
// its own (a stub): mov ah,2Ah / int 21h / mov ax,cx / sub ax,1900 (at 6) / push ax /
// mov ax,format / push ax / call printf / add sp,4 / ret / printf: ret / format (at 22):
// "YEAR 19%02d\n". A Fix keeps the year whole and makes the format's "19%02d" (at 27) "%04d".
inline std::string Century19Program() {
    return std::string("\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\x50\xb8\x16\x01\x50\xe8\x04\x00"
                       "\x83\xc4\x04\xc3\xc3",
                       22) +
           std::string("YEAR 19%02d\n\0", 13);
}

} // namespace dw::testing
