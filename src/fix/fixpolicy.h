#pragma once

// What decides whether a candidate fix is proven by the code around it. The search (scan/) asks,
// the policy answers; the command that sets up a run installs it. A run without one writes every
// candidate that passes the do-no-harm checks, as its pattern file says.

#include "exe/exeimage.h"
#include "run/evidence.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // A question Judge will be asked, judged ahead.
    struct Question {
        std::int64_t Offset = 0;
        std::string Found, Candidate;
        auto operator<=>(const Question&) const = default;
    };
    // Judges ahead, on any thread, through an open of its own, what Judge will be asked. Judge
    // gives these answers only where the file still holds the code they were made from, so the
    // result is the same as without them. The bytes kept for that check.
    virtual std::int64_t JudgeAhead(File& file, std::int64_t size, const ExeImage& image,
                                    const std::vector<Question>& questions) {
        (void)file, (void)size, (void)image, (void)questions;
        return 0;
    }
};

class FixPolicy {
public:
    virtual ~FixPolicy() = default;
    virtual std::unique_ptr<FileJudge> ForFile() const = 0;
};

} // namespace dw
