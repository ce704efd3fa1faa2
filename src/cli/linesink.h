#pragma once

// Whole lines onto standard output. A reader that went away (EPIPE) ends the run, as a second
// Ctrl+C would; any other write failure is kept to be reported when the run is over.

#include <cstdio>
#include <string_view>

namespace dw::cli {

class LineSink {
public:
    explicit LineSink(std::FILE* stream) : stream_(stream) {}

    // The line and a line break, flushed, so that a reader sees each line as it is made.
    void WriteLine(std::string_view line);
    // The errno of the first failed write other than EPIPE; 0: none.
    int Failure() const { return failure_; }

private:
    std::FILE* stream_;
    bool gone_ = false;
    int failure_ = 0;
};

} // namespace dw::cli
