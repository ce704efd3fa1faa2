// Reviewed plans and offered candidates, through the built companion: a search's JSON lines kept
// by a reviewer are fixed exactly and undone byte for byte; a record the file no longer matches
// is an error that costs nothing else; the do-no-harm rules hold for a plan as for any Fix; a
// candidate the code does not prove is asked only on request and never taken by --yes-all.

#include "cli/companionfixture.h"
#include "commands/dosrun.h"
#include "commands/plan.h"
#include "commands/plancopy.h"
#include "support/dosimage.h"

#include <filesystem>
#include <sstream>

namespace dw::testing {
namespace {

// SUB AX,1900 and CMP AX,99 / JLE as Wide Search reports them: found, not fixed by their
// entries; the library's candidates are CD 81 90 and the limit raised to 199.
constexpr const char* ReportOnlyPatterns = "@ 0\r\n"
                                           "2D 6C 07\r\n"
                                           "@ 1\r\n"
                                           "3D 63 00\r\n"
                                           "# SubAx1900\r\n"
                                           "2D 6C 07\r\n"
                                           "??\r\n"
                                           "# CmpAx99\r\n"
                                           "3D 63 00 7E\r\n"
                                           "??\r\n";
const std::string SubBytes("\x2D\x6C\x07", 3);
const std::string SubFixed("\xCD\x81\x90", 3);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class CompanionPlanTest : public CompanionTest {
protected:
    // The instance lines of a search's JSON whose text holds every one of the words.
    std::string Kept(const std::string& json, const std::vector<std::string>& words) {
        std::string plan;
        for (const std::string& line : Lines(json)) {
            bool keep = line.find("\"type\":\"instance\"") != std::string::npos;
            for (const std::string& word : words) {
                keep = keep && line.find(word) != std::string::npos;
            }
            if (keep) {
                plan += line + "\n";
            }
        }
        return plan;
    }
};

TEST_F(CompanionPlanTest, AKeptSearchIsFixedExactlyAndUndoneByteForByte) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    const ProgramRun search = Companion({"search", "--json", tree.Path()});
    ASSERT_EQ(search.status, 1) << search.err;
    // The reviewer keeps the second instance of A.COM and the one of B.DLL.
    const std::string plan = Kept(search.out, {"\"offset\":2016"}) +
                             Kept(search.out, {"B.DLL", "\"candidate\":\"b86c073d9090\""});
    ASSERT_EQ(Lines(plan).size(), 2u) << search.out;
    WriteBytes(scratch / "plan.jsonl", plan);

    const ProgramRun fix = Companion({"fix", "--plan", scratch / "plan.jsonl", "--no-backup"});
    EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
    // The line, the log's find line and Undo name the same offset the JSON gave.
    EXPECT_NE(fix.out.find("  1 " + tree / "A.COM" + ",2016 Modified\n"), std::string::npos)
        << fix.out;
    EXPECT_NE(ReadBytes(dataDir + "/KRVFind.Log").find("Find In " + tree / "A.COM" + " at 2016,"),
              std::string::npos);
    const TreeSnapshot fixed = SnapshotTree(tree.Path());
    const std::string a = before.at(tree / "A.COM").bytes;
    EXPECT_EQ(fixed.at(tree / "A.COM").bytes, a.substr(0, 2016) + Patched + a.substr(2022));
    EXPECT_NE(fixed.at(tree / "lib/B.DLL").bytes, before.at(tree / "lib/B.DLL").bytes);
    EXPECT_EQ(fixed.at(tree / "lib/B.DLL").mode, before.at(tree / "lib/B.DLL").mode);
    EXPECT_EQ(fixed.at(tree / "lib/B.DLL").mtimeNanoseconds,
              before.at(tree / "lib/B.DLL").mtimeNanoseconds);

