/*
 * Status, message and gauge calls go through a RunContext to a display that records them, and the
 * tests compare the recorded lists with the expected ones. The gauge's state can outlast a test,
 * so the fixture resets it before each one. Error texts are read from the exception thrown.
 */
#include "run/output.h"
#include "run/runcontext.h"
#include "support/recordingdisplay.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace dw {
namespace {

using testing::RecordingDisplay;

class Output : public ::testing::Test {
protected:
    // The start may itself paint a 0, so the recording is cleared after it, not before.
    void SetUp() override {
        GaugeStart(run, 1); // the gauge at 0, whatever an earlier test left
        display.Gauge.clear();
    }
    // Declared before run, which holds its address, so it is built first and destroyed last.
    RecordingDisplay display;
    RunContext run{&display, nullptr};
};

TEST_F(Output, StatusAndMessageLinesAreFormattedAndCut) {
    StatusText(run, "File %s %d / %d, %d%% finished", "A.EXE", 2, 8, 25);
    MessageLine(run, "Search Only %s", "/opt/apps");
    MessageLine(run, "%3d", 7);
    EXPECT_EQ(display.Statuses, (std::vector<std::string>{"File A.EXE 2 / 8, 25% finished"}));
    EXPECT_EQ(display.Messages, (std::vector<std::string>{"Search Only /opt/apps", "  7"}));

    // The six characters before the name leave 255 - 6 = 249 for it, and the closing quote is
    // lost.
    const std::string long_name(300, 'n');
    StatusText(run, "File \"%s\"", long_name);
    MessageLine(run, "%s", long_name);
    EXPECT_EQ(display.Statuses.back(), "File \"" + std::string(249, 'n'));
    EXPECT_EQ(display.Messages.back(), std::string(255, 'n'));

    ClearMessages(run);
    EXPECT_TRUE(display.Messages.empty());
    EXPECT_EQ(display.Clears, 1);
    EXPECT_EQ(display.Statuses.size(), 2U); // the status line keeps its text
}

TEST_F(Output, UserErrorCarriesTheFormattedMessageCut) {
    try {
        RaiseUserError("File %s Write Error", "C:\\A.EXE");
    } catch (const Exception& e) { // a user error is one of the errors shown to the user
        EXPECT_NE(dynamic_cast<const TUserException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "File C:\\A.EXE Write Error");
    }
    try {
        RaiseUserError("%s", std::string(300, 'x'));
    } catch (const TUserException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(255, 'x'));
    }
    EXPECT_EQ(std::string(TUserException(std::string(256, 'y')).what()).size(), 255U);
}

// Amounts are counted even with no display: after advancing by 5, GaugeDone gives 5.
TEST_F(Output, WithoutADisplayNothingIsShown) {
    run.SetDisplay(nullptr);
    StatusText(run, "x");
    MessageLine(run, "x");
    ClearMessages(run);
    GaugeStart(run, 10);
    GaugeAdvance(run, 5);
    EXPECT_EQ(GaugeDone(run), 5);
    EXPECT_TRUE(display.Statuses.empty() && display.Messages.empty() && display.Gauge.empty());
    run.SetDisplay(&display);
}

// Start sets the total and zeroes the count, Advance adds to the count and shows it, Show paints
// count plus amount without keeping the amount.
enum class Op { Start, Advance, Show };

struct GaugeCase {
    const char* name;
    std::vector<std::pair<Op, std::int64_t>> steps;
    std::vector<int> shown; // every value handed to the display, in order
    std::int64_t done;
};

TEST_F(Output, GaugeShowsWholePercentagesAndRepaintsOnlyOnAChange) {
    using enum Op;
    // Percentages are cut, not rounded: 33 of 200 is 16.5 and shows 16. In the first case Show
    // paints 250 + 500 of 1000 as 75 while the count stays 250. In the unchanged case the sums 1,
    // 10, 15 and 19 of 1000 give 0, 1, 1 and 1, so 1 is painted once.
    const std::vector<GaugeCase> cases = {
        {"advance then show", {{Start, 1000}, {Advance, 250}, {Show, 500}}, {25, 75}, 250},
        {"truncation", {{Start, 200}, {Advance, 33}}, {16}, 33},
        {"no total", {{Start, 0}, {Advance, 10}, {Show, 10}}, {}, 10},
        {"negative total while counting", {{Start, -1}, {Advance, 3}, {Show, 3}}, {}, 3},
        {"past 100 stays", {{Start, 100}, {Advance, 60}, {Show, 50}, {Advance, 50}}, {60}, 110},
        {"below 0 stays", {{Start, 100}, {Advance, -10}}, {}, -10},
        {"unchanged is not repainted",
         {{Start, 1000}, {Advance, 1}, {Advance, 9}, {Advance, 5}, {Show, 4}},
         {1},
         15},
        {"a new start shows 0", {{Start, 100}, {Advance, 60}, {Start, 50}}, {60, 0}, 0},
        {"64-bit amounts", {{Start, 4'000'000'000}, {Advance, 3'000'000'000}}, {75}, 3'000'000'000},
    };
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls this once per test, not per case; without it the last case's
        // percentage and recording would carry over.
        SetUp();
        for (const auto& [op, amount] : c.steps) {
            switch (op) {
            case Start:
                GaugeStart(run, amount);
                break;
            case Advance:
                GaugeAdvance(run, amount);
                break;
            case Show:
                GaugeShow(run, amount);
                break;
            }
        }
        EXPECT_EQ(display.Gauge, c.shown);
        EXPECT_EQ(GaugeDone(run), c.done);
    }
}

// Compared as unsigned, -3 would be a huge number and the first two results would swap.
TEST(MinMax, ComparesSignedValues) {
    EXPECT_EQ(MinOf(-3, 2), -3);
    EXPECT_EQ(MaxOf(-3, 2), 2);
    EXPECT_EQ(MinOf(4, 4), 4);
}

} // namespace
} // namespace dw
