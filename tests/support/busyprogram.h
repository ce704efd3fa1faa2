#pragma once

// A DOS program in a test tree that cannot be opened for writing, as while it runs. A really
// running program here is an ELF file, which a Fix rightly never changes.

#include "support/writefault.h"
#include "support/tempdir.h"

#include <string>

namespace dw::testing {

class BusyProgram {
public:
    BusyProgram(const std::string& path, const std::string& bytes) {
        WriteBytes(path, bytes);
        testhooks::MarkBusy(path);
    }
    ~BusyProgram() { testhooks::ClearBusy(); }
    BusyProgram(const BusyProgram&) = delete;
    BusyProgram& operator=(const BusyProgram&) = delete;
};

} // namespace dw::testing
