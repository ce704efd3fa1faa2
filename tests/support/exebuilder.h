#pragma once

// Small hand-made executables of the formats beside MZ, for tests: an NE image with one code and
// one data segment, a PE image and an ELF file, each with a body of the test's bytes.

#include "support/dosimage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dw::testing {

// An MZ stub whose new-header pointer names newHeader, the file padded to size.
inline std::string StubPointingAt(std::uint32_t newHeader, std::size_t size) {
    std::string bytes = MzProgram(std::string(64, '\0'));
    PutWord(bytes, 0x18, 0x40); // a relocation table at 40h: the file claims a new header
    PutWord(bytes, 0x3C, newHeader);
    bytes.resize(size, '\0');
    return bytes;
}

struct NeRecord {
    std::uint8_t SourceType = 2; // a segment word
    std::uint8_t Flags = 0;      // 0: a chain that begins at Offset; 4: additive, one location
    std::uint16_t Offset = 0;
};

inline constexpr std::size_t NeCodeAt = 0x200; // sector 1 with an alignment shift of 9

// An NE image: MZ stub, NE header at 80h, a code segment at 200h with its relocation records
// behind it, then a data segment at the next 512-byte sector. Where the data begins:
// NeDataAt(code, records).
inline std::size_t NeDataAt(const std::string& code, std::size_t records) {
    return (NeCodeAt + code.size() + 2 + 8 * records + 511) / 512 * 512;
}

inline std::string NeProgram(const std::string& code, const std::string& data,
                             const std::vector<NeRecord>& records = {}) {
    const std::size_t dataAt = NeDataAt(code, records.size());
    std::string bytes = StubPointingAt(0x80, dataAt);
    bytes[0x80] = 'N';
    bytes[0x81] = 'E';
    PutWord(bytes, 0x80 + 0x1C, 2);    // segments
    PutWord(bytes, 0x80 + 0x22, 0x40); // segment table right after the header
    PutWord(bytes, 0x80 + 0x32, 9);
    const std::size_t table = 0xC0;
    PutWord(bytes, table, NeCodeAt >> 9);
    PutWord(bytes, table + 2, static_cast<std::uint32_t>(code.size()));
    PutWord(bytes, table + 4, records.empty() ? 0 : 0x0100); // code, with relocations
    PutWord(bytes, table + 8, static_cast<std::uint32_t>(dataAt >> 9));
    PutWord(bytes, table + 10, static_cast<std::uint32_t>(data.size()));
    PutWord(bytes, table + 12, 0x0001); // data
    bytes.replace(NeCodeAt, code.size(), code);
    if (!records.empty()) {
        std::size_t at = NeCodeAt + code.size();
        PutWord(bytes, at, static_cast<std::uint32_t>(records.size()));
        for (const NeRecord& record : records) {
            at += 2;
            bytes[at] = static_cast<char>(record.SourceType);
            bytes[at + 1] = static_cast<char>(record.Flags);
            PutWord(bytes, at + 2, record.Offset);
            at += 6;
        }
    }
    return bytes + data;
}

inline constexpr std::size_t PeBodyAt = 0x200;

// A PE image whose optional header has magic (10Bh PE32, 20Bh PE32+); body from 200h on.
inline std::string PeProgram(std::uint16_t magic, const std::string& body = {}) {
    std::string bytes = StubPointingAt(0x80, PeBodyAt);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    PutWord(bytes, 0x80 + 24, magic);
    return bytes + body;
}

inline constexpr std::size_t ElfBodyAt = 64;

// An ELF file of class 1 (32-bit) or 2 (64-bit); body from 40h on.
inline std::string ElfProgram(char elfClass, const std::string& body = {}) {
    std::string bytes = std::string("\x7F"
                                    "ELF",
                                    4) +
                        elfClass;
    bytes.resize(ElfBodyAt, '\0');
    return bytes + body;
}

} // namespace dw::testing
