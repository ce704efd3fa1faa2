// FindLiteral and FindMatch over 1 MiB of real machine code: the C library of this system, or
// this program itself where that is missing. Each run scans the whole buffer, instance after
// instance, as the search loop does. The worst case apart: long gaps over bytes that every
// position accepts, with no instance, in a buffer the size of the search loop's window.

#include "pattern/mmatch.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BufferSize = 1 << 20;

const std::vector<std::uint8_t>& MachineCode() {
    static const std::vector<std::uint8_t> code = [] {
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/proc/self/exe"}) {
            std::ifstream in(path, std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            if (bytes.size() >= BufferSize / 4) {
                // Repeat a small file until the buffer is full.
                std::vector<std::uint8_t> out;
                while (out.size() < BufferSize) {
                    out.insert(out.end(), bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                   bytes.size(), BufferSize - out.size())));
                }
                return out;
            }
        }
        return std::vector<std::uint8_t>(BufferSize, 0x90);
    }();
    return code;
}

dw::TMMatch Compiled(const char* find) {
    dw::TMMatch m;
    m.CompileFind(find);
    m.CompileReplace("");
    return m;
}

template <class Search> void ScanAll(benchmark::State& state, Search search) {
    const auto& code = MachineCode();
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        int start = 0;
        const int length = static_cast<int>(code.size());
        while (start < length) {
            const int at = search(code.data() + start, length - start);
            if (at < 0) {
                break;
            }
            ++found;
            start += at + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(code.size()));
    state.counters["instances"] = static_cast<double>(found);
}

void BM_FindLiteral(benchmark::State& state, const char* anchor) {
    const dw::TMMatch m = Compiled(anchor);
    ScanAll(state,
            [&](const std::uint8_t* data, int length) { return m.FindLiteral(data, length); });
}

void BM_FindMatch(benchmark::State& state, const char* find) {
    const dw::TMMatch m = Compiled(find);
    dw::MatchFrame frame;
    ScanAll(state, [&](const std::uint8_t* data, int length) {
        return m.FindMatch(data, length, frame);
    });
}

// "00 *FF 00 *FF ... 01" with state.range(0) gaps over zeros: every start and every gap length
// fits until the last byte, which never comes.
void BM_FindMatchManyGaps(benchmark::State& state) {
    std::string find = "00";
    for (std::int64_t gap = 0; gap < state.range(0); ++gap) {
        find += " *FF 00";
    }
    const dw::TMMatch m = Compiled((find + " 01").c_str());
    dw::MatchFrame frame;
    constexpr int WindowSize = 4096;
    const std::vector<std::uint8_t> zeros(WindowSize, 0x00);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.FindMatch(zeros.data(), WindowSize, frame));
    }
    state.SetBytesProcessed(state.iterations() * WindowSize);
}

} // namespace

BENCHMARK_CAPTURE(BM_FindLiteral, sub_1900, "2D 6C 07");
BENCHMARK_CAPTURE(BM_FindLiteral, mov_imm, "B8 6C 07");
BENCHMARK_CAPTURE(BM_FindLiteral, common_first_byte, "00 00 00 00 6C 07");
BENCHMARK_CAPTURE(BM_FindLiteral, single_byte, "C3");

BENCHMARK_CAPTURE(BM_FindMatch, leading_literal, "B4 2A CD 21 *10 81 E9 6C 07");
BENCHMARK_CAPTURE(BM_FindMatch, leading_set, "[2D 05] 6C 07");
BENCHMARK_CAPTURE(BM_FindMatch, leading_variable, "%1 ?? %1 6C 07");
BENCHMARK_CAPTURE(BM_FindMatch, common_literal_gap, "48 *08 C3");
BENCHMARK_CAPTURE(BM_FindMatch, two_gaps, "48 *10 89 *10 C3");

BENCHMARK(BM_FindMatchManyGaps)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
