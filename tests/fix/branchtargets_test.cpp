// The sweep for branch targets: across the pieces of a load module larger than one segment, and
// within the 64 KiB of a COM image's segment.

#include "fix/branchtargets.h"
#include "platform/files.h"
#include "support/dosimage.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace dw::testing {
namespace {

std::vector<std::int64_t> TargetsAt(const TempDir& dir, const std::string& name,
                                    const std::string& bytes, std::int64_t offset) {
    const std::string path = dir / name;
    WriteBytes(path, bytes);
    File file = File::Open(path, File::Mode::Read);
    const auto size = static_cast<std::int64_t>(bytes.size());
    const ExeImage image = ExeImage::Read(file, size, name);
    BranchTargets targets;
    const std::vector<std::int64_t>* found = targets.Of(file, size, image, offset);
    return found != nullptr ? *found : std::vector<std::int64_t>{};
}

TEST(BranchTargets, NearJumpAcrossAPieceBoundaryOfALargeLoadModule) {
    TempDir dir;
    std::string module(0x12000, '\x90');
    module.replace(0xFFFE, 3, "\xE9\xFF\x0F"); // jmp near +0FFFh: ends at 10001h, lands at 11000h
    module.replace(0x11800, 2, "\xEB\xFE");    // jmp short $ in the second piece
    const std::string program = MzProgram(module);
    const auto base = static_cast<std::int64_t>(MzHeaderSize(0));
    EXPECT_EQ(TargetsAt(dir, "BIG.EXE", program, base),
              (std::vector<std::int64_t>{base + 0x11000, base + 0x11800}));
}

TEST(BranchTargets, ComTargetsWrapWithinTheSegmentAndStayInTheImage) {
    TempDir dir;
    std::string com(0x200, '\x90');
    com.replace(0x10, 3, "\xE9\xED\xFE"); // ends at IP 113h, -113h: IP 0, in the PSP: dropped
    com.replace(
        0x20, 3,
        std::string("\xE9\x00\x01", 3)); // ends at IP 123h, +100h: IP 223h, file offset 123h
    com.replace(0x30, 2, "\x74\xFC");    // jz -4: file offset 2Eh
    EXPECT_EQ(TargetsAt(dir, "W.COM", com, 0), (std::vector<std::int64_t>{0x2E, 0x123}));
}

// A sweep made ahead, through another open, counts only for the bytes it swept: a file that
// changed since gets the targets it holds now.
TEST(BranchTargets, ASweepAheadHoldsOnlyForTheBytesItSwept) {
    std::string then(0x200, '\x90');
    then.replace(0x30, 2, "\x74\xFC"); // jz -4: file offset 2Eh
    std::string now = then;
    now.replace(0x40, 2, "\xEB\xFE"); // jmp short $ at 40h as well
    const struct {
        const char* what;
        std::string now;
        std::vector<std::int64_t> targets;
    } cases[] = {
        {"unchanged", then, {0x2E}},
        {"a jump added since", now, {0x2E, 0x40}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "W.COM";
        WriteBytes(path, then);
        BranchTargets targets;
        {
            File file = File::Open(path, File::Mode::Read);
            const ExeImage image = ExeImage::Read(file, 0x200, path);
            EXPECT_EQ(targets.Ahead(file, 0x200, image, 0x30), 0x200) << c.what;
        }
        WriteBytes(path, c.now);
        File file = File::Open(path, File::Mode::Read);
        const ExeImage image = ExeImage::Read(file, 0x200, path);
        const std::vector<std::int64_t>* found = targets.Of(file, 0x200, image, 0x30);
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(*found, c.targets) << c.what;
    }
}

} // namespace
} // namespace dw::testing
