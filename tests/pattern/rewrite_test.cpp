#include "pattern/patterns.h"
#include "pattern/rewrite.h"
#include "run/output.h"
#include "scan/krvseek.h"
#include "support/casename.h"
#include "support/tempdir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace dw {
namespace {

using testing::Compiled;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

bool IsFiller(char c) {
    return c >= 'G' && c <= 'Z';
}

std::string WithoutFillers(std::string line) {
    std::erase_if(line, IsFiller);
    return line;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

struct TextCase {
    const char* find;
    const char* replace;
    const char* findText;
    const char* replaceText;
};

class CanonicalTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanonicalTexts, WritesTheCompiledPatternBack) {
    const TextCase& c = GetParam();
    const TMMatch m = Compiled(c.find, c.replace);
    EXPECT_EQ(m.FindText(), c.findText);
    EXPECT_EQ(m.ReplaceText(), c.replaceText);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CanonicalTexts,
    ::testing::Values(
        TextCase{"B86C07 %1 %2 [0305]", "?? ?? ?? %2 %1 ??", "B86C07%1%2[0305]", "??????%2%1??"},
        TextCase{"B8 6C 07 ?? *08 3D", "??", "B86C07??*083D", "??????????"},
        TextCase{"b 8 a", "1", "0B080A", "01????"},
        // a run of members is one bracketed list, closed before another kind and at the end
        TextCase{"[3031][3233]", "", "[30313233]", "????"},
        TextCase{"[30] B8 [31]", "", "[30]B8[31]", "??????"},
        TextCase{"%a ?", "%A %B", "%A??", "%A%B"}, TextCase{"*8 3D", "90", "*803D", "90"},
        // a stray ] has no find position and so no canonical form
        TextCase{"]", "", "", "??"}, TextCase{"", "", "", ""}),
    [](const auto& tested) { return testing::SanitizedCaseName(tested.param.find, tested.index); });

TEST(AddFillers, AddsOnlyLettersGToZAndKeepsTheText) {
    std::mt19937 random(7);
    const std::string text = "B86C07%1%2[0305]";
    std::size_t added = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string out = AddFillers(text, random);
        EXPECT_EQ(WithoutFillers(out), text);
        added += out.size() - text.size();
    }
    // Two chances of 49 in 100 after each of 16 characters: about 15.7 letters per text.
    EXPECT_GT(added, 200U * 12);
    EXPECT_LT(added, 200U * 20);
}

TEST(AddFillers, AddsFewerWhereTheLineWouldGrowPastItsLimit) {
    std::mt19937 random(1);
    const std::string text(250, '0');
    for (int round = 0; round < 20; ++round) {
        const std::string out = AddFillers(text, random);
        EXPECT_LE(out.size(), 255U);
        EXPECT_EQ(WithoutFillers(out), text);
    }
    EXPECT_EQ(AddFillers(std::string(300, '?'), random).size(), 300U); // never cut
}

class Rewrite : public ::testing::Test {
protected:
    void LoadSource(const std::string& text) {
        WriteBytes(dir / "Pattern.Sav", text);
        source.LoadPatterns(dir / "Pattern.Sav");
    }
    std::string Write(std::uint32_t seed = 42) {
        std::mt19937 random(seed);
        WritePatterns(*source.Patterns, dir / "Pattern.KRV", random);
        return ReadBytes(dir / "Pattern.KRV");
    }
    void LoadBack() { back.LoadPatterns(dir / "Pattern.KRV"); }

    TempDir dir;
    TKRVSeek source;
    TKRVSeek back;
};

TEST_F(Rewrite, WritesTheExampleFileInCanonicalForm) {
    LoadSource("; example patterns\r\n@ 0\r\nB8 6C 07\r\n# F_0 12\r\nB86C07 %1 %2 [0305]\r\n"
               "?? ?? ?? %2 %1 ??\r\n# F_1\r\nB8 6C 07 ?? *08 3D\r\n??\r\n");
    const std::vector<std::string> lines = SplitCrLf(Write());
    std::vector<std::string> bare;
    std::transform(lines.begin(), lines.end(), std::back_inserter(bare), WithoutFillers);
    EXPECT_EQ(bare,
              (std::vector<std::string>{"@ 0", "B86C07", "# F_0", "B86C07%1%2[0305]",
                                        "??????%2%1??", "# F_1", "B86C07??*083D", "??????????"}));
    // header lines carry no fillers; pattern lines do
    EXPECT_EQ(lines[0], "@ 0");
    EXPECT_EQ(lines[2], "# F_0");
    EXPECT_NE(lines[1] + lines[3] + lines[4], "B86C07B86C07%1%2[0305]??????%2%1??");
}

