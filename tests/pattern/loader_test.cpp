/*
 * Writes small pattern files to a temporary directory, loads them through TKRVSeek and checks the
 * resulting scheme and match lists, the maxima, the status messages and the errors. One seek
 * object lives through a whole test, so repeated loads also show that a new set replaces the old
 * one. Expected match orders are those after sorting, not those of the file. Failing loads are
 * also checked for leaked file descriptors, and the line reader is tested on its own at the end.
 */
#include "pattern/loader.h"
#include "pattern/patterns.h"
#include "run/output.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/tempdir.h"
#include "support/treesnapshot.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace dw {
namespace {

using testing::Hex;
using testing::RecordingDisplay;
using testing::TempDir;
using testing::WriteBytes;

// The example pattern file, with CR LF line ends.
constexpr const char* ExampleFile = "; example patterns\r\n"
                                    "@ 0\r\n"
                                    "B8 6C 07\r\n"
                                    "# F_0 12\r\n"
                                    "B86C07 %1 %2 [0305]\r\n"
                                    "?? ?? ?? %2 %1 ??\r\n"
                                    "# F_1\r\n"
                                    "B8 6C 07 ?? *08 3D\r\n"
                                    "??\r\n";

class Loader : public ::testing::Test {
protected:
    // Each call overwrites the same file and loads into the same seek object, so results must be
    // read before the next call.
    int Load(const std::string& text) {
        WriteBytes(dir / "Pattern.KRV", text);
        return seek.LoadPatterns(dir / "Pattern.KRV");
    }

    std::vector<std::string> MatchNames() const {
        std::vector<std::string> names;
        for (const auto& m : seek.Patterns->MatchList) {
            names.push_back(m->Name);
        }
        return names;
    }

