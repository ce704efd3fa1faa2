// The proof that a fix repairs and does no harm: the fixture programs and the C corpus, searched,
// fixed and undone by the built companion with the shipped pattern files, and run before and
// after in the emulated DOS machine with KORVA.SYS loaded.

#include "remedy/corpusgrade.h"
#include "scan/krvseek.h"
#include "support/tempdir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace dw::remedy {
namespace {

using dw::testing::ReadBytes;
using dw::testing::TempDir;
using dw::testing::WriteBytes;

std::string FixturePath(const std::string& name) {
    return std::string(FIXTURE_DIR) + "/" + name;
}

// An instance a fixture marks: the idiom's name and the file offset where it begins.
struct Marked {
    std::string Name;
    long Offset = 0;
    bool WideOnly = false;
};

// The fixture's symbol map lists one label per marked instance, "..@n.expect_Name" or
// "..@n.wide_Name", at its address (the program is loaded at 100h).
std::vector<Marked> MarkedInstances(const std::string& fixture) {
    std::ifstream map(FixturePath(fixture.substr(0, fixture.find('.')) + ".MAP"));
    std::vector<Marked> marked;
    std::string text;
    while (std::getline(map, text)) {
        std::istringstream fields(text);
        std::string real, virt, label;
        if (!(fields >> real >> virt >> label) || label.rfind("..@", 0) != 0)
            continue;
        const std::string tag = label.substr(label.find('.', 3) + 1); // expect_Name or wide_Name
        const std::size_t underscore = tag.find('_');
        const std::string kind = tag.substr(0, underscore);
        if (kind != "expect" && kind != "wide")
            continue;
        marked.push_back(
            {tag.substr(underscore + 1), std::stol(real, nullptr, 16) - 0x100, kind == "wide"});
    }
    std::sort(marked.begin(), marked.end(),
              [](const Marked& a, const Marked& b) { return a.Offset < b.Offset; });
    return marked;
}

// The written pattern files name their records F_0, F_1, ...; the sources give the names that
// the fixtures use. A record is the same when it compiles to the same bytes and actions.
struct PatternNames {
    std::map<std::string, std::string> SourceName; // F_n -> source name
    std::map<std::string, int> Length;             // source name -> ElementCount
};

PatternNames NamesOf(const std::string& written, const std::string& source) {
    TKRVSeek w, s;
    w.LoadPatterns(written);
    s.LoadPatterns(source);
    std::map<std::string, std::string> bySignature;
    PatternNames names;
    for (const auto& m : s.Patterns->MatchList) {
        bySignature[m->Signature()] = m->Name;
        names.Length[m->Name] = m->ElementCount;
    }
    for (const auto& m : w.Patterns->MatchList) {
        const auto it = bySignature.find(m->Signature());
        names.SourceName[m->Name] = it == bySignature.end() ? "?" + m->Name : it->second;
    }
    return names;
}

struct Reported {
    std::string Name;
    long Position = 0;
    bool operator==(const Reported&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reported& r) {
    return out << r.Name << " at " << r.Position;
}

// "Find In PATH at POSITION, (NAME)" lines of the log.
std::vector<Reported> ReadLog(const std::string& logPath, const PatternNames& names) {
    std::ifstream log(logPath);
    std::vector<Reported> reported;
    std::string text;
    while (std::getline(log, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const std::size_t at = text.rfind(" at "), open = text.rfind(", (");
        if (text.rfind("Find In ", 0) != 0 || at == std::string::npos ||
            open == std::string::npos || open < at || text.back() != ')')
            continue;
        const std::string name = text.substr(open + 3, text.size() - open - 4);
        const auto it = names.SourceName.find(name);
        reported.push_back({it == names.SourceName.end() ? name : it->second,
                            std::stol(text.substr(at + 4, open - at - 4))});
    }
    return reported;
}

// Where the log places each instance: its context starts up to 32 bytes before it, but never
// before the end of the instance taken before it (the search moves on behind every instance).
std::vector<Reported> ExpectedReports(const std::vector<Marked>& marked, bool wide) {
    std::vector<Reported> expected;
    for (const Marked& m : marked) {
        if (m.WideOnly && !wide)
            continue;
        expected.push_back({m.Name, m.Offset}); // the find line names the instance's first byte
    }
    return expected;
}

// Writes program to target and fixes it there with the shipped patterns, answering Yes to all;
// the log goes to log. Status 1 is a complete run that left instances unchanged.
void FixWithCompanion(const std::string& program, const std::string& target,
                      const std::string& log) {
    WriteBytes(target, program);
    const std::string out = log + ".out";
    ASSERT_LE(Companion("fix --yes-all --no-backup --all-files --patterns '" +
                            std::string(PATTERN_KRV) + "' --log '" + log + "' '" + target + "'",
                        out),
              1)
        << ReadBytes(out);
}

TEST(ShippedPatterns, EveryProgramHasItsOutputsOnEveryDate) {
    ASSERT_FALSE(Behaviours().empty());
    ASSERT_FALSE(CorpusBehaviours().empty());
    std::vector<Behaviour> all = Behaviours();
    if (CORPUS_BUILT)
        all.insert(all.end(), CorpusBehaviours().begin(), CorpusBehaviours().end());
    for (const Behaviour& b : all) {
        EXPECT_TRUE(std::filesystem::exists(ProgramPath(b))) << b.fixture;
        for (std::size_t i = 0; i < std::size(Dates); ++i)
            EXPECT_FALSE(b.original[i].empty() || b.fixed[i].empty()) << b.fixture << " " << i;
    }
#ifdef PASCAL_DIR
    // A compiled Pascal program's table also says what a correct program prints: the proof that
    // a fix never makes it worse rests on that.
    ASSERT_FALSE(PascalBehaviours().empty());
    for (const Behaviour& b : PascalBehaviours()) {
        EXPECT_TRUE(std::filesystem::exists(ProgramPath(b))) << b.fixture;
        for (std::size_t i = 0; i < std::size(Dates); ++i)
            EXPECT_FALSE(b.original[i].empty() || b.fixed[i].empty() || b.right[i].empty())
                << b.fixture << " " << i;
    }
#endif
}

class FixtureProof : public ::testing::TestWithParam<Behaviour> {};

TEST_P(FixtureProof, PrintsWrongBeforeRightAfterAndUndoRestoresTheBytes) {
    const Behaviour& b = GetParam();
    if (b.dir == CORPUS_DIR && !CORPUS_BUILT)
        GTEST_SKIP() << "bcc is not installed";
    const std::string original = ReadBinaryFile(ProgramPath(b));
    ASSERT_FALSE(original.empty());
    for (std::size_t i = 0; i < std::size(Dates); ++i) {
        const RunResult r = RunWithDriver(original, Dates[i]);
        ASSERT_EQ(r.Reason, StopReason::Exited) << b.fixture << ": " << r.Output;
        EXPECT_EQ(r.Output, b.original[i] + "\r\n") << b.fixture << " before the fix, date " << i;
    }

    TempDir dir;
    const std::string target = dir / b.fixture;
    const std::string log = dir / "KRVFind.Log";
    ASSERT_NO_FATAL_FAILURE(FixWithCompanion(original, target, log));
    const std::string patched = ReadBytes(target);
    EXPECT_EQ(patched.size(), original.size());
    // A fix may also change bytes without changing what is printed (a year expanded the same).
    if (b.original != b.fixed) {
        EXPECT_NE(patched, original) << ReadBytes(log + ".out");
    }

    for (std::size_t i = 0; i < std::size(Dates); ++i) {
        const RunResult r = RunWithDriver(patched, Dates[i]);
        ASSERT_EQ(r.Reason, StopReason::Exited) << b.fixture << ": " << r.Output;
        EXPECT_EQ(r.Output, b.fixed[i] + "\r\n") << b.fixture << " after the fix, date " << i;
    }
    // Never worse: right after the fix, or as before; and right wherever it was right before.
    for (std::size_t i = 0; i < std::size(Dates); ++i) {
        if (b.right[i].empty())
            continue;
        EXPECT_TRUE(b.fixed[i] == b.right[i] || b.fixed[i] == b.original[i])
            << b.fixture << " date " << i;
        if (b.original[i] == b.right[i]) {
            EXPECT_EQ(b.fixed[i], b.right[i]) << b.fixture << " made worse, date " << i;
        }
    }
    // A patch that calls the driver stops at its first call when no driver is loaded.
    if (patched.find("\xCD\x81") != std::string::npos &&
        original.find("\xCD\x81") == std::string::npos) {
        const RunResult bare = RunWithDriver(patched, Dates[1], false);
        EXPECT_EQ(bare.Reason, StopReason::NoHandler) << b.fixture;
        EXPECT_EQ(bare.Vector, 0x81) << b.fixture;
    }

    ASSERT_LE(Companion("undo --all-files --log '" + log + "' '" + target + "'", dir / "undo.out"),
              1)
        << ReadBytes(dir / "undo.out");
    EXPECT_EQ(ReadBytes(target), original) << b.fixture << " after undo";
}

std::string ProgramName(const ::testing::TestParamInfo<Behaviour>& param) {
    const std::string& name = param.param.fixture;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureProof, ::testing::ValuesIn(Behaviours()), ProgramName);
// Compiler output nobody on the team wrote: the judge of the patterns.
INSTANTIATE_TEST_SUITE_P(CCorpus, FixtureProof, ::testing::ValuesIn(CorpusBehaviours()),
                         ProgramName);
#ifdef PASCAL_DIR
INSTANTIATE_TEST_SUITE_P(Pascal, FixtureProof, ::testing::ValuesIn(PascalBehaviours()),
                         ProgramName);
#endif

// Every compiled program, fixed with `fix --yes-all` as a user would: the table of grades, none
// made worse on any date, at least a third of the broken ones repaired, Undo byte-identical.
TEST(CorpusGrade, FixYesAllRepairsAThirdOfTheBrokenAndMakesNoneWorse) {
    const std::vector<Behaviour> programs = CompiledPrograms(true);
    if (programs.empty())
        GTEST_SKIP() << "no compiler corpus is built";
    std::map<Grade, int> counts;
    std::ostringstream table;
    table << GradeHeader();
    for (const Behaviour& b : programs) {
        ASSERT_FALSE(b.right[0].empty()) << b.fixture << " has no right outputs";
        const std::string original = ReadBinaryFile(ProgramPath(b));
        TempDir dir;
        const std::string target = dir / b.fixture;
        const std::string log = dir / "KRVFind.Log";
        ASSERT_NO_FATAL_FAILURE(FixWithCompanion(original, target, log));
        const std::vector<std::string> before = OutputsOnEveryDate(original);
        const std::vector<std::string> after = OutputsOnEveryDate(ReadBytes(target));
        const std::vector<std::string> right = RightOutputs(b);
        const Grade g = GradeOf(before, after, right);
        ++counts[g];
        table << GradeRow(b, before, after, right, g);
        EXPECT_NE(g, Grade::Worse) << b.fixture << ": " << ReadBytes(log + ".out");
        ASSERT_LE(
            Companion("undo --all-files --log '" + log + "' '" + target + "'", dir / "undo.out"), 1)
            << ReadBytes(dir / "undo.out");
        EXPECT_EQ(ReadBytes(target), original) << b.fixture << " after undo";
    }
    const int broken = static_cast<int>(programs.size()) - counts[Grade::Right];
    table << "broken " << broken << ": repaired " << counts[Grade::Repaired] << ", partly "
          << counts[Grade::Partly] << ", unchanged " << counts[Grade::Unchanged] << ", worse "
          << counts[Grade::Worse] << "; right before and after " << counts[Grade::Right] << "\n";
    std::cout << table.str();
    EXPECT_EQ(counts[Grade::Worse], 0);
    EXPECT_GE(3 * counts[Grade::Repaired], broken) << table.str();
}

// The end of each instance's message-area line after `fix --yes-all` on real compiler output: a
// rule that proves the site writes it, and each site left alone names what the code shows.
TEST(CorpusGrade, EachSiteEndsItsLineWithWhatTheCodeShows) {
    const struct {
        bool pascal;
        const char* program;
        std::vector<std::string> ends;
    } cases[] = {
        {false, "BIOSCLOCK.COM", {"Modified"}}, // the clock's yy + 1900
        {false, "SETDATE.COM", {"Modified"}},   // to the set-date call
        {false, "LEAPFULL.COM", {"Modified"}},  // leap rule, today
        {false, "LEAPOK.COM", {"not changed: the 400-year rule is there"}},
        {false, "AGE.COM", {"not changed: origin unknown"}}, // a stored birth year
        {false, "DAYCOUNT.COM", {"not changed: used in arithmetic"}},
        {false, "TEXT19.COM", {"not changed: a literal 19 before the digits"}},
        {false, "FMT19.COM", {"Modified", "Modified"}}, // the year kept whole, "19%02d" made "%04d"
        {false, "DATELINE.COM", {"Modified", "not changed: shown as a whole number"}},
        {false, "YYMMDD.COM", {"not changed: use not followed"}}, // sprintf into a sort key
        {false, "SHOWCOUNT.COM", {"Modified", "not changed: used in arithmetic"}},
        {false, "NOWBORN.COM", {"Modified", "not changed: origin unknown"}},
        {false, "EXPFIELD.COM", {"not changed: compared with another value", "Modified"}},
        {true, "SHOWDATE.COM", {"Modified"}}, // yy padded with '0'
        {true, "FIELD.COM", {"Modified"}},    // yy div 10, mod 10
        {true, "WIDTH.COM", {"Modified", "not changed: no two-digit use"}}, // YY:2, then Since
        {true, "YYCHECK.COM", {"not changed: range check only"}},
        {true, "TWODIGIT.COM", {"Modified"}}, // Year mod 100 + 1900
        {true, "BIOSDATE.COM", {"Modified"}}, // century through Intr
        {true, "LEAPIN.COM", {"Modified"}},
        {true,
         "SINCE.COM",
         {"not changed: used in arithmetic", "not changed: not today's two-digit year"}},
        {true,
         "MIXED.COM",
         {"Modified", "not changed: used in arithmetic", "Modified", "not changed: origin unknown",
          "not changed: compared with another value", "Modified"}},
    };
    for (const auto& c : cases) {
#ifdef PASCAL_DIR
        const std::string dirOf = c.pascal ? PASCAL_DIR : CORPUS_DIR;
#else
        if (c.pascal)
            continue;
        const std::string dirOf = CORPUS_DIR;
#endif
        if (!c.pascal && !CORPUS_BUILT)
            continue;
        TempDir dir;
        const std::string target = dir / c.program;
        const std::string log = dir / "KRVFind.Log";
        ASSERT_NO_FATAL_FAILURE(
            FixWithCompanion(ReadBinaryFile(dirOf + "/" + c.program), target, log));
        std::ifstream out(log + ".out");
        std::vector<std::string> ends;
        for (std::string line; std::getline(out, line);) {
            const std::size_t name = line.find(target + ",");
            if (name == std::string::npos)
                continue;
            const std::size_t end = line.find_first_not_of(" 0123456789", name + target.size() + 1);
            ends.push_back(end == std::string::npos ? "" : line.substr(end));
        }
        EXPECT_EQ(ends, c.ends) << c.program;
    }
}

// Search and Wide Search over every fixture: exactly the marked instances, by name and position.
void ExpectReportsOfEveryFixture(const char* command, const char* patterns, const char* source,
                                 bool wide) {
    const PatternNames names = NamesOf(patterns, source);
    for (const auto& [name, sourceName] : names.SourceName)
        ASSERT_NE(sourceName[0], '?') << name << " of " << patterns << " is in no source entry";
    for (const Behaviour& b : Behaviours()) {
        TempDir dir;
        const std::string target = dir / b.fixture;
        WriteBytes(target, ReadBinaryFile(FixturePath(b.fixture)));
        const std::string log = dir / "KRVFind.Log";
        ASSERT_LE(Companion(std::string(command) + " --all-files --patterns '" + patterns +
                                "' --log '" + log + "' '" + target + "'",
                            dir / "out"),
                  1)
            << ReadBytes(dir / "out");
        const auto marked = MarkedInstances(b.fixture);
        EXPECT_EQ(ReadLog(log, names), ExpectedReports(marked, wide)) << b.fixture;
        EXPECT_EQ(ReadBytes(target), ReadBinaryFile(FixturePath(b.fixture))) << "a search wrote";
    }
}

TEST(FixtureSearch, PatternKrvReportsExactlyTheFixableInstances) {
    ExpectReportsOfEveryFixture("search", PATTERN_KRV, PATTERN_SAV, false);
}

TEST(FixtureSearch, SearchKrvAlsoReportsTheReportOnlyIdioms) {
    ExpectReportsOfEveryFixture("wide", SEARCH_KRV, SEARCH_SAV, true);
}

// What bcc makes of the corpus: Search with the fix patterns names the candidates, Wide Search
// each program's idioms, in file order.
TEST(CorpusSearch, WideSearchNamesTheIdiomsThatBccEmits) {
    if (!CORPUS_BUILT)
        GTEST_SKIP() << "bcc is not installed";
    // Search (Pattern.KRV) names the candidates a Fix decides on; Wide Search names them too,
    // with the report-only idioms besides.
    const std::map<std::string, std::vector<std::string>> idioms = {
        {"AGE.COM", {"AddAx1900"}},
        {"BIOSCLOCK.COM", {"AddAx1900"}},
        {"DATELINE.COM", {"SubAx1900ByAdd", "SubAx1900ByAdd"}},
        {"DAYCOUNT.COM", {"SubAx1900ByAdd"}},
        {"EXPIRY.COM", {"SubAx1900ByAdd"}},
        {"FILEDATE.COM", {"FileDateYearShr"}},
        {"FMT19.COM", {"SubAx1900ByAdd", "Format19"}},
        {"LEAPFULL.COM", {"LeapModHelper"}},
        {"LEAPFUNC.COM", {"LeapModHelperJnz"}},
        {"LEAPOK.COM", {"LeapModHelperJnz"}},
        {"RANGEMEM.COM", {"SubAx1900ByAdd", "CmpAx99", "AddAx1900"}},
        {"RANGEREG.COM", {"CmpAx100Signed", "SubAx1900ByAdd", "AddAx1900"}},
        {"SETDATE.COM", {"Mod100Helper", "AddAx1900"}},
        {"SINCE1900.COM", {"SubAx1900ByAdd", "AddAx1900"}},
        {"TEXT19.COM", {"SubAx1900ByAdd", "MovAlText19"}},
        {"YYMMDD.COM", {"SubAx1900ByAdd"}},
        {"EXPFIELD.COM", {"SubAx1900ByAdd", "SubAx1900ByAdd", "CmpAx99"}},
        {"NOWBORN.COM", {"AddAx1900", "AddAx1900"}},
        {"SHOWCOUNT.COM", {"SubAx1900ByAdd", "SubAx1900ByAdd"}},
    };
    const std::set<std::string> wideOnly = {"FileDateYearShr", "Format19",     "CmpAx99",
                                            "CmpAx100Signed",  "Mod100Helper", "MovAlText19"};
    ASSERT_EQ(idioms.size(), CorpusBehaviours().size());
    const PatternNames fixNames = NamesOf(PATTERN_KRV, PATTERN_SAV);
    const PatternNames wideNames = NamesOf(SEARCH_KRV, SEARCH_SAV);
    for (const Behaviour& b : CorpusBehaviours()) {
        TempDir dir;
        const std::string target = dir / b.fixture;
        WriteBytes(target, ReadBinaryFile(ProgramPath(b)));
        for (const bool wide : {false, true}) {
            const std::string log = dir / (wide ? "wide.log" : "search.log");
            ASSERT_LE(Companion(std::string(wide ? "wide" : "search") +
                                    " --all-files --patterns '" +
                                    (wide ? SEARCH_KRV : PATTERN_KRV) + "' --log '" + log + "' '" +
                                    target + "'",
                                dir / "out"),
                      1)
                << ReadBytes(dir / "out");
            std::vector<std::string> reported;
            for (const Reported& r : ReadLog(log, wide ? wideNames : fixNames))
                reported.push_back(r.Name);
            std::vector<std::string> expected;
            for (const std::string& name : idioms.at(b.fixture))
                if (wide || wideOnly.count(name) == 0)
                    expected.push_back(name);
            EXPECT_EQ(reported, expected) << b.fixture << (wide ? " wide" : " search");
        }
    }
}

// An MZ program whose loader-relocated word lies inside a fix pattern (SUB AX,imm / AAM, the
// immediate a segment value). The instance is still reported, but a Fix must leave the relocated
// bytes alone: written over, the loader adds the load segment to the fix's own bytes and the
// program breaks on every date. Undo gives the file back byte for byte.
// Passes once the Fix knows MZ relocations (the executable-format work); until then the Fix
// writes INT 81h over the word and the relocated program stops at INT 91h.
TEST(MzProof, RelocatedBytesAreNeverFixed) {
    const std::string original = ReadBinaryFile(FixturePath("RELOCAT.EXE"));
    const auto runAll = [](const std::string& program) {
        std::vector<std::string> outputs;
        for (const DosDate& date : Dates) {
            DosMachine machine(date);
            machine.LoadDriver(ReadBinaryFile(KORVA_SYS_PATH), "C:\\DATEWISE\\KORVA.SYS 1950");
            const RunResult r = machine.RunExe(program);
            outputs.push_back(r.Reason == StopReason::Exited
                                  ? r.Output
                                  : "stopped (vector " + std::to_string(r.Vector) +
                                        "): " + r.Output);
        }
        return outputs;
    };
    const std::vector<std::string> right(std::size(Dates), "RELOC 00\r\n");
    ASSERT_EQ(runAll(original), right);

    TempDir dir;
    const std::string target = dir / "RELOCAT.EXE";
    const std::string log = dir / "KRVFind.Log";
    ASSERT_NO_FATAL_FAILURE(FixWithCompanion(original, target, log));
    const std::vector<Reported> reported = ReadLog(log, NamesOf(PATTERN_KRV, PATTERN_SAV));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].Name, "SubAx1900Aam");
    EXPECT_EQ(runAll(ReadBytes(target)), right) << "the fix broke the relocated program";
    EXPECT_EQ(ReadBytes(target), original) << "the fix wrote over relocated bytes";

