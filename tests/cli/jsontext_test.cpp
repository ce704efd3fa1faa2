/*
 * Checks the JSON writer byte for byte: one table holds each input with both its escaped string
 * and its UTF-8 verdict, and objects are built by chained calls that Finish closes.
 */
#include "cli/jsontext.h"

#include <gtest/gtest.h>

namespace dw::cli {
namespace {

TEST(JsonText, EscapesWhatJsonRequiresAndEachByteThatIsNoUtf8) {
    const struct {
        std::string bytes;
        std::string json;
        bool utf8;
    } cases[] = {
        {"plain /apps/A.COM", "\"plain /apps/A.COM\"", true},
        {"q\"b\\s", "\"q\\\"b\\\\s\"", true},
        {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\"", true},
        {std::string("nul\0\x1F\x7F", 6), "\"nul\\u0000\\u001f\\u007f\"", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", true},
        {"F\xFF.COM", "\"F\\u00ff.COM\"", false},
        {"\xC3", "\"\\u00c3\"", false},                                  // cut short
        {"\xC0\xAF", "\"\\u00c0\\u00af\"", false},                       // overlong
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", false},            // a surrogate
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", false}, // past U+10FFFF
        {"\xC3\xA9\xE9", "\"\xC3\xA9\\u00e9\"", false}, // valid and invalid side by side
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.json;
    }
}

TEST(JsonText, ExactTextAddsTheBytesOnlyWhereTheTextIsAmbiguous) {
    EXPECT_EQ(JsonObject().ExactText("path", "/a").Finish(), R"({"path":"/a"})");
    EXPECT_EQ(JsonObject().ExactText("path", "/\xE9").Number("n", -3).Finish(),
              R"({"path":"/\u00e9","path_bytes":"2fe9","n":-3})");
    EXPECT_EQ(JsonObject().Finish(), "{}");
}

} // namespace
} // namespace dw::cli