    TempDir dir;
    RecordingDisplay display;
    // Holds a pointer to display, so display must stay declared above it: members are built in
    // order and destroyed in reverse.
    TKRVSeek seek{&display, nullptr};
};

TEST_F(Loader, LoadsTheExampleFile) {
    EXPECT_EQ(Load(ExampleFile), 2);
    ASSERT_EQ(seek.Patterns->SchemeList.size(), 1U);
    EXPECT_EQ(seek.Patterns->SchemeList[0]->Name, "0");
    EXPECT_EQ(Hex(seek.Patterns->SchemeList[0]->FindBytes), "B8 6C 07");
    EXPECT_EQ(MatchNames(), (std::vector<std::string>{"F_0", "F_1"}));
    // Three literals, two variables and one set, which counts once however many members it has.
    EXPECT_EQ(seek.Patterns->MatchList[0]->ElementCount, 6);
    EXPECT_EQ(seek.Patterns->MatchList[0]->Number, 12);
    EXPECT_EQ(Hex(seek.Patterns->MatchList[0]->ReplaceBytes), "3F 3F 3F 02 01 3F");
    EXPECT_EQ(seek.Patterns->MatchList[1]->ElementCount, 5);
    EXPECT_EQ(seek.Patterns->MaxMatchLength, 6);
    // The two maxima come from different records: F_0 has the most elements, 6, but F_1 can
    // stretch over its 5 elements and 8 gap bytes, 13 in all.
    EXPECT_EQ(seek.Patterns->MaxMatchSpan, 5 + 8);
    EXPECT_EQ(seek.Patterns->MatchList[0]->SchemeMask, 1);
    EXPECT_EQ(seek.Patterns->MatchList[1]->SchemeMask, 1);
    EXPECT_EQ(display.Statuses,
              (std::vector<std::string>{"Creating Patterns ...", "There is 2 kinds of pattern"}));
}

TEST_F(Loader, FileWithoutEntriesLoadsNothing) {
    // The second text has no entry either: a tab starts its "@ 0" line, and a line that begins
    // with a control character is skipped.
    for (const char* text : {"", "; only\n\n*comments\n\t@ 0\n"}) {
        display.Statuses.clear();
        EXPECT_EQ(Load(text), 0);
        EXPECT_TRUE(seek.Patterns->SchemeList.empty());
        EXPECT_TRUE(seek.Patterns->MatchList.empty());
        EXPECT_EQ(seek.Patterns->MaxMatchLength, 0);
        EXPECT_EQ(display.Statuses.back(), "There is 0 kinds of pattern");
    }
}

TEST_F(Loader, ReloadingReplacesWhatWasLoaded) {
    Load(ExampleFile);
    // The return value counts match records, so a file with just a scheme record gives 0. The
    // maxima must fall back from 6 and 13 as well, not merely the lists.
    EXPECT_EQ(Load("@ 0\nC3\n"), 0);
    EXPECT_EQ(seek.Patterns->SchemeList.size(), 1U);
    EXPECT_TRUE(seek.Patterns->MatchList.empty());
    EXPECT_EQ(seek.Patterns->MaxMatchLength, 0);
    EXPECT_EQ(seek.Patterns->MaxMatchSpan, 0);
}

TEST_F(Loader, ReadsLinesAsTheFormatSays) {
    // Lone LF ends, comments and skipped lines between the lines of one entry, an indented "@"
    // that opens a match record, a find text whose leading gap makes it a comment line.
    Load("@ 1\nB8\n"
         " @ 0\n; between\nB8 01\n\n90\n"
         "# G\n*04 B8 02 03\nB8 02 03\n??\n");
    // The indented "@ 0" became a match record named 0 and not a second scheme.
    ASSERT_EQ(seek.Patterns->SchemeList.size(), 1U);
    EXPECT_EQ(MatchNames(), (std::vector<std::string>{"G", "0"}));
    EXPECT_EQ(Hex(seek.Patterns->MatchList[0]->FindBytes), "B8 02 03");
    EXPECT_EQ(Hex(seek.Patterns->MatchList[1]->FindBytes), "B8 01");
    // The replacement line is just 90; the second element has no action given and is filled with
    // the placeholder 3F.
    EXPECT_EQ(Hex(seek.Patterns->MatchList[1]->ReplaceBytes), "90 3F");
}

TEST_F(Loader, RefusesALineLongerThan255CharactersByItsNumber) {
    // A cut find text would match bytes that are no instance, so a long line is never cut.
    const std::string longFind = "B8 " + std::string(253, '?');   // 256 characters
    const std::string fullFind = "B8 " + std::string(252, '?');   // exactly 255
    const std::string longName = "# " + std::string(254, 'N');    // 256
    const std::string longComment = "; " + std::string(400, 'c'); // skipped, any length
    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    // The expected line numbers count every line of the file, including skipped ones: in the first
    // case a comment and an empty line are 3 and 4, which puts the long find text on 6.
    const std::vector<Case> cases = {
        {"find text", "@ 0\r\nB8\r\n; note\r\n\r\n# A\r\n" + longFind + "\r\n??\r\n", 6},
        {"header", "@ 0\nB8\n" + longName + "\nB8\n??\n", 3},
        {"replacement, no line end", "@ 0\nB8\n# A\nB8\n" + std::string(256, '?'), 5},
        {"scheme find text", "@ 0\n" + std::string(300, '0') + "\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = testing::OpenDescriptorCount();
        try {
            Load(c.text);
            ADD_FAILURE() << "loaded";
        } catch (const TUserException& e) {
            EXPECT_EQ(e.what(), "Pattern file line " + std::to_string(c.line) +
                                    " is longer than 255 characters,(" + (dir / "Pattern.KRV") +
                                    ")");
        }
        EXPECT_EQ(testing::OpenDescriptorCount(), before);
    }
    EXPECT_EQ(Load("@ 0\r\nB8\r\n" + longComment + "\r\n# " + std::string(253, 'N') + "\r\n" +
                   fullFind + "\r\n??\r\n"),
              1);
    EXPECT_EQ(seek.Patterns->MatchList[0]->Name, std::string(253, 'N'));
    // B8 is one element and the 252 question marks make 126 pairs.
    EXPECT_EQ(seek.Patterns->MatchList[0]->ElementCount, 1 + 126);
}

TEST_F(Loader, SortsLikeTheQuicksortSteps) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> records; // name, find text
        std::vector<std::string> order;
    };
    // Records of equal length do not keep their file order: m2 comes before m, and y2 before x2. A
    // stable sort would still put the longest first but would fail these cases.
    const std::vector<Case> cases = {
        {{{"a", "B8 01"}, {"b", "B8 02"}}, {"b", "a"}},
        {{{"a", "B8 01"}, {"b", "B8 02"}, {"c", "B8 03"}}, {"c", "b", "a"}},
        {{{"s", "B8"}, {"l", "B8 01 02 03"}, {"m", "B8 01"}, {"m2", "B8 02"}},
         {"l", "m2", "m", "s"}},
        {{{"x1", "B8 01"},
          {"x4", "B8 01 02 03 04"},
          {"x2", "B8 01 02"},
          {"y2", "B8 05 06"},
          {"x3", "B8 01 02 03"}},
         {"x4", "x3", "y2", "x2", "x1"}},
    };
    for (const Case& c : cases) {
        std::string text = "@ 0\nB8\n";
        for (const auto& [name, find] : c.records) {
            text += std::string("# ") + name + "\n" + find + "\n??\n";
        }
        Load(text);
        EXPECT_EQ(MatchNames(), c.order);
    }
}

