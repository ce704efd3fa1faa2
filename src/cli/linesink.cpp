#include "cli/linesink.h"

#include "cli/interrupts.h"

#include <cerrno>

namespace dw::cli {

void LineSink::WriteLine(std::string_view line) {
    if (gone_) {
        return;
    }
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stream_) == line.size() &&
                         std::fputc('\n', stream_) != EOF && std::fflush(stream_) == 0;
    if (written) {
        return;
    }
    if (errno == EPIPE) {
        gone_ = true;
        Interrupts::OutputLost();
    } else if (failure_ == 0) {
        failure_ = errno != 0 ? errno : EIO;
    }
    std::clearerr(stream_);
}

} // namespace dw::cli
