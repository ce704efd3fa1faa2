#include "platform/format.h"

#include <gtest/gtest.h>

namespace dw {
namespace {

TEST(Format, WritesTheDirectivesTheProgramUses) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {Format("File %s Write Error", {"C:\\A.EXE"}), "File C:\\A.EXE Write Error"},
        {Format("Count %d file(s),%f MB are scanning", {3, 1.5}),
         "Count 3 file(s),1.50 MB are scanning"},
        {Format("File %s %d / %d, %d%% finished", {"A", 1, 4, 25}), "File A 1 / 4, 25% finished"},
        // widths pad on the left and never cut
        {Format("[%3d]", {5}), "[  5]"},
        {Format("[%3d]", {-5}), "[ -5]"},
        {Format("[%3d]", {12345}), "[12345]"},
        {Format("[%5s]", {"ab"}), "[   ab]"},
        // two decimals, rounded from the binary value; an integer argument is a number too
        {Format("%f", {2}), "2.00"},
        {Format("%f", {2.675}), "2.67"},
        {Format("%f", {1234567.891}), "1234567.89"},
        {Format("%f", {-0.5}), "-0.50"},
        // 64-bit counts and sizes
        {Format("%d", {5000000000LL}), "5000000000"},
        // a missing or mismatched argument gives an empty text; unknown directives stay
        {Format("<%d>", {}), "<>"},
        {Format("<%d>", {"text"}), "<>"},
        {Format("<%s>", {7}), "<>"},
        {Format("%x and %", {1}), "%x and %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(Format, OnlyTheShortFormIsCut) {
    const std::string long_text(300, 'a');
    EXPECT_EQ(Format("%s!", {long_text}).size(), 301U);
    EXPECT_EQ(FormatShort("%s!", {long_text}), std::string(255, 'a'));
    EXPECT_EQ(CutShort(long_text), std::string(255, 'a'));
    EXPECT_EQ(CutShort("short"), "short");
}

} // namespace
} // namespace dw
