#pragma once

// 16-bit programs assembled by NASM in the test, for inputs whose branches a real assembler
// encodes. The test's build names the assembler in NASM_PATH.

#include "support/tempdir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace dw::testing {

// The flat binary (a COM image with "org 100h") of source.
inline std::string AssembleFlat(const TempDir& dir, const std::string& source) {
    const std::string input = dir / "nasm-input.asm";
    const std::string output = dir / "nasm-output.bin";
    WriteBytes(input, source);
    const std::string command =
        std::string("'") + NASM_PATH + "' -f bin -w+all -o '" + output + "' '" + input + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("nasm failed on:\n" + source);
    }
    return ReadBytes(output);
}

} // namespace dw::testing