    ASSERT_LE(Companion("undo --all-files --log '" + log + "' '" + target + "'", dir / "undo.out"),
              1)
        << ReadBytes(dir / "undo.out");
    EXPECT_EQ(ReadBytes(target), original) << "after undo";
}

// Year arithmetic as 32-bit code has it: the 16-bit fixes must never take it for theirs (INT 81h
// would crash a Win32 program), and Wide Search names it. The pieces lie 2 KB apart, in NOPs.
#ifdef PASCAL_DIR
// What Search and Wide Search name in each compiled Pascal program, in file order
// (pascal/reports.txt: "PROGRAM search|wide NAME..."); the compiler places the code, so the
// positions are not pinned here.
TEST(PascalSearch, EachCommandNamesTheListedInstances) {
    std::ifstream in(PASCAL_REPORTS);
    ASSERT_TRUE(in) << PASCAL_REPORTS;
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string program, command;
        fields >> program >> command;
        const bool wide = command == "wide";
        std::vector<std::string> expected{std::istream_iterator<std::string>(fields), {}};
        TempDir dir;
        const std::string target = dir / program;
        WriteBytes(target, ReadBinaryFile(std::string(PASCAL_DIR) + "/" + program));
        const std::string log = dir / "KRVFind.Log";
        const char* patterns = wide ? SEARCH_KRV : PATTERN_KRV;
        // 0: nothing found, 1: found; both are a complete run.
        ASSERT_LE(Companion(command + " --all-files --patterns '" + patterns + "' --log '" + log +
                                "' '" + target + "'",
                            dir / "out"),
                  1)
            << ReadBytes(dir / "out");
        std::vector<std::string> reported;
        for (const Reported& r : ReadLog(log, NamesOf(patterns, wide ? SEARCH_SAV : PATTERN_SAV)))
            reported.push_back(r.Name);
        EXPECT_EQ(reported, expected) << program << " " << command;
        ++checked;
    }
    EXPECT_EQ(checked, 2 * static_cast<int>(PascalBehaviours().size()));
}
#endif

