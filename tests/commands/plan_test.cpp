// A plan whose record writes two places: a write that fails between them leaves no byte changed
// without the record that Undo needs.

#include "commands/plan.h"
#include "log/scanfixture.h"
#include "support/dosimage.h"
#include "support/writefault.h"

namespace dw::testing {
namespace {

class PlanWriteTest : public ScanRunTest {};

TEST_F(PlanWriteTest, AFailedSecondWriteLeavesNoChangeWithoutItsRecord) {
    const std::string original = Century19Program();
    // The year kept whole needs its format too; the file takes the first three bytes only.
    for (const std::int64_t room : {std::int64_t{0}, std::int64_t{3}}) {
        const std::string path = Put("Y.COM", original);
        std::filesystem::remove(options.LogFile);
        Plan plan;
        plan.Records.push_back(
            {path, 6, std::string("\x2d\x6c\x07", 3), std::string("\x90\x90\x90", 3), "F", 0});
        testhooks::LimitWrites(path, room);
        {
            TKRVSeek seek(&display, &questions);
            try {
                RunPlan(seek, options, plan, "p.jsonl", [] {});
                ADD_FAILURE() << room << ": no error";
            } catch (const Exception&) {
            }
        }
        testhooks::ClearWriteLimits();
        Run(ScanCommand::Undo, tree.Path());
        EXPECT_EQ(ReadBytes(path), original) << room;
    }
}

} // namespace
} // namespace dw::testing