    const ProgramRun undo = Companion({"undo", tree.Path()});
    EXPECT_EQ(undo.status, 0) << undo.out;
    EXPECT_NE(undo.out.find("\" is changed back at position 2016\n"), std::string::npos);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// A year kept whole goes with its format: the JSON offers the NOPs as the proven candidate, and
// the plan that keeps its line writes the format too, both undone by Undo.
TEST_F(CompanionPlanTest, AKeptYearCarriesItsFormatIntoThePlan) {
    WriteBytes(home / "Wide.KRV", ReportOnlyPatterns);
    const std::string original = Century19Program();
    const std::string path = Put("Y.COM", original);
    const ProgramRun search =
        Companion({"search", "--json", "--patterns", home / "Wide.KRV", path});
    const std::string plan = Kept(search.out, {"\"offset\":6"});
    ASSERT_NE(plan.find("\"candidate\":\"909090\",\"proven\":true"), std::string::npos)
        << search.out;
    WriteBytes(scratch / "plan.jsonl", plan);
    const ProgramRun fix = Companion({"fix", "--plan", scratch / "plan.jsonl", "--no-backup"});
    EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
    std::string fixed = original;
    fixed.replace(6, 3, "\x90\x90\x90");
    fixed.replace(27, 8, std::string("%04d\n\0\0\0", 8));
    EXPECT_EQ(ReadBytes(path), fixed) << fix.out;
    EXPECT_NE(fix.out.find(path + ",  27 Modified"), std::string::npos) << fix.out;
    ASSERT_EQ(Companion({"undo", path}).status, 0);
    EXPECT_EQ(ReadBytes(path), original);
}

// Asked on a terminal, the fix of a year kept whole names the second place it writes.
TEST_F(CompanionPlanTest, TheQuestionNamesTheFormatAFixAlsoRewrites) {
    WriteBytes(home / "Wide.KRV", ReportOnlyPatterns);
    const std::string path = Put("Y.COM", Century19Program());
    const ProgramRun run = Companion({"fix", "--no-backup", "--patterns", home / "Wide.KRV", path},
                                     {.terminal = true, .typed = "n\n"});
    EXPECT_NE(run.err.find("Also rewrites position 27: 31 39 25 30 32 64 0A 00 -> "
                           "25 30 34 64 0A 00 00 00"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(path), Century19Program());
}

// What no longer matches is an error of its own: the status says so, the other records are
// applied, and a line that is no record is told by its number.
TEST_F(CompanionPlanTest, AStaleRecordIsAnErrorAndNothingElseIsLost) {
    BuildTree();
    const ProgramRun search = Companion({"search", "--json", tree.Path()});
    std::string plan = Kept(search.out, {"\"type\":\"instance\""});
    ASSERT_EQ(Lines(plan).size(), 3u);
    plan += "{\"type\":\"instance\",\"path\":\"" + tree / "A.COM" + "\",\"offset\":10}\n";
    WriteBytes(scratch / "plan.jsonl", plan);
    // A.COM's first instance changed after the review.
    std::string a = ReadBytes(tree / "A.COM");
    a[14] = 9;
    WriteBytes(tree / "A.COM", a);
    const TreeSnapshot before = SnapshotTree(tree.Path());

    const ProgramRun fix = Companion({"fix", "--plan", scratch / "plan.jsonl", "--no-backup"});
    EXPECT_EQ(fix.status, 2);
    EXPECT_NE(fix.out.find(tree / "A.COM" +
                           ",10 not changed: the file no longer holds the found bytes\n"),
              std::string::npos)
        << fix.out;
    EXPECT_NE(fix.out.find("line 4: no \"found\" bytes, not applied"), std::string::npos);
    EXPECT_NE(fix.err.find("2 plan record(s) not applied"), std::string::npos) << fix.err;
    EXPECT_NE(fix.out.find("               2 instance(s) modified in 2 File(s)\n"),
              std::string::npos);
    const TreeSnapshot fixed = SnapshotTree(tree.Path());
    EXPECT_EQ(fixed.at(tree / "A.COM").bytes.substr(0, 16), a.substr(0, 16));
    EXPECT_EQ(fixed.at(tree / "A.COM").bytes.substr(2016, 6), Patched);
    ASSERT_EQ(Companion({"undo", tree.Path()}).status, 0);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// A reviewer's choice does not override the rules that keep a Fix from harm.
TEST_F(CompanionPlanTest, ARecordTheRulesRefuseIsLeftAsItWas) {
    const std::string module = Filler(32) + Instance(1, 2) + Filler(32);
    // A JMP SHORT at the first byte onto the rewritten bytes (instance + 4): 2 + 34 = 36.
    std::string com = Filler(32) + Instance(1, 2) + Filler(30);
    com.replace(0, 2, std::string("\xEB\x22", 2));
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        std::int64_t offset;
        const char* note;
    } cases[] = {
        {"relocated", "R.EXE", MzProgram(module, {{32 + 4, 0}}), 0, "relocated bytes"},
        {"jump target", "J.COM", com, 32, "jump target"},
        {"32-bit", "W.TXT",
         "\x7F"
         "ELF" +
             Filler(28) + Instance(1, 2) + Filler(30),
         32, "not code"},
        // A candidate edited by hand whose last bytes begin a CMP AX,imm16 that would swallow
        // the file's next byte: the fix would cut an instruction.
        {"cut instruction", "C.COM", Filler(32) + Instance(1, 2) + Filler(30), 32,
         "the candidate cuts an instruction"},
    };
    for (const auto& c : cases) {
        const std::string path = Put(c.name, c.bytes);
        const std::int64_t offset =
            c.offset != 0 ? c.offset
                          : static_cast<std::int64_t>(c.bytes.size() - module.size()) + 32;
        const std::string candidate =
            c.name == "C.COM" ? std::string("\xB8\x6C\x07\x90\x3D\x3D", 6) : Patched;
        const PlanRecord record{path, offset, Instance(1, 2), candidate, "DATECMP", 0};
        WriteBytes(scratch / "plan.jsonl", PlanLine(record) + "\n");
        const ProgramRun fix = Companion({"fix", "--plan", scratch / "plan.jsonl", "--no-backup"});
        EXPECT_EQ(fix.status, 1) << c.what << fix.out << fix.err;
        EXPECT_NE(fix.out.find("," + std::to_string(offset) + " not changed: " + c.note),
                  std::string::npos)
            << c.what << fix.out;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what;
    }
}

TEST_F(CompanionPlanTest, UsageOfPlans) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"fix", "--plan", "p.jsonl", tree.Path()}, "fix --plan takes no target"},
        {{"search", "--plan", "p.jsonl"}, "--plan belongs to fix"},
        {{"fix", "--plan"}, "--plan needs a value"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    const ProgramRun missing = Companion({"fix", "--plan", scratch / "none.jsonl"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("can not be read"), std::string::npos) << missing.err;
}

// A candidate the code does not prove: reported with the reason unless offers are asked for,
// then asked on its own; --yes-all never takes it, on a terminal or off one. An idiom no rule
// reads is no exception: its report-only entry does not make the library's candidate proven.
TEST_F(CompanionPlanTest, UnprovenCandidatesAreAskedOnlyOnRequestAndNeverByYesAll) {
    WriteBytes(home / "Wide.KRV", ReportOnlyPatterns);
    const std::string patterns = home / "Wide.KRV";
    const struct {
        const char* what;
        std::string found, fixed;
        const char* json;
        const char* asked;
    } cases[] = {
        {"a year - 1900 of unknown origin", SubBytes, SubFixed,
         "\"candidate\":\"cd8190\",\"proven\":false", "2D 6C 07 -> CD 81 90"},
        {"a limit no rule reads", std::string("\x3D\x63\x00\x7E\x02", 5),
         std::string("\x3D\xC7\x00\x7E\x02", 5), "\"candidate\":\"3dc7007e\",\"proven\":false",
         "3D 63 00 7E -> 3D C7 00 7E"},
    };
    for (const auto& c : cases) {
        const std::string original = Filler(40) + c.found + Filler(40);
        const std::string path = Put("YEAR.COM", original);

        ProgramRun run = Companion({"search", "--json", "--patterns", patterns, path});
        EXPECT_NE(run.out.find(c.json), std::string::npos) << c.what << run.out;

        run = Companion({"fix", "--yes-all", "--no-backup", "--patterns", patterns, path});
        EXPECT_EQ(run.status, 1) << c.what;
        // The reason is the evidence's where the code was read ("origin unknown"), else "not
        // proven".
        EXPECT_NE(run.out.find(",40 not changed: "), std::string::npos) << c.what << run.out;
        EXPECT_EQ(ReadBytes(path), original) << c.what;

        // Asked, but nobody can answer: the safe answer.
        run = Companion(
            {"fix", "--yes-all", "--offer-unproven", "--no-backup", "--patterns", patterns, path});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(ReadBytes(path), original) << c.what;

        // On a terminal --yes-all still leaves the choice to the person: asked, without "Yes all".
        run = Companion(
            {"fix", "--yes-all", "--offer-unproven", "--no-backup", "--patterns", patterns, path},
            {.terminal = true, .typed = "y\n"});
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        EXPECT_NE(run.err.find("Found in file " + path + " at position 40,"), std::string::npos)
            << c.what;
        EXPECT_NE(run.err.find(c.asked), std::string::npos) << c.what << run.err;
        EXPECT_NE(run.err.find("Candidate: offered: "), std::string::npos) << c.what << run.err;
        EXPECT_NE(run.err.find("[y] Yes  [n] No  [o] No All"), std::string::npos)
            << c.what << run.err;
        EXPECT_EQ(ReadBytes(path), Filler(40) + c.fixed + Filler(40)) << c.what;
        ASSERT_EQ(Companion({"undo", path}).status, 0) << c.what;
        EXPECT_EQ(ReadBytes(path), original) << c.what;
        // The next case's Undo reads only its own Fix.
        std::filesystem::remove(dataDir + "/KRVFind.Log");
        std::filesystem::remove(dataDir + "/KRVFind.Log.Attrib");
    }
}

// Try before keeping: the plan goes into a copy of the program's folder, never the program.
TEST_F(CompanionPlanTest, APlannedCopyHoldsThePlanAndGoesWithIt) {
    const std::string program = Put("RUN/CLOCK.COM", Filler(10) + Instance(1, 2) + Filler(20));
    const std::string data = Put("RUN/CLOCK.DAT", "data");
    const std::string original = ReadBytes(program);
    const PlanRecord good{program, 10, Instance(1, 2), Patched, "DATECMP", 0};
    std::string folder;
    {
        std::vector<std::string> shown;
        const PlannedCopy copy(program, {good},
                               [&shown](const std::string& line) { shown.push_back(line); });
        folder = copy.Folder();
        EXPECT_EQ(ReadBytes(copy.Program()), Filler(10) + Patched + Filler(20));
        EXPECT_EQ(ReadBytes(folder + "/CLOCK.DAT"), "data");
        EXPECT_EQ(ReadBytes(program), original);
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.front().find(",  10 Modified"), std::string::npos) << shown.front();
    }
    EXPECT_FALSE(std::filesystem::exists(folder));

    PlanRecord stale = good;
    stale.Found = Instance(3, 4);
    PlanRecord elsewhere = good;
    elsewhere.Path = Put("OTHER/CLOCK.COM", original);
    // The desktop program tries only the marked instances of the program's own folder.
    const std::vector<PlanRecord> beside = RecordsBeside(program, {elsewhere, good});
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].Path, program);
    for (const PlanRecord& bad : {stale, elsewhere}) {
        EXPECT_THROW(PlannedCopy(program, {bad}, {}), EDosRunError);
    }
    EXPECT_EQ(ReadBytes(program), original);
}

} // namespace
} // namespace dw::testing