TEST(FixtureSearch, ThirtyTwoBitCodeIsReportedNeverFixed) {
    const struct {
        const char* bytes;
        std::size_t length;
        const char* name;
    } pieces[] = {
        {"\x05\x6C\x07\x00\x00\x89\x45\xF8", 8, "AddEax1900"},    // add eax,1900
        {"\x2D\x6C\x07\x00\x00\x89\x45\xF8", 8, "SubEax1900"},    // sub eax,1900
        {"\x81\xC1\x6C\x07\x00\x00\x89\xC8", 8, "AddSubReg1900"}, // add ecx,1900
        {"\x81\xE9\x6C\x07\x00\x00\x89\xC8", 8, "AddSubReg1900"}, // sub ecx,1900
        {"\x8D\x88\x6C\x07\x00\x00\x51\xE8", 8, "LeaYear1900"},   // lea ecx,[eax+1900]
        {"\x8B\xC1\x2D\x6C\x07\x00\x00\x50", 8, "SubEax1900"},    // mov eax,ecx; sub
    };
    std::string image;
    std::vector<std::string> names;
    for (const auto& piece : pieces) {
        image += std::string(2048, '\x90');
        image += std::string(piece.bytes, piece.length);
        names.push_back(piece.name);
    }
    image += std::string(2048, '\x90');

    TempDir dir;
    const std::string target = dir / "WIN32.DLL";
    WriteBytes(target, image);
    for (const bool wide : {false, true}) {
        const std::string log = dir / (wide ? "wide.log" : "search.log");
        ASSERT_LE(Companion(std::string(wide ? "wide" : "search") + " --all-files --patterns '" +
                                (wide ? SEARCH_KRV : PATTERN_KRV) + "' --log '" + log + "' '" +
                                target + "'",
                            dir / "out"),
                  1)
            << ReadBytes(dir / "out");
        // Each piece lies in a window of its own, where the context start follows the reads.
        std::vector<std::string> reported;
        for (const Reported& r : ReadLog(log, wide ? NamesOf(SEARCH_KRV, SEARCH_SAV)
                                                   : NamesOf(PATTERN_KRV, PATTERN_SAV)))
            reported.push_back(r.Name);
        EXPECT_EQ(reported, wide ? names : std::vector<std::string>{});
    }
}

