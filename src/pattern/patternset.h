#pragma once

// A compiled pattern file: its scheme records (anchors) and match records, longest first. Built
// once by the loader and then only read, so every search thread shares one set.

#include "pattern/mmatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dw {

using PatternList = std::vector<std::unique_ptr<TMMatch>>;

struct PatternSet {
    std::int32_t MaxMatchLength = 0; // largest ElementCount of the match records
    std::int32_t MaxMatchSpan = 0;   // largest MaxSpan of the match records
    PatternList SchemeList;
    PatternList MatchList;
    std::map<std::string, std::string> PatternNotes; // match name -> its meaning, from the source
};

// Where the loader reports its steps ("Creating Patterns ..."); may be empty.
using LoaderStatus = std::function<void(const std::string&)>;

// Reads and compiles the pattern file at path. A missing, unreadable or broken file raises the
// user error that names it.
PatternSet LoadPatternSet(const std::string& path, const LoaderStatus& status = {});

// Writes set in canonical form: records renamed F_0, F_1 ..., filler letters from random.
void WritePatterns(const PatternSet& set, const std::string& path, std::mt19937& random);

} // namespace dw
