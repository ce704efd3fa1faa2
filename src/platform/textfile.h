#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace dw {

// Reads a text file line by line. Lines end at CR LF; a lone LF is accepted.
class TextReader {
public:
    explicit TextReader(const std::string& path); // IsOpen() tells whether it opened
    bool IsOpen() const;
    bool AtEnd();
    // The next line without its end; only the first keep characters are kept, the rest of the
    // line is skipped. Throws EInOutError on a read error.
    std::string ReadLine(std::size_t keep = std::string::npos);

private:
    std::ifstream in_;
};

// Writes the lines, each followed by CR LF, creating or replacing the file. Throws EInOutError
// naming the path when the file cannot be written completely.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

} // namespace dw