TEST_F(Rewrite, IsReproducibleForOneSeed) {
    LoadSource("@ 0\nB8\n# A\nB8 01 02 03 04\n90 90\n");
    const std::string first = Write(5);
    EXPECT_EQ(Write(5), first);
    EXPECT_NE(Write(6), first);
}

// Find bytes, kinds, count and replacement actions of a record, for comparing loads.
using RecordImage = std::tuple<std::int32_t, std::string, std::string, std::string, std::string>;

std::vector<RecordImage> Images(const std::vector<std::unique_ptr<TMMatch>>& list) {
    std::vector<RecordImage> images;
    for (const auto& m : list) {
        images.emplace_back(m->ElementCount, m->FindBytes, m->FindKinds, m->ReplaceBytes,
                            m->ReplaceKinds);
    }
    return images;
}

TEST_F(Rewrite, FreeSyntaxSourceLoadsBackAsTheSameRecords) {
    LoadSource("; sources in the free syntax\n"
               "@ first\nB8 6c 07\n"
               "@ 2\n2d6C07\n"
               "  # sub-ax 7\n2D 6C 07 ? D4 0A\nCD 81 90\n"
               "# swap\nB8 6C 07 %1 %2 [03 05 0a]\n? ? ? %2 %1\n"
               "* a comment between entries\n"
               "# gap3\nB8 6C 07 ?? *8 3D\n9 1 ; comment\n"
               "# single-digits\nB8 6C 07 1 2 3\n%a KQ 4\n"
               "# fillers\nBG8 6zC 0x7 % A\nZ9Z0\n"
               "# equal-1\n2D 6C 07 01\n90 90 90 90\n"
               "# equal-2\n2D 6C 07 02\n91 91 91 91\n");
    Write();
    LoadBack();
    EXPECT_EQ(Images(back.Patterns->SchemeList), Images(source.Patterns->SchemeList));
    // Records of equal length may come back in another order: the loader sorts them again.
    auto written = Images(source.Patterns->MatchList);
    auto loaded = Images(back.Patterns->MatchList);
    std::sort(written.begin(), written.end());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, written);
    EXPECT_EQ(back.Patterns->MaxMatchLength, source.Patterns->MaxMatchLength);
    EXPECT_EQ(back.Patterns->MaxMatchSpan, source.Patterns->MaxMatchSpan);
}

TEST_F(Rewrite, NumbersRecordsInListOrderLongestFirst) {
    LoadSource("@ x\nB8\n# short 5\nB8\n??\n# long\nB8 01 02\n??\n# mid\nB8 01\n??\n");
    const auto lines = SplitCrLf(Write());
    ASSERT_EQ(lines.size(), 2U + 9U);
    EXPECT_EQ(lines[0], "@ 0");
    EXPECT_EQ(WithoutFillers(lines[2]), "# F_0");
    EXPECT_EQ(WithoutFillers(lines[3]), "B80102");
    EXPECT_EQ(WithoutFillers(lines[5]), "# F_1");
    EXPECT_EQ(WithoutFillers(lines[6]), "B801");
    EXPECT_EQ(WithoutFillers(lines[8]), "# F_2");
    LoadBack();
    EXPECT_EQ(back.Patterns->SchemeList[0]->Name, "0");
    EXPECT_EQ(back.Patterns->MatchList[0]->Name, "F_0");
    EXPECT_EQ(back.Patterns->MatchList[2]->Number, 0);
}

TEST_F(Rewrite, LinesTheLoaderWouldSkipGetAFillerInFront) {
    // A leading gap (written behind a filler letter in the source) and an anchor without a text.
    LoadSource("@ 0\nB8\n# lead\nG*02 B8 01\n90\n@ empty\n");
    const auto lines = SplitCrLf(Write());
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_TRUE(IsFiller(lines[3][0]) && lines[3].size() == 1) << lines[3];
    EXPECT_TRUE(IsFiller(lines[5][0])) << lines[5];
    EXPECT_EQ(WithoutFillers(lines[5]), "*02B801");
    LoadBack();
    EXPECT_EQ(Images(back.Patterns->SchemeList), Images(source.Patterns->SchemeList));
    EXPECT_EQ(Images(back.Patterns->MatchList), Images(source.Patterns->MatchList));
}

