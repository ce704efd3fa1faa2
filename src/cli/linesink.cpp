#include "cli/linesink.h"

#include "cli/interrupts.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace dw::cli {

int WriteFully(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue; // a stop asked for while the reader was slow: the line still goes
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void LineSink::WriteLine(std::string_view line) {
    if (gone_) {
        return;
    }
    // Past stdio: a stdio write cut by a signal drops what it held and cannot say how much.
    std::fflush(stream_);
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    const int error = WriteFully(::fileno(stream_), whole);
    if (error == EPIPE) {
        gone_ = true;
        Interrupts::OutputLost();
    } else if (error != 0 && failure_ == 0) {
        failure_ = error;
    }
}

} // namespace dw::cli
