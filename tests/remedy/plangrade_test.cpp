// A reviewed plan, as a careful user makes one: Wide Search's JSON lines of each compiled program,
// each candidate tried on the program with `fix --plan` and run dated, kept where it mends a date
// and harms none; the kept lines then applied as one plan, graded on the four dates, and undone.

#include "remedy/corpusgrade.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>

namespace dw::remedy {
namespace {

using dw::testing::ReadBytes;
using dw::testing::TempDir;
using dw::testing::WriteBytes;

// The instance lines of a Wide Search's JSON that carry a candidate.
std::vector<std::string> CandidateLines(const std::string& json) {
    std::vector<std::string> lines;
    std::istringstream in(json);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"type\":\"instance\"") != std::string::npos &&
            line.find("\"candidate\":\"\"") == std::string::npos &&
            line.find("\"candidate\":\"") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

std::string PlanOf(const std::vector<std::string>& lines) {
    std::string plan;
    for (const std::string& line : lines)
        plan += line + "\n";
    return plan;
}

// The words of an output that stand where the right output has the same word: a reviewer reads
// a line of several dates field by field.
std::vector<bool> RightWords(const std::string& output, const std::string& right) {
    std::istringstream got(output), want(right);
    std::vector<bool> words;
    for (std::string w; want >> w;) {
        std::string g;
        words.push_back(static_cast<bool>(got >> g) && g == w);
    }
    return words;
}

// Whether after keeps every word that now is right and makes one more right.
bool Mends(const std::vector<std::string>& now, const std::vector<std::string>& after,
           const std::vector<std::string>& right) {
    bool more = false;
    for (std::size_t i = 0; i < right.size(); ++i) {
        const std::vector<bool> was = RightWords(now[i], right[i]);
        const std::vector<bool> is = RightWords(after[i], right[i]);
        for (std::size_t k = 0; k < was.size(); ++k) {
            if (was[k] && !is[k])
                return false;
            more = more || (!was[k] && is[k]);
        }
    }
    return more;
}

class Program {
public:
    explicit Program(const Behaviour& b)
        : original_(ReadBinaryFile(ProgramPath(b))), target_(dir_ / b.fixture) {
        WriteBytes(target_, original_);
    }

    const std::string& Original() const { return original_; }
    const std::string& Target() const { return target_; }
    std::string Path(const char* name) const { return dir_ / name; }

    std::string WideJson() const {
        const std::string out = Path("wide.json");
        EXPECT_LE(Companion("wide --json --all-files --patterns '" + std::string(SEARCH_KRV) +
                                "' '" + target_ + "'",
                            out),
                  1)
            << ReadBytes(out);
        return ReadBytes(out);
    }

    // The program with plan applied, as fix --plan leaves it; the program's own bytes are put
    // back unless keep.
    std::string Applied(const std::vector<std::string>& plan, const char* log, bool keep) const {
        WriteBytes(target_, original_);
        WriteBytes(Path("plan.jsonl"), PlanOf(plan));
        const std::string out = Path("plan.out");
        const int status = Companion("fix --plan '" + Path("plan.jsonl") + "' --no-backup --log '" +
                                         Path(log) + "'",
                                     out);
        EXPECT_LE(status, 1) << ReadBytes(out);
        const std::string patched = ReadBytes(target_);
        if (!keep)
            WriteBytes(target_, original_);
        return patched;
    }

private:
    TempDir dir_;
    std::string original_;
    std::string target_;
};

TEST(PlanGrade, AReviewedPlanRepairsFourInFiveOfTheBrokenAndMakesNoneWorse) {
    const std::vector<Behaviour> programs = CompiledPrograms(true);
    if (programs.empty())
        GTEST_SKIP() << "no compiler corpus is built";
    std::map<Grade, int> counts;
    std::ostringstream table, kept;
    table << GradeHeader();
    for (const Behaviour& b : programs) {
        const Program program(b);
        const std::vector<std::string> right = RightOutputs(b);
        const std::vector<std::string> before = OutputsOnEveryDate(program.Original());
        // The reviewer tries each candidate on top of those kept so far.
        std::vector<std::string> plan;
        std::vector<std::string> now = before;
        for (const std::string& line : CandidateLines(program.WideJson())) {
            std::vector<std::string> trial = plan;
            trial.push_back(line);
            const std::vector<std::string> after =
                OutputsOnEveryDate(program.Applied(trial, "trial.log", false));
            if (Mends(now, after, right)) {
                plan = trial;
                now = after;
            }
        }
        const std::vector<std::string> after =
            OutputsOnEveryDate(program.Applied(plan, "KRVFind.Log", true));
        EXPECT_EQ(after, now) << b.fixture << ": the plan does what its trials did";
        const Grade g = GradeOf(before, after, right);
        ++counts[g];
        table << GradeRow(b, before, after, right, g);
        kept << TableName(b) << plan.size() << " kept\n";
        EXPECT_NE(g, Grade::Worse) << b.fixture;
        const std::string undone = program.Path("undo.out");
        ASSERT_LE(Companion("undo --all-files --log '" + program.Path("KRVFind.Log") + "' '" +
                                program.Target() + "'",
                            undone),
                  1)
            << ReadBytes(undone);
        EXPECT_EQ(ReadBytes(program.Target()), program.Original()) << b.fixture << " after undo";
    }
    const int broken = static_cast<int>(programs.size()) - counts[Grade::Right];
    table << "broken " << broken << ": repaired " << counts[Grade::Repaired] << ", partly "
          << counts[Grade::Partly] << ", unchanged " << counts[Grade::Unchanged] << ", worse "
          << counts[Grade::Worse] << "; right before and after " << counts[Grade::Right] << "\n";
    std::cout << table.str() << kept.str();
    EXPECT_EQ(counts[Grade::Worse], 0);
    EXPECT_GE(5 * counts[Grade::Repaired], 4 * broken) << table.str();
}

} // namespace
} // namespace dw::remedy
