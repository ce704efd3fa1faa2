// Fuzzes the reading of 16-bit code around an instance: the input is taken as a COM image (its
// data segment found from its start-up code, its formats read), and every place that holds a year
// constant or the leap rule's 100 is judged with the library's candidate, as a Fix judges it.
// Whatever the bytes, the walk must end within its bounds and never read past the image.

#include "fix/comdata.h"
#include "fix/fixrules.h"
#include "fix/provenance.h"
#include "pattern/candidates.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t Longest = 64 * 1024;
constexpr int Judged = 8; // places judged per input

// The instruction a place's idiom starts at: the opcode byte before a year immediate, or the
// MOV of 100 of a leap rule.
bool IdiomAt(std::string_view code, std::size_t at) {
    const auto byte = [&code](std::size_t i) { return static_cast<std::uint8_t>(code[i]); };
    if (at + 3 > code.size())
        return false;
    const bool year = (byte(at + 1) == 0x6C && byte(at + 2) == 0x07) ||
                      (byte(at + 1) == 0x94 && byte(at + 2) == 0xF8);
    const bool hundred = (byte(at) == 0xB9 || byte(at) == 0xBB || byte(at) == 0x3D) &&
                         byte(at + 1) == 0x64 && byte(at + 2) == 0x00;
    return year || hundred;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), std::min(size, Longest));
    const dw::fix::ProvenanceLimits limits{4000, 20000, 2048, 2};
    dw::fix::CodeImage code(image, 0, limits, dw::fix::ComDataAddress(image));
    int judged = 0;
    for (std::size_t at = 0; at < image.size() && judged < Judged; ++at) {
        if (!IdiomAt(image, at))
            continue;
        // The candidate's idioms are up to 12 bytes long; the ADD/SUB forms start a byte earlier.
        for (const std::size_t from : {at, at > 0 ? at - 1 : at}) {
            const std::string_view found = std::string_view(image).substr(from, 12);
            for (std::size_t n = 3; n <= found.size(); ++n) {
                const std::string candidate = dw::CandidateFor(found.substr(0, n));
                if (candidate.empty())
                    continue;
                static_cast<void>(dw::fix::Decide(code, static_cast<std::int64_t>(from),
                                                  found.substr(0, n), candidate));
                ++judged;
                break;
            }
        }
    }
    return 0;
}
