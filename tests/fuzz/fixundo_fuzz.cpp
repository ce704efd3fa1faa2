// Fix followed by Undo: the input is a pattern file, a 0 byte, then the bytes of the one file in
// the tree, named A.COM (all of it 16-bit code, its formats read) when the input's size is a
// multiple of 3, else A.EXE. Whatever Fix changed, Undo must put the file back byte for byte.

#include "fuzzhome.h"
#include "runcommand.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using dw::fuzz::FuzzHome;
    static const FuzzHome home;
    const std::string file = home.PlacePatternsAndFile({reinterpret_cast<const char*>(bytes), size},
                                                       size % 3 == 0 ? "A.COM" : "A.EXE");
    if (file.empty()) {
        return 0;
    }
    const std::string original = FuzzHome::Read(file);
    const std::string log = home.Path("KRVFind.Log");
    std::remove(log.c_str());

    dw::RunOptions options;
    options.HomeDir = home.Path("");
    options.PatternFile = home.Path("Pattern.KRV");
    options.LogFile = log;
    options.BackupModified = (size % 2) == 0;
    if (!dw::fuzz::RunEngineCommand(dw::ScanCommand::Fix, options, home.Tree())) {
        return 0; // the pattern file did not load; Fix changed nothing
    }
    dw::fuzz::RunEngineCommand(dw::ScanCommand::Undo, options, home.Tree());
    if (FuzzHome::Read(file) != original) {
        std::fprintf(stderr, "Undo did not restore the file\n");
        std::abort();
    }
    return 0;
}
