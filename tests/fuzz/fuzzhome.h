#pragma once

// A private temporary folder for one fuzzing process, with a tree that each input starts from
// afresh. Files are real, as in the tests, so the engine's file code is fuzzed too.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace dw::fuzz {

class FuzzHome {
public:
    FuzzHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dwfuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
    }
    ~FuzzHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;

    std::string Path(std::string_view name) const { return (root_ / name).string(); }
    std::string Tree() const { return Path("tree"); }

    // An empty tree, with nothing left of the previous input (backups, copies).
    void ResetTree() const {
        std::filesystem::remove_all(Tree());
        std::filesystem::create_directories(Tree());
    }

    // An input of the form pattern file, 0 byte, file bytes: the pattern file goes to
    // Pattern.KRV and the bytes to the tree's one file A.EXE, whose path is returned. Empty
    // without a 0 byte: such an input tests nothing.
    // name: the file's name in the tree (A.COM makes all of it 16-bit code).
    std::string PlacePatternsAndFile(std::string_view input,
                                     const std::string& name = "A.EXE") const {
        const std::size_t split = input.find('\0');
        if (split == std::string_view::npos) {
            return {};
        }
        ResetTree();
        const std::string file = Tree() + "/" + name;
        Write(file, input.substr(split + 1));
        Write(Path("Pattern.KRV"), input.substr(0, split));
        return file;
    }

    static void Write(const std::string& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path root_;
};

} // namespace dw::fuzz
