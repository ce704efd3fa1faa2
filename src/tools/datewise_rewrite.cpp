// Writes a pattern source (Pattern.Sav, Search.Sav) as the pattern file that scans read: loaded
// exactly as a scan loads a pattern file, then written in canonical form with filler letters.
// A fixed default seed keeps the shipped files reproducible.

#include "platform/exceptions.h"
#include "pattern/patternset.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t DefaultSeed = 1950;

int Usage() {
    std::fputs("usage: datewise-rewrite SOURCE.Sav TARGET.KRV [--seed N]\n", stderr);
    return 1;
}

int Fail(const char* message) {
    std::fprintf(stderr, "datewise-rewrite: %s.\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        return Usage();
    }
    std::uint32_t seed = DefaultSeed;
    if (argc == 5) {
        const std::string_view option = argv[3];
        const std::string_view value = argv[4];
        const auto result = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (option != "--seed" || result.ec != std::errc() ||
            result.ptr != value.data() + value.size()) {
            return Usage();
        }
    }
    try {
        const dw::PatternSet patterns = dw::LoadPatternSet(argv[1]);
        std::mt19937 random(seed);
        dw::WritePatterns(patterns, argv[2], random);
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
    return 0;
}
