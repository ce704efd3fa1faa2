#pragma once

// What decides whether a candidate fix is proven by the code around it. The search (scan/) asks,
// the policy answers; the command that sets up a run installs it. A run without one writes every
// candidate that passes the do-no-harm checks, as its pattern file says.

#include "exe/exeimage.h"
#include "run/evidence.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace dw {

class File;

// The judge of one file's instances, made when the file's first candidate is judged; it may keep
// what it read of the file's code until the file's search ends.
class FileJudge {
public:
    virtual ~FileJudge() = default;
    // found: the matched bytes at offset, as the file holds them; candidate: what the fix would
    // write there, as long as found. Reads the file only through its own seeks.
    virtual Evidence Judge(File& file, std::int64_t size, const ExeImage& image,
                           std::int64_t offset, std::string_view found,
                           std::string_view candidate) = 0;
};

class FixPolicy {
public:
    virtual ~FixPolicy() = default;
    virtual std::unique_ptr<FileJudge> ForFile() const = 0;
};

} // namespace dw
