#include "pattern/loader.h"

#include "pattern/patternset.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/usererror.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace dw {

namespace {

bool IsSkippedLine(const std::string& line) {
    for (const char c : line) {
        if (c == ' ') {
            continue;
        }
        const auto code = static_cast<unsigned char>(c);
        return c == ';' || c == '*' || code < 32;
    }
    return line.empty(); // a line of spaces only is kept
}

using MatchRecords = PatternList;

// Quicksort on ElementCount, largest first, middle element as pivot. Records of equal length end
// up in the order these exact steps give, which the shipped pattern files were numbered by.
void SortLongestFirst(MatchRecords& list, int lo, int hi) {
    int i = 0;
    do {
        i = lo;
        int j = hi;
        const std::int32_t pivot = list[static_cast<std::size_t>((lo + hi) / 2)]->ElementCount;
        do {
            while (list[static_cast<std::size_t>(i)]->ElementCount > pivot) {
                ++i;
            }
            while (list[static_cast<std::size_t>(j)]->ElementCount < pivot) {
                --j;
            }
            if (i <= j) {
                std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) {
            SortLongestFirst(list, lo, j);
        }
        lo = i;
    } while (i < hi);
}

// Bit j of a match record's mask: scheme record j's bytes stand in its compiled find bytes. The
// bit value is 16 bits wide, so from the 17th scheme record on there is no bit left to give.
void ComputeSchemeMasks(const MatchRecords& schemes, const MatchRecords& matches) {
    for (const auto& match : matches) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(match->FindBytes.data());
        const auto length = static_cast<int>(match->FindBytes.size());
        std::uint16_t bit = 1;
        for (const auto& scheme : schemes) {
            if (bit != 0 && scheme->FindLiteral(bytes, length) >= 0) {
                match->SchemeMask = static_cast<std::uint16_t>(match->SchemeMask | bit);
            }
            bit = static_cast<std::uint16_t>(bit << 1);
        }
    }
}

} // namespace

std::string ReadPatternLine(TextReader& file) {
    while (!file.AtEnd()) {
        std::string line = file.ReadLine(PatternLineLimit);
        if (IsSkippedLine(line)) {
            continue; // a comment may run on as long as it likes
        }
        if (file.LastLineCut()) {
            RaiseUserError("Pattern file line %d is longer than %d characters,(%s)",
                           static_cast<int>(file.LineNumber()), static_cast<int>(PatternLineLimit),
                           file.Path());
        }
        return line;
    }
    return {};
}

PatternSet LoadPatternSet(const std::string& path, const LoaderStatus& status) {
    const auto show = [&status](const std::string& text) {
        if (status) {
            status(text);
        }
    };
    if (!FileExists(path)) {
        RaiseUserError("Pattern File \"%s\" is Not Found ", path);
    }
    show("Creating Patterns ...");
    TextReader file(path);
    if (!file.IsOpen()) {
        RaiseInOutError("Cannot open file", path, file.OpenError());
    }
    PatternSet set;
    for (;;) {
        const std::string header = ReadPatternLine(file);
        if (header.empty()) {
            break;
        }
        auto record = std::make_unique<TMMatch>();
        if (header.front() == '@') {
            const std::string find = ReadPatternLine(file);
            record->ParseHeader(header);
            record->CompileFind(find);
            set.SchemeList.push_back(std::move(record));
            continue;
        }
        const std::string find = ReadPatternLine(file);
        const std::string replace = ReadPatternLine(file);
        record->ParseHeader(header);
        record->CompileFind(find);
        record->CompileReplace(replace);
        set.MaxMatchLength = std::max(set.MaxMatchLength, record->ElementCount);
        set.MaxMatchSpan = std::max(set.MaxMatchSpan, record->MaxSpan);
        set.MatchList.push_back(std::move(record));
    }
    show(FormatShort("There is %d kinds of pattern", {FmtArg(set.MatchList.size())}));
    if (!set.MatchList.empty()) {
        SortLongestFirst(set.MatchList, 0, static_cast<int>(set.MatchList.size()) - 1);
    }
    ComputeSchemeMasks(set.SchemeList, set.MatchList);
    for (const auto& match : set.MatchList) {
        if (match->SchemeMask == 0) {
            RaiseUserError("Match record %s not Include in scheme record", match->Name);
        }
    }
    return set;
}

} // namespace dw