TEST_F(Loader, GivesSchemeBitsByThe16BitValue) {
    // Sixteen anchors C0..CF take bits 0..15; the seventeenth, D0, has no bit to give.
    std::string text;
    for (int i = 0; i < 17; ++i) {
        text += "@ " + std::to_string(i) + "\n" + Hex(std::string(1, static_cast<char>(0xC0 + i))) +
                "\n";
    }
    // The records have 2, 3 and 1 elements, so they are listed as both, first, last.
    const std::string records = "# first\nC0 ??\n??\n# both\nC3 ?? CF\n??\n# last\nCF\n??\n";
    Load(text + records);
    EXPECT_EQ(MatchNames(), (std::vector<std::string>{"both", "first", "last"}));
    // C3 is anchor 3 and CF is anchor 15, so the mask is 8 + 32768 = 32776. Read as a signed
    // 16-bit number it would be negative and not equal this.
    EXPECT_EQ(seek.Patterns->MatchList[0]->SchemeMask, (1 << 3) | (1 << 15));
    EXPECT_EQ(seek.Patterns->MatchList[1]->SchemeMask, 1);
    EXPECT_EQ(seek.Patterns->MatchList[2]->SchemeMask, 1 << 15);
    // The containment test compares compiled bytes: the placeholder 3F of ?? is a byte too.
    Load("@ 0\n3F\n# any\nB8 ??\n??\n");
    EXPECT_EQ(seek.Patterns->MatchList[0]->SchemeMask, 1);
    try {
        // D0 is the one anchor this record contains; with no bit for it the mask stays 0, and the
        // load fails as if no scheme had matched.
        Load(text + "# past\nD0 ??\n??\n");
        FAIL() << "a record with only the seventeenth anchor loaded";
    } catch (const TUserException& e) {
        EXPECT_STREQ(e.what(), "Match record past not Include in scheme record");
    }
}

struct FailureCase {
    const char* name;
    std::string text;
    std::string message;
    // Optional: a case that leaves it out has an empty function, which the loop tests before
    // calling.
    std::function<void(const TKRVSeek&)> after = nullptr;
};

TEST_F(Loader, EveryFailureHasItsMessageAndClosesTheFile) {
    const std::vector<FailureCase> cases = {
        {"no scheme record", "# A\nB8\n??\n", "Match record A not Include in scheme record"},
        {"the first in sorted order is named", "# short\nB8\n??\n# long\nB8 01\n??\n",
         "Match record long not Include in scheme record"},
        // An empty replacement line lets the next header be taken as the replacement; the
        // entries shift and a find text is read as a header.
        {"shifted entries", "@ 0\nB8\n# A\nB8 01\n\n# B\nB8 02\n??\n",
         "Pattern file is invalid or modified,(B8 02)",
         [](const TKRVSeek& s) {
             // a set is shared only whole: the run keeps the one it had
             EXPECT_TRUE(s.Patterns->SchemeList.empty());
             // No case in this test loads successfully, so the set kept from before is the empty
             // one that seek started with.
             EXPECT_TRUE(s.Patterns->MatchList.empty());
         }},
        {"a header of spaces", "@ 0\nB8\n   \nB8\n??\n",
         "Pattern file is invalid or modified,(   )"},
        {"cut-off last entry", "@ 0\nB8\n# Z\n", "Match record Z not Include in scheme record"},
        {"header number not an integer", "@ 0\nB8\n# A 1x\nB8\n??\n",
         "'1x' is not a valid integer value"},
        {"header number out of range", "@ 0\nB8\n# A 40000\nB8\n??\n", "Range check error"},
        {"a scheme record without find text matches nothing", "# A\nB8\n??\n@ 0\n",
         "Match record A not Include in scheme record"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = testing::OpenDescriptorCount();
        try {
            Load(c.text);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(testing::OpenDescriptorCount(), before);
        if (c.after) {
            c.after(seek);
        }
    }
}

TEST_F(Loader, MissingFileAndReadErrorsAreRaised) {
    const std::string missing = dir / "None.KRV";
    try {
        seek.LoadPatterns(missing);
        FAIL() << "a missing file loaded";
    } catch (const TUserException& e) {
        EXPECT_EQ(e.what(), "Pattern File \"" + missing + "\" is Not Found ");
    }
    // Must be checked before the next load, which may report a status of its own.
    EXPECT_TRUE(display.Statuses.empty()); // nothing was begun
    // A regular file whose reading fails: this process's memory file cannot be read at offset 0.
    const int before = testing::OpenDescriptorCount();
    EXPECT_THROW(seek.LoadPatterns("/proc/self/mem"), EInOutError);
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

TEST(ReadPatternLine, PassesOverSkippedLinesOnly) {
    TempDir dir;
    // After leading spaces, a semicolon, an asterisk or a control character makes a line skipped,
    // and so does an empty line. The space after \x01 also ends the hex escape, which would
    // otherwise take in the c.
    WriteBytes(dir / "lines",
               "\r\n  ; c\r\n * c\r\n \x01 c\r\n\tTAB\r\n  \r\n x;\r\n\x7F\r\n;tail");
    TextReader reader(dir / "lines");
    EXPECT_EQ(ReadPatternLine(reader), "  "); // spaces only is a line
    EXPECT_EQ(ReadPatternLine(reader), " x;");
    EXPECT_EQ(ReadPatternLine(reader), "\x7F"); // DEL is no control character here
    // The last line is a comment without a line end; once it is passed over nothing is left, and
    // the reader gives an empty string instead of raising an error.
    EXPECT_EQ(ReadPatternLine(reader), "");
    EXPECT_TRUE(reader.AtEnd());
}

} // namespace
} // namespace dw
