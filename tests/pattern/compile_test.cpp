#include "pattern/mmatch.h"
#include "pattern/patterns.h"
#include "run/output.h"
#include "support/casename.h"

#include <gtest/gtest.h>

namespace dw {
namespace {

using testing::Compiled;
using testing::Hex;
using testing::Kinds;

TEST(NextSymbol, SkipsFillerLettersAndTellsTheTwoKindsOfEnd) {
    std::size_t p = 0;
    const std::string text = "xGa;";
    const Symbol a = NextSymbol(text, p);
    EXPECT_EQ(a.type, Symbol::Type::Digit);
    EXPECT_EQ(a.value, 10);
    EXPECT_EQ(p, 3U); // the filler letters x and G were consumed with it
    EXPECT_EQ(NextSymbol(text, p).type, Symbol::Type::End);
    EXPECT_EQ(p, 4U); // an End made by ";" consumed it
    EXPECT_EQ(NextSymbol(text, p).type, Symbol::Type::End);
    EXPECT_EQ(p, 4U); // the end of the text consumes nothing

    std::size_t q = 0;
    const Symbol high = NextSymbol("\x80", q);
    EXPECT_EQ(high.type,
              Symbol::Type::Char); // characters of code 128 and above stand for themselves
    EXPECT_EQ(static_cast<unsigned char>(high.ch), 0x80);
}

struct FindCase {
    const char* text;
    const char* bytes;
    const char* kinds;
    int elements;
};

class CompileFindCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(CompileFindCases, CompilesBytesKindsAndCount) {
    const FindCase& c = GetParam();
    const TMMatch m = Compiled(c.text);
    EXPECT_EQ(Hex(m.FindBytes), c.bytes);
    EXPECT_EQ(Kinds(m.FindKinds), c.kinds);
    EXPECT_EQ(m.ElementCount, c.elements);
    EXPECT_EQ(m.ReplaceBytes.size(), static_cast<std::size_t>(c.elements));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompileFindCases,
    ::testing::Values(
        // the records of the example pattern file
        FindCase{"B86C07 %1 %2 [0305]", "B8 6C 07 01 02 03 05", "LLLVVSS", 6},
        FindCase{"B8 6C 07 ?? *08 3D", "B8 6C 07 3F 08 3D", "LLLAGL", 5},
        // a single digit takes the next symbol as its second, whatever it is
        FindCase{"B 8", "0B 08", "LL", 2}, FindCase{"B8 0;CE", "B8 00 CE", "LLL", 3},
        FindCase{"B8 00 ;CE", "B8 00", "LL", 2},
        // filler letters are skipped everywhere, also inside a byte and after %
        FindCase{"BG8", "B8", "L", 1}, FindCase{"%G1", "01", "V", 1},
        FindCase{"KB8zz6cQ", "B8 6C", "LL", 2},
        // ? and ?? are one element; another symbol after ? is read again
        FindCase{"?", "3F", "A", 1}, FindCase{"???", "3F 3F", "AA", 2},
        FindCase{"?5", "3F 05", "AL", 2}, FindCase{"?G5", "3F 05", "AL", 2},
        FindCase{"?;5", "3F", "A", 1},
        // gaps: missing digits count as 0 and the count does not change
        FindCase{"*8 3D", "80 3D", "GL", 1}, FindCase{"*", "00", "G", 0},
        // variables: %A names variable 10, a non-digit after % names 0 and is dropped
        FindCase{"%A %a %F", "0A 0A 0F", "VVV", 3}, FindCase{"%,5", "00 05", "VL", 2},
        // sets: ] counts one element, also alone; adjacent sets form one run
        FindCase{"]", "", "", 1}, FindCase{"[3031][3233]", "30 31 32 33", "SSSS", 2},
        FindCase{"[30?31]", "30 3F 31", "SAS", 2},
        // control characters end the text; other characters are ignored
        FindCase{"B8\t6C", "B8", "L", 1},
        FindCase{"\x01"
                 "B8",
                 "", "", 0},
        FindCase{"\xB8 05 \x7F", "05", "L", 1}, FindCase{"", "", "", 0}),
    [](const auto& tested) { return testing::SanitizedCaseName(tested.param.text, tested.index); });

TEST(CompileFind, ReadsOnlyTheFirst255Characters) {
    // 300 zeros: within 255 characters, 127 bytes of two digits and one of a single digit.
    const TMMatch m = Compiled(std::string(300, '0'));
    EXPECT_EQ(m.ElementCount, 128);
    EXPECT_EQ(m.FindBytes.size(), 128U);
}

TEST(CompileFind, ResetsTheReplacementOfAnEarlierCompile) {
    TMMatch m = Compiled("%1");
    m.CompileFind("%1 %2");
    EXPECT_EQ(Kinds(m.ReplaceKinds), "LL");
    EXPECT_EQ(Hex(m.ReplaceBytes), "00 00");
}

struct ReplaceCase {
    const char* find;
    const char* replace;
    const char* bytes;
    const char* kinds;
};

class CompileReplaceCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(CompileReplaceCases, GivesOneActionPerCountedElement) {
    const ReplaceCase& c = GetParam();
    const TMMatch m = Compiled(c.find, c.replace);
    EXPECT_EQ(Hex(m.ReplaceBytes), c.bytes);
    EXPECT_EQ(Kinds(m.ReplaceKinds), c.kinds);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompileReplaceCases,
    ::testing::Values(
        ReplaceCase{"B86C07 %1 %2 [0305]", "?? ?? ?? %2 %1 ??", "3F 3F 3F 02 01 3F", "AAAVVA"},
        ReplaceCase{"B8 6C 07 ?? *08 3D", "??", "3F 3F 3F 3F 3F", "AAAAA"},
        // a surplus is ignored, a short text keeps the remaining bytes
        ReplaceCase{"B8", "90 91", "90", "L"}, ReplaceCase{"B8 6C 07", "90", "90 3F 3F", "LAA"},
        // ";" ends the replacement as it ends a find text: the rest is kept
        ReplaceCase{"B8 6C 07", "90;91 92", "90 3F 3F", "LAA"},
        ReplaceCase{"B8 6C 07", "90\t91 92", "90 3F 3F", "LAA"},
        // ... unless a single digit takes it as its second symbol, as in a find text
        ReplaceCase{"B8 6C", "9;1", "09 01", "LL"},
        // brackets and * use no position: *08 is the literal 08
        ReplaceCase{"B8 6C", "*08 90", "08 90", "LL"}, ReplaceCase{"B8 6C", "[90]", "90 3F", "LA"},
        ReplaceCase{"B8 6C 07", "?5 %B", "3F 05 0B", "ALV"}, ReplaceCase{"", "90", "", ""}),
    [](const auto& tested) { return testing::SanitizedCaseName(tested.param.find, tested.index); });

struct HeaderCase {
    const char* line;
    const char* name;
    int number;
};

class ParseHeaderCases : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseHeaderCases, ReadsNameAndNumber) {
    const HeaderCase& c = GetParam();
    TMMatch m;
    m.Number = 99;
    m.ParseHeader(c.line);
    EXPECT_EQ(m.Name, c.name);
    EXPECT_EQ(m.Number, c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseHeaderCases,
    ::testing::Values(HeaderCase{"@ 0", "0", 0}, HeaderCase{"# F_0 12", "F_0", 12},
                      HeaderCase{"# F_3, 7", "F_3", 0}, HeaderCase{"#", "", 0},
                      HeaderCase{" \t xx#Name -5", "Name", -5}, HeaderCase{"#A;comment 5", "A", 0},
                      HeaderCase{"#A\t 7", "A", 7}, HeaderCase{"# B.1 7", "B", 0},
                      HeaderCase{"#Max +32767", "Max", 32767},
                      HeaderCase{"@Min -32768", "Min", -32768}),
    [](const auto& tested) { return testing::SanitizedCaseName(tested.param.line, tested.index); });

TEST(ParseHeader, FailsWithThePlatformsTexts) {
    TMMatch m;
    try {
        m.ParseHeader("B8 6C 07");
        FAIL() << "a line without a marker was taken as a header";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(), "Pattern file is invalid or modified,(B8 6C 07)");
    }
    try {
        m.ParseHeader("; # F_0");
        FAIL() << "a marker after a comment sign was found";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(), "Pattern file is invalid or modified,(; # F_0)");
    }
    for (const char* token : {"12x", "-", "1-2", "99999999999"}) {
        try {
            m.ParseHeader(std::string("# A ") + token);
            FAIL() << token << " was read as a number";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), std::string("'") + token + "' is not a valid integer value");
        }
    }
    EXPECT_THROW(m.ParseHeader("# A 32768"), ERangeError);
    EXPECT_THROW(m.ParseHeader("# A -32769"), ERangeError);
}

TEST(MaxSpan, CoversTheCountedElementsAndEveryGapAtItsLongest) {
    EXPECT_EQ(Compiled("B8 6C 07 ?? *08 3D").MaxSpan, 5 + 8);
    EXPECT_EQ(Compiled("B8 *10 3D *02 ??").MaxSpan, 3 + 16 + 2);
    EXPECT_EQ(Compiled("B86C07 %1 %2 [0305]").MaxSpan, 6);
    // an unclosed set and elements inside a set consume more bytes than they count
    EXPECT_EQ(Compiled("B8 [30").MaxSpan, 2);
    EXPECT_EQ(Compiled("[30?31] *04").MaxSpan, 3 + 4);
    EXPECT_EQ(Compiled("").MaxSpan, 0);
}

} // namespace
} // namespace dw
