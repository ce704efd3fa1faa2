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

} // namespace dw::testing