// The build writes the files with a fixed seed: writing the sources again gives the same bytes.
TEST(ShippedPatterns, AreWhatTheSourcesGiveWithTheFixedSeed) {
    TempDir dir;
    for (const auto& [source, shipped] :
         {std::pair{PATTERN_SAV, PATTERN_KRV}, std::pair{SEARCH_SAV, SEARCH_KRV}}) {
        const std::string again = dir / "again.KRV";
        ASSERT_EQ(std::system(("'" + std::string(REWRITE_PATH) + "' '" + source + "' '" + again +
                               "' --seed " + PATTERN_SEED)
                                  .c_str()),
                  0);
        EXPECT_EQ(ReadBytes(again), ReadBytes(shipped)) << shipped;
    }
}

TEST(ShippedPatterns, WideFileHoldsEveryFixAndFixFileOnlyRewritingEntries) {
    TKRVSeek fix, wide;
    fix.LoadPatterns(PATTERN_KRV);
    wide.LoadPatterns(SEARCH_KRV);
    std::vector<std::string> wideSignatures;
    for (const auto& m : wide.Patterns->MatchList)
        wideSignatures.push_back(m->Signature());
    for (const auto& m : fix.Patterns->MatchList) {
        EXPECT_NE(std::find(wideSignatures.begin(), wideSignatures.end(), m->Signature()),
                  wideSignatures.end())
            << m->Name << " of Pattern.KRV is missing from Search.KRV";
        // Every fix entry writes something; a keep-all replacement belongs to Wide Search only.
        EXPECT_NE(m->ReplaceKinds.find(static_cast<char>(ElementKind::Literal)), std::string::npos)
            << m->Name;
    }
}

} // namespace
} // namespace dw::remedy
