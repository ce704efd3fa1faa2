// Fuzzes the executable-format readers and what a Fix asks of them: classification under COM and
// other names, the 16-bit code, relocated and data ranges, and the branch-target sweep of each
// stretch of code. Whatever the headers claim, nothing may read or allocate past the file.

#include "fix/branchtargets.h"
#include "exe/exeimage.h"
#include "fix/fixguard.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input as a file the readers can open: an anonymous in-memory file.
int MemoryFile(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("exeimage-fuzz", 0);
    if (fd < 0) {
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(wrote);
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = MemoryFile(data, size);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    dw::File file = dw::File::Open(path, dw::File::Mode::Read);
    const auto length = static_cast<std::int64_t>(size);
    for (const char* name : {"FUZZ.COM", "FUZZ.EXE"}) {
        const dw::ExeImage image = dw::ExeImage::Read(file, length, name);
        dw::BranchTargets targets;
        for (const dw::ByteRange& code : image.Code16()) {
            if (code.Begin < 0 || code.End > length || code.Begin > code.End) {
                std::abort(); // a range the file does not hold
            }
            static_cast<void>(targets.Of(file, length, image, code.Begin));
        }
        for (const dw::ByteRange& relocated : image.Relocated()) {
            if (relocated.Begin < 0 || relocated.End > length) {
                std::abort();
            }
        }
        // A fix of the file's first bytes by their complement, where the file is long enough.
        if (size >= 8) {
            const std::span<const std::uint8_t> found(data, 8);
            std::uint8_t written[8];
            for (int i = 0; i < 8; ++i) {
                written[i] = static_cast<std::uint8_t>(~data[i]);
            }
            if (dw::CheckFix(image, 0, found, written) == dw::FixRefusal::None) {
                static_cast<void>(targets.Check(file, length, image, 0, 8, found, written));
            }
        }
    }
    file.Close();
    ::close(fd);
    return 0;
}
