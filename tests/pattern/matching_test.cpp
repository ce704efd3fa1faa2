#include "pattern/mmatch.h"
#include "pattern/patterns.h"
#include "support/casename.h"

#include <gtest/gtest.h>

namespace dw {
namespace {

using testing::Bytes;
using testing::Compiled;
using testing::Hex;

int Literal(const std::string& pattern, const std::string& data) {
    const auto bytes = Bytes(data);
    return Compiled(pattern).FindLiteral(bytes.data(), static_cast<int>(bytes.size()));
}

int Match(const std::string& pattern, const std::string& data) {
    const TMMatch m = Compiled(pattern);
    const auto bytes = Bytes(data);
    MatchFrame frame;
    return m.FindMatch(bytes.data(), static_cast<int>(bytes.size()), frame);
}

struct SearchCase {
    const char* pattern;
    const char* data;
    int expected;
};

class FindLiteralCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindLiteralCases, FindsTheFirstPlaceOfTheCompiledBytes) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(Literal(c.pattern, c.data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Data, FindLiteralCases,
    ::testing::Values(SearchCase{"B8 6C 07", "", -1}, SearchCase{"", "00 01", -1},
                      SearchCase{"6C 07", "B8 6C 07", 1}, SearchCase{"6C 07", "6C 6C 07 6C 07", 1},
                      SearchCase{"6C 07", "6C 08 07", -1}, SearchCase{"6C 07", "6C", -1},
                      // kinds are not looked at: the placeholder of ?? is the byte 3F
                      SearchCase{"B8 ??", "B8 00 B8 3F", 2},
                      // a set counts one element, so only its first member is compared
                      SearchCase{"[3031]", "31 30", 1},
                      // a stray ] counts an element with no byte behind it
                      SearchCase{"B8 ]", "B8 00 B8", -1}),
    [](const auto& tested) {
        return testing::SanitizedCaseName(tested.param.pattern, tested.index);
    });

class FindMatchCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindMatchCases, FindsTheFirstStart) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(Match(c.pattern, c.data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Data, FindMatchCases,
    ::testing::Values(
        SearchCase{"B8", "", -1}, SearchCase{"", "B8", -1},
        // a gap needs at least one byte after what comes before it, even when it is last
        SearchCase{"B8 *04", "B8", -1}, SearchCase{"B8 *04", "B8 00", 0},
        SearchCase{"B8 *04 3D", "B8 3D 3D", 0}, SearchCase{"B8 *04 3D", "B8 00 00 00 00 3D", 0},
        SearchCase{"B8 *04 3D", "B8 00 00 00 00 00 3D", -1},
        // variables
        SearchCase{"%1 %1", "41 42 43 43", 2}, SearchCase{"%1 %1", "41 42", -1},
        SearchCase{"%1 ?? %1", "41 00 41", 0},
        // each start begins with every variable free
        SearchCase{"%1 %1 07", "41 41 00 42 42 07", 3},
        // a gap tries again with the variables it found them: %1 is 41 for length 0, 42 for 1
        SearchCase{"B8 *02 %1 3D %1", "B8 41 42 3D 42", 0},
        // sets
        SearchCase{"B8 [0305]", "00 B8 05", 1}, SearchCase{"B8 [0305]", "B8 04", -1},
        SearchCase{"[30][31]", "32 31", 1},
        // a leading non-literal starts at 0
        SearchCase{"?? 6C", "6C 6C", 0}, SearchCase{"[B8C8] 6C", "B8 00 C8 6C", 2},
        // variables beyond the eleven never match; a find text of only ] matches nothing
        SearchCase{"%B", "00", -1}, SearchCase{"]", "00", -1}, SearchCase{"]]", "00 00", -1}),
    [](const auto& tested) {
        return testing::SanitizedCaseName(tested.param.pattern, tested.index);
    });

TEST(FindMatch, LeavesTheBoundValuesForTheReplacement) {
    TMMatch m = Compiled("B86C07 %1 %2 [0305]", "?? ?? ?? %2 %1 ??");
    auto data = Bytes("90 B8 6C 07 11 22 05");
    MatchFrame frame;
    const int at = m.FindMatch(data.data(), static_cast<int>(data.size()), frame);
    ASSERT_EQ(at, 1);
    m.ApplyReplacement(data.data(), static_cast<int>(data.size()), at, frame);
    EXPECT_EQ(Hex(data), "90 B8 6C 07 22 11 05");
}

TEST(FindMatch, FreesWhatAnEarlierCallLeftBoundInItsFrame) {
    const TMMatch m = Compiled("%1 07");
    MatchFrame frame;
    const auto first = Bytes("41 07");
    ASSERT_EQ(m.FindMatch(first.data(), 2, frame), 0);
    const auto second = Bytes("42 07");
    EXPECT_EQ(m.FindMatch(second.data(), 2, frame), 0);
    EXPECT_EQ(frame.Values[1], 0x42);
}

TEST(FindMatch, FramesOfOnePatternDoNotMeet) {
    const TMMatch m = Compiled("%1 07", "%1 %1");
    MatchFrame a;
    MatchFrame b;
    auto first = Bytes("41 07");
    auto second = Bytes("42 07");
    ASSERT_EQ(m.FindMatch(first.data(), 2, a), 0);
    ASSERT_EQ(m.FindMatch(second.data(), 2, b), 0);
    m.ApplyReplacement(first.data(), 2, 0, a);
    m.ApplyReplacement(second.data(), 2, 0, b);
    EXPECT_EQ(Hex(first), "41 41");
    EXPECT_EQ(Hex(second), "42 42");
}

TEST(MatchAt, MatchesFromAnyFindPosition) {
    TMMatch m = Compiled("B8 %1 [0305]");
    const auto data = Bytes("00 41 05");
    bool changed = false;
    MatchFrame frame;
    EXPECT_TRUE(m.MatchAt(data.data(), 3, 1, 1, changed, frame));
    EXPECT_TRUE(changed);
    EXPECT_EQ(frame.Values[1], 0x41);
    EXPECT_FALSE(m.MatchAt(data.data(), 3, 0, 0, changed, frame));
    EXPECT_TRUE(m.MatchAt(data.data(), 3, 4, 3, changed, frame)); // nothing left to match
    EXPECT_FALSE(m.MatchAt(data.data(), 3, 0, -1, changed, frame));
}

struct ApplyCase {
    const char* find;
    const char* replace;
    const char* data;
    int position;
    const char* expected;
};

class ApplyReplacementCases : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyReplacementCases, RewritesTheInstance) {
    const ApplyCase& c = GetParam();
    TMMatch m = Compiled(c.find, c.replace);
    auto data = Bytes(c.data);
    // Matching binds the variables the replacement writes; the instance is then rewritten where
    // the case puts it.
    MatchFrame frame;
    m.FindMatch(data.data(), static_cast<int>(data.size()), frame);
    m.ApplyReplacement(data.data(), static_cast<int>(data.size()), c.position, frame);
    EXPECT_EQ(Hex(data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Data, ApplyReplacementCases,
    ::testing::Values(
        // a variable of the eleven is written whatever ElementCount is
        ApplyCase{"B8 %5 %6", "?? %6 %5", "B8 01 02", 0, "B8 02 01"},
        // a variable the find text never binds writes its last value, 0 after compiling
        ApplyCase{"B8 ??", "?? %3", "B8 77", 0, "B8 00"},
        // variables beyond the eleven keep the byte
        ApplyCase{"B8 ??", "90 %C", "B8 77", 0, "90 77"},
        // positional: actions count from the start of the instance, also across a gap
        ApplyCase{"B8 *04 3D", "90 91", "B8 00 00 3D", 0, "90 91 00 3D"},
        // outside the data nothing happens
        ApplyCase{"B8 6C", "90 90", "B8 6C", -1, "B8 6C"},
        ApplyCase{"B8 6C", "90 90", "B8 6C", 2, "B8 6C"},
        // an instance that runs past the end is rewritten only inside the data
        ApplyCase{"[30][31] ??", "90 91 92", "00 30", 1, "00 90"},
        ApplyCase{"B8 6C 07", "90 91 92", "00 B8 6C", 1, "00 90 91"}),
    [](const auto& tested) { return testing::SanitizedCaseName(tested.param.find, tested.index); });

} // namespace
} // namespace dw
