#include "platform/textfile.h"

#include "platform/exceptions.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace dw {

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

} // namespace

void RaiseInOutError(const std::string& what, const std::string& path, int error) {
    std::string message = what + " \"" + path + "\"";
    if (error != 0) {
        message += ": ";
        message += SystemReason(error);
    }
    throw EInOutError(message);
}

TextReader::TextReader(const std::string& path)
    : path_(path), file_(File::Open(path, File::Mode::Read)) {}

bool TextReader::Fill() {
    if (!file_.IsOpen()) {
        return false;
    }
    buffer_.resize(ReadChunk);
    const std::int64_t got = file_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    if (got < 0) {
        RaiseInOutError("Read error in file", path_, file_.LastError());
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    filled_ += got;
    return end_ > 0;
}

bool TextReader::AtEnd() {
    return begin_ == end_ && !Fill();
}

std::string TextReader::ReadLine(std::size_t keep) {
    std::string line;
    std::size_t length = 0; // characters of the line so far, also those not kept
    bool lastWasCR = false;
    while (begin_ < end_ || Fill()) {
        const char* start = buffer_.data() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t piece =
            lf != nullptr ? static_cast<std::size_t>(lf - start) : end_ - begin_;
        if (line.size() < keep) {
            line.append(start, std::min(piece, keep - line.size()));
        }
        if (piece > 0) {
            lastWasCR = start[piece - 1] == '\r';
        }
        length += piece;
        begin_ += piece;
        if (lf != nullptr) {
            ++begin_;
            break;
        }
    }
    // The CR of a CR LF end is no part of the line; a cut line has lost it already.
    if (lastWasCR && line.size() == length) {
        line.pop_back();
    }
    lastLineCut_ = line.size() < length - (lastWasCR ? 1 : 0);
    ++lineNumber_;
    return line;
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    WriteFileBytes(path, text);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // Only a file of the user's own is replaced: not one that someone else put there (a link at
    // the name would only be replaced itself, but says the same).
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)) {
        RaiseInOutError("Cannot create file", path, NotOwnFileError);
    }
    // A sibling of the run's own making: a link or a file someone put at its name is neither
    // written through nor removed; the next name is tried.
    std::string sibling = path + ".new";
    File file = File::CreateExclusive(sibling);
    for (int other = 1; !file.IsOpen() && file.LastError() == EEXIST && other <= 9; ++other) {
        sibling = path + ".new" + std::to_string(other);
        file = File::CreateExclusive(sibling);
    }
    if (!file.IsOpen()) {
        RaiseInOutError("Cannot create file", path, file.LastError());
    }
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (file.Write(bytes.data(), size) != size) {
        const int error = file.LastError();
        file.Close();
        DeleteFile(sibling);
        RaiseInOutError("Write error in file", path, error);
    }
    if (!file.Close()) {
        const int error = file.LastError();
        DeleteFile(sibling);
        RaiseInOutError("Write error in file", path, error);
    }
    // An existing file keeps its mode; a new one stays the user's alone (0600).
    if (const auto old = ReadFileInfo(path)) {
        RestoreAttributes(sibling, *old);
    }
    if (std::rename(sibling.c_str(), path.c_str()) != 0) {
        const int error = errno;
        DeleteFile(sibling);
        RaiseInOutError("Write error in file", path, error);
    }
}

std::string ReadFileBytes(const std::string& path) {
    File file = File::Open(path, File::Mode::Read);
    if (!file.IsOpen()) {
        RaiseInOutError("Cannot open file", path, file.LastError());
    }
    std::string bytes;
    char block[4096];
    for (;;) {
        const std::int64_t got = file.Read(block, sizeof block);
        if (got < 0) {
            RaiseInOutError("Read error in file", path, file.LastError());
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace dw