TEST_F(Rewrite, RecordsWithoutCountedElementsKeepTheBytesThatGaveThemTheirSchemeBit) {
    // An unclosed set counts nothing, yet its members hold the anchor; a gap may lead and split
    // the members. Without its find bytes the written record would fail the load.
    LoadSource("@ 0\nB8 6C 07\n# counted\nB8 6C 07 90\n??\n"
               "# open\n[B8 6C 07 *02 31\n??\n# lead\nG*04 [B8 6C 07\n??\n");
    ASSERT_EQ(source.Patterns->MatchList.size(), 3U);
    EXPECT_EQ(source.Patterns->MatchList[2]->ElementCount, 0);
    const std::string written = Write();
    ASSERT_NO_THROW(LoadBack()) << written;
    // The two of equal length may come back swapped: the loader sorts them again.
    auto loaded = Images(back.Patterns->MatchList);
    auto before = Images(source.Patterns->MatchList);
    std::sort(loaded.begin(), loaded.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(loaded, before);
}

TEST_F(Rewrite, LongTextsLoseFillersNeverContent) {
    // 127 literals: the canonical find text is 254 characters, the replacement too.
    std::string find;
    std::string replace;
    for (int i = 0; i < 127; ++i) {
        find += "B8";
        replace += "90";
    }
    // 127 elements of "?]": the find text is 254 characters, the replacement would be 508, all
    // of them keeps.
    std::string stray;
    for (int i = 0; i < 127; ++i) {
        stray += "?]";
    }
    LoadSource("@ 0\nB8\n@ 1\n3F\n# lits\n" + find + "\n" + replace + "\n# stray\n" + stray +
               "\n??\n");
    const auto lines = SplitCrLf(Write());
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 255U);
    }
    LoadBack();
    ASSERT_EQ(back.Patterns->MatchList.size(), 2U);
    EXPECT_EQ(Images(back.Patterns->SchemeList), Images(source.Patterns->SchemeList));
    // Written as F_0 (the stray one, longest) and F_1; reloaded they count alike and may swap.
    const auto named = [&](const std::string& name) -> const TMMatch& {
        return **std::find_if(back.Patterns->MatchList.begin(), back.Patterns->MatchList.end(),
                              [&](const auto& m) { return m->Name == name; });
    };
    const TMMatch& strayBack = named("F_0");
    const TMMatch& litsBack = named("F_1");
    EXPECT_EQ(strayBack.FindBytes, source.Patterns->MatchList[0]->FindBytes);
    EXPECT_EQ(strayBack.ElementCount, 127); // the stray ] have no canonical form
    EXPECT_EQ(strayBack.ReplaceKinds, std::string(127, static_cast<char>(ElementKind::AnyByte)));
    EXPECT_EQ(litsBack.FindBytes, source.Patterns->MatchList[1]->FindBytes);
    EXPECT_EQ(litsBack.ReplaceBytes, source.Patterns->MatchList[1]->ReplaceBytes);
}

TEST_F(Rewrite, RefusesATextThatCannotStandOnOneLine) {
    // "?12" is three characters and becomes "??12", four: 85 of them need 340.
    std::string find;
    for (int i = 0; i < 85; ++i) {
        find += "?12";
    }
    LoadSource("@ 0\n12\n# wide\n" + find + "\n??\n");
    WriteBytes(dir / "Pattern.KRV", "old");
    try {
        Write();
        FAIL() << "a text too long for one line was written";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(), "Pattern wide is too long to be written on one line");
    }
    EXPECT_EQ(ReadBytes(dir / "Pattern.KRV"), "old"); // nothing was written
}

TEST_F(Rewrite, FailsWhenTheFileCannotBeCreated) {
    LoadSource("@ 0\nB8\n");
    std::mt19937 random(1);
    EXPECT_THROW(WritePatterns(*source.Patterns, dir / "missing/Pattern.KRV", random), EInOutError);
}

} // namespace
} // namespace dw
