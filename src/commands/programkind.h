#pragma once

// Whether a file is a program DOS can start, told from its first bytes. Only what a dated run
// needs to refuse a program with a clear reason; the executable formats proper are elsewhere.

#include <string>

namespace dw {

enum class ProgramKind {
    DosCom,     // a memory image, loaded at 100h
    DosExe,     // an MZ program, also one with a DOS extender's LE or LX part
    WindowsNe,  // a 16-bit Windows (or OS/2) program behind an MZ stub
    WindowsPe,  // a 32- or 64-bit Windows program
    NotDos,     // anything else: a host program, a script, a .COM too large for DOS
    Unreadable, // missing or not a regular file
};

// The header decides; the name only for a file without one, which DOS loads as a .COM image.
ProgramKind ProgramKindOf(const std::string& path);

} // namespace dw
