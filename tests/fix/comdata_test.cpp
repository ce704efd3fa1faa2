// Where a COM program's data segment begins, as its start-up code sets DS.

#include "fix/comdata.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

namespace dw::fix {
namespace {

using dw::testing::Bytes;

TEST(ComData, TheStartUpCodeTellsWhereDsPoints) {
    const struct {
        const char* what;
        std::string image;
        std::optional<std::int64_t> address;
    } cases[] = {
        // JMP over a word, then MOV DX,CS / ADD DX,0D8h / MOV DS,DX: data behind the code.
        {"bcc's start-up", Bytes({0xE9, 0x02, 0x00, 0x00, 0x00, 0x8C, 0xCA, 0x81, 0xC2, 0xD8, 0x00,
                                  0x8E, 0xDA, 0xC3}),
         0x100 - 0xD80},
        {"a tiny program that leaves DS", Bytes({0xB4, 0x09, 0xBA, 0x10, 0x01, 0xCD, 0x21, 0xC3}),
         0x100},
        {"DS from memory", Bytes({0xA1, 0x00, 0x01, 0x8E, 0xD8, 0xC3}), std::nullopt},
        {"PUSH CS / POP DS", Bytes({0x0E, 0x1F, 0xC3}), 0x100},
        {"DS from another push", Bytes({0x06, 0x1F, 0xC3}), std::nullopt},
        {"CS moved, then overwritten", Bytes({0x8C, 0xC8, 0xB8, 0x00, 0x20, 0x8E, 0xD8, 0xC3}),
         std::nullopt},
        {"a jump out of the image", Bytes({0xE9, 0xFF, 0x7F}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComDataAddress(c.image), c.address) << c.what;
    }
}

} // namespace
} // namespace dw::fix
