#pragma once

// A DOS program in a test tree that no process can open for writing, also one run as root: the
// file is made immutable. Where the file system cannot do that, Ready() is false.

#include "support/tempdir.h"

#include <cstdlib>
#include <string>

namespace dw::testing {

class ImmutableProgram {
public:
    ImmutableProgram(const std::string& path, const std::string& bytes) : path_(path) {
        WriteBytes(path, bytes);
        ready_ = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~ImmutableProgram() {
        if (ready_) {
            [[maybe_unused]] const int ignored =
                std::system(("chattr -i '" + path_ + "' 2>/dev/null").c_str());
        }
    }
    ImmutableProgram(const ImmutableProgram&) = delete;
    ImmutableProgram& operator=(const ImmutableProgram&) = delete;

    bool Ready() const { return ready_; }

private:
    std::string path_;
    bool ready_ = false;
};

} // namespace dw::testing
