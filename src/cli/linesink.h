#pragma once

// Whole lines onto standard output. A reader that went away (EPIPE) ends the run, as a second
// Ctrl+C would; any other write failure is kept to be reported when the run is over.

#include <cstdio>
#include <string_view>

namespace dw::cli {

class LineSink {
public:
    explicit LineSink(std::FILE* stream) : stream_(stream) {}

    // The line and a line break, written through at once, so that a reader sees each line as it
    // is made. A signal or a slow reader never costs a line: the write goes on after EINTR and
    // after a short write until every byte is out.
    void WriteLine(std::string_view line);
    // The errno of the first failed write other than EPIPE; 0: none.
    int Failure() const { return failure_; }
    // The reader went away: nothing more is written.
    bool Gone() const { return gone_; }

private:
    std::FILE* stream_;
    bool gone_ = false;
    int failure_ = 0;
};

// Every byte of data onto the descriptor, through EINTR and short writes; the errno of the
// failure, else 0.
int WriteFully(int descriptor, std::string_view data);

} // namespace dw::cli
