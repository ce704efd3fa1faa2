// Checks every fix entry of a pattern file at the instruction level: the bytes it finds and the
// bytes it writes must decode into whole 16-bit instructions that end at the same boundary. The
// build runs it on the sources before it writes the shipped pattern files, and fails on the first
// entry that would cut an instruction.

#include "exe/disassembler.h"
#include "fix/fixcheck.h"
#include "pattern/patternset.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: datewise-checkpatterns PATTERNFILE...\n", stderr);
        return 1;
    }
    int faults = 0;
    try {
        const dw::exe::Disassembler decoder;
        for (int a = 1; a < argc; ++a) {
            const dw::PatternSet patterns = dw::LoadPatternSet(argv[a]);
            for (const auto& entry : patterns.MatchList) {
                if (const auto fault = dw::exe::CheckFixEntry(decoder, *entry)) {
                    std::fprintf(stderr, "%s: %s\n", argv[a], fault->c_str());
                    ++faults;
                }
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "datewise-checkpatterns: %s.\n", error.what());
        return 1;
    }
    return faults == 0 ? 0 : 1;
}
