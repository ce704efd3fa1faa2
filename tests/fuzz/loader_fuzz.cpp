// The pattern loader and compilers on any file; every record that loads is then matched against
// the input itself and rewritten there, and its canonical texts are built.

#include "fuzzhome.h"
#include "platform/exceptions.h"
#include "scan/krvseek.h"

#include <cstdint>
#include <vector>

namespace {

// The engine calls of this target, in one place.
void LoadAndMatch(const std::string& path, std::vector<std::uint8_t>& data) {
    dw::TKRVSeek seek;
    try {
        seek.LoadPatterns(path);
    } catch (const dw::Exception&) {
        return; // the loader's own errors
    }
    const int length = static_cast<int>(data.size());
    for (const auto& record : seek.Patterns->MatchList) {
        dw::MatchFrame frame;
        const int at = record->FindMatch(data.data(), length, frame);
        record->ApplyReplacement(data.data(), length, at, frame);
        (void)record->FindText();
        (void)record->ReplaceText();
    }
    for (const auto& scheme : seek.Patterns->SchemeList) {
        (void)scheme->FindLiteral(data.data(), length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const dw::fuzz::FuzzHome home;
    const std::string path = home.Path("Pattern.KRV");
    dw::fuzz::FuzzHome::Write(path, {reinterpret_cast<const char*>(bytes), size});
    std::vector<std::uint8_t> data(bytes, bytes + size);
    LoadAndMatch(path, data);
    return 0;
}
