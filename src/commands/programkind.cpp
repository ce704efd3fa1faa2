/*
 * Classifies a program file by its first four bytes and, behind an MZ header, by the signature
 * that header points to. Without MZ, a file counts as a DOS program only if it is named .COM, is
 * not empty, fits the size limit and does not start like an ELF file or a script.
 */
#include "commands/programkind.h"

#include "platform/asciicase.h"
#include "platform/files.h"

#include <array>
#include <cstdint>

namespace dw {

namespace {

constexpr std::int64_t ComImageMax = 0xFF00; // 64 KiB less the PSP
constexpr std::int64_t NewHeaderOffsetField = 0x3C;
constexpr std::int64_t RelocationTableField = 0x18;
constexpr std::uint16_t FirstNewStyleRelocationOffset = 0x40;

std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    // Starts at the last byte, the highest: 80h 01h gives 1, then 1 * 256 + 80h = 180h.
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

bool ReadAt(File& file, std::int64_t offset, unsigned char* into, std::int64_t count) {
    return file.Seek(offset) && file.Read(into, count) == count;
}

// The kind an MZ program's new-style header names, if it has one.
ProgramKind KindBehindStub(File& file) {
    std::array<unsigned char, 4> field{};
    // A relocation table that starts below 40h leaves no room for the field at 3Ch, so those bytes
    // are not taken for an offset.
    if (!ReadAt(file, RelocationTableField, field.data(), 2) ||
        LittleEndian(field.data(), 2) < FirstNewStyleRelocationOffset ||
        !ReadAt(file, NewHeaderOffsetField, field.data(), 4)) {
        return ProgramKind::DosExe;
    }
    std::array<unsigned char, 4> signature{};
    // An offset past the end of the file reads short, and the program counts as plain DOS.
    if (!ReadAt(file, LittleEndian(field.data(), 4), signature.data(), 4)) {
        return ProgramKind::DosExe;
    }
    // Two letters suffice for NE, while PE needs its two zeros as well; LE and LX match neither
    // and end as DosExe.
    if (signature[0] == 'N' && signature[1] == 'E') {
        return ProgramKind::WindowsNe;
    }
    if (signature == std::array<unsigned char, 4>{'P', 'E', 0, 0}) {
        return ProgramKind::WindowsPe;
    }
    return ProgramKind::DosExe;
}

bool EndsWithCom(const std::string& path) {
    return UpperAscii(path).ends_with(".COM");
}

} // namespace

ProgramKind ProgramKindOf(const std::string& path) {
    if (!FileExists(path)) {
        return ProgramKind::Unreadable;
    }
    File file = File::Open(path, File::Mode::Read);
    if (!file.IsOpen()) {
        return ProgramKind::Unreadable;
    }
    std::array<unsigned char, 4> magic{};
    const std::int64_t got = file.Read(magic.data(), magic.size());
    if (got >= 2 &&
        ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M'))) {
        return KindBehindStub(file);
    }
    const bool hostProgram =
        (got == 4 && magic == std::array<unsigned char, 4>{0x7F, 'E', 'L', 'F'}) ||
        (got >= 2 && magic[0] == '#' && magic[1] == '!');
    // A .COM of 65280 bytes is accepted, one of 65281 is not.
    if (!EndsWithCom(path) || hostProgram || got <= 0 || file.Size() > ComImageMax) {
        return ProgramKind::NotDos;
    }
    return ProgramKind::DosCom;
}

} // namespace dw
