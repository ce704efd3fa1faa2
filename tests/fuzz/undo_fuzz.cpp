// The log reader followed by Undo over a small tree. "@T" in the input stands for the tree's
// path, so that records can name its files.

#include "fuzzhome.h"
#include "runcommand.h"

#include <cstdint>
#include <string>

namespace {

std::string WithTreePath(std::string text, const std::string& tree) {
    for (std::size_t at = text.find("@T"); at != std::string::npos;
         at = text.find("@T", at + tree.size())) {
        text.replace(at, 2, tree);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using dw::fuzz::FuzzHome;
    static const FuzzHome home;
    home.ResetTree();
    std::filesystem::create_directories(home.Tree() + "/SUB");
    std::string contents;
    for (int i = 0; i < 96; ++i) {
        contents += static_cast<char>(i * 37);
    }
    FuzzHome::Write(home.Tree() + "/A.EXE", contents);
    FuzzHome::Write(home.Tree() + "/SUB/B.EXE", contents.substr(0, 40));
    FuzzHome::Write(home.Tree() + "/S.EXE", "tiny");
    const std::string log = home.Path("KRVFind.Log");
    FuzzHome::Write(log, WithTreePath({reinterpret_cast<const char*>(bytes), size}, home.Tree()));

    dw::RunOptions options;
    options.HomeDir = home.Path("");
    options.LogFile = log;
    dw::fuzz::RunEngineCommand(dw::ScanCommand::Undo, options, home.Tree());
    return 0;
}
