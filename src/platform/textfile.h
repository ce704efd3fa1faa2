#pragma once

#include "platform/files.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dw {

// Reads a text file line by line. Lines end at CR LF; a lone LF is accepted, and a last line
// without an end counts. The file is closed when the reader goes out of scope.
class TextReader {
public:
    explicit TextReader(const std::string& path); // IsOpen() tells whether it opened

    bool IsOpen() const { return file_.IsOpen(); }
    int OpenError() const { return file_.LastError(); } // errno when it did not open
    // True when no character is left. Throws EInOutError on a read error.
    bool AtEnd();
    // The next line without its end; only the first keep characters are kept, the rest of the
    // line is skipped. Throws EInOutError on a read error.
    std::string ReadLine(std::size_t keep = std::string::npos);
    // Whether the line read last lost characters to its keep limit.
    bool LastLineCut() const { return lastLineCut_; }
    // Lines read so far, counting from 1: the number of the line read last.
    std::size_t LineNumber() const { return lineNumber_; }
    const std::string& Path() const { return path_; }
    // Bytes of the file taken so far: where the next line begins.
    std::int64_t Offset() const { return filled_ - static_cast<std::int64_t>(end_ - begin_); }

private:
    bool Fill(); // false at the end of the file
    std::string path_;
    File file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t lineNumber_ = 0;
    std::int64_t filled_ = 0; // bytes read from the file
    bool lastLineCut_ = false;
};

// The platform's input/output error: what, the path in double quotes and the system's reason.
[[noreturn]] void RaiseInOutError(const std::string& what, const std::string& path, int error);

// Writes the lines, each followed by CR LF, creating or replacing the file. The text goes first to
// the sibling path + ".new" (or ".new1" ... where that name is taken), created new and never
// through a link, which then takes the place of the file (keeping its permissions; a new file gets
// 0600), so a failed write (a full disk) leaves the old file whole. Only a regular file of the
// user's own with no other name is replaced. Throws EInOutError naming the path when the file
// cannot be written completely.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// The same safe replacement for bytes as they are.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The whole file. Throws EInOutError naming the path when it cannot be read.
std::string ReadFileBytes(const std::string& path);

} // namespace dw
