/*
 * Feeds log texts to LoadFindRecs and checks the records it adds to a TKRVSeek, the errors it
 * throws and the lines it shows. A table drives the parameterized test, which writes each text to
 * a temporary log, loads it and compares either the error or the records. A loaded record is not a
 * plain copy of the log: the bytes that both contexts share at their start are cut off, and the
 * position moves on by as many. HexToBytes, which decodes hex text, is tested by itself at the
 * end.
 */
#include "log/findrec.h"
#include "log/logfile.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/tempdir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace dw {
namespace {

using testing::RecordingDisplay;
using testing::TempDir;
using testing::WriteBytes;

// Holds what is left of a record once the shared start of its contexts is cut off. The table gives
// the bytes as plain literals, which end at a zero byte, so a case that needs one must build its
// string with a length.
struct Expected {
    std::string path;
    std::int64_t position;
    std::string found;
    std::string repl;
};

struct ReaderCase {
    const char* name;
    std::string log;
    std::vector<Expected> records;
    // An empty text means that loading must succeed and give exactly the records above, possibly
    // none.
    std::string error; // the message of the error expected instead of records
};

// GoogleTest calls this to show a parameter; without it a failure would print the raw bytes of the
// struct.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

// An empty entry becomes the blank line that closes a record.
std::string Crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const auto line : lines) {
        text.append(line).append("\r\n");
    }
    return text;
}

// The path has 310 characters. It must stay above readerCases, which uses it, because globals of
// one source file are initialized in the order they are defined.
const std::string longPath = "/" + std::string(300, 'd') + "/LONG.EXE";

// At 100, the contexts 01 02 03 04 and 01 02 09 share two bytes, which gives position 102, found
// 03 and replacement 09; the found bytes are cut to the length of the remaining replacement. One
// replacement byte is kept even when all are equal, so 01 02 03 at 10 gives 12 and 03. At
// 9223372036854775807 one shared byte would overflow the position, so the log is refused.
const std::vector<ReaderCase> readerCases = {
    {"empty log", "", {}, ""},
    {"modified record",
     Crlf({"Find In /a/X.EXE at 100, (F_0)", "01 02 03 04 ", "Repl With ", "01 02 09 ", ""}),
     {{"/a/X.EXE", 102, "\x03", "\x09"}},
     ""},
    {"blank lines before and between records",
     Crlf({"", "", "Find In /a/X.EXE at 0, (F)", "01 02 ", "Repl With ", "01 05 ", "", "", "",
           "Find In /a/Y.EXE at 16, (F)", "07 ", "Repl With ", "08 ", ""}),
     {{"/a/X.EXE", 1, "\x02", "\x05"}, {"/a/Y.EXE", 16, "\x07", "\x08"}},
     ""},
    {"record without replacement is not added",
     Crlf({"Find In /a/X.EXE at 4, (F)", "01 02 ", "", "Find In /a/Y.EXE at 8, (F)", "0A ",
           "Repl With ", "0B ", ""}),
     {{"/a/Y.EXE", 8, "\x0A", "\x0B"}},
     ""},
    {"replacement part without bytes is not added",
     Crlf({"Find In /a/X.EXE at 4, (F)", "01 02 ", "Repl With ", "", "Find In /a/Y.EXE at 8, (F)",
           "0A ", "Repl With ", "0B ", ""}),
     {{"/a/Y.EXE", 8, "\x0A", "\x0B"}},
     ""},
    {"find line that is the last line starts no record",
     Crlf({"Find In /a/X.EXE at 4, (F)", "01 ", "Repl With ", "02 ", "",
           "Find In /a/Y.EXE at 8, (F)"}),
     {{"/a/X.EXE", 4, "\x01", "\x02"}},
     ""},
    {"record cut off at the end is left alone",
     Crlf({"Find In /a/X.EXE at 4, (F)", "01 02 ", "Repl With ", "01 03 ", ""}) +
         Crlf({"Find In /a/X.EXE at 9, (F)", "01 02 03 ", "Repl With ", "01 02 "}) + "07",
     {{"/a/X.EXE", 5, "\x02", "\x03"}},
     ""},
    {"path with a comma and with \" at \" in it",
     Crlf({"Find In /x, y at z/A.EXE at 64, (F)", "01 ", "Repl With ", "02 ", ""}),
     {{"/x, y at z/A.EXE", 64, "\x01", "\x02"}},
     ""},
    {"line longer than 255 characters is read whole",
     Crlf({"Find In " + longPath + " at 300, (F)", "01 ", "Repl With ", "02 ", ""}),
     {{longPath, 300, "\x01", "\x02"}},
     ""},
    {"lower-case hex digits",
     Crlf({"Find In /a/X.EXE at 0, (F)", "8b 46 ", "Repl With ", "8b 47 ", ""}),
     {{"/a/X.EXE", 1, "\x46", "\x47"}},
     ""},
    {"equal contexts give one byte at the last position",
     Crlf({"Find In /a/X.EXE at 10, (F)", "01 02 03 04 ", "Repl With ", "01 02 03 ", ""}),
     {{"/a/X.EXE", 12, "\x03", "\x03"}},
     ""},
    {"replacement longer than the found context",
     Crlf({"Find In /a/X.EXE at 10, (F)", "01 02 ", "Repl With ", "01 02 03 04 ", ""}),
     {{"/a/X.EXE", 12, "", "\x03\x04"}},
     ""},
    {"lone line feeds end lines too",
     "Find In /a/X.EXE at 2, (F)\n05 06 \nRepl With \n07 \n\n",
     {{"/a/X.EXE", 2, "\x05", "\x07"}},
     ""},
    {"find line without \" at \"",
     Crlf({"Find In /a/X.EXE 4, (F)", "01 ", ""}),
     {},
     "Log File \"%LOG%\" is invalid or was Modified,Can not Undo"},
    {"find line without a comma",
     Crlf({"Find In /a/X.EXE at 4 (F)", "01 ", ""}),
     {},
     "Log File \"%LOG%\" is invalid or was Modified,Can not Undo"},
    {"line that is not a find line",
     Crlf({"01 02 03 ", "Find In /a/X.EXE at 4, (F)", "01 ", ""}),
     {},
     "Log File \"%LOG%\" is invalid or was Modified,Can not Undo"},
    {"position that the change would carry past the largest offset",
     Crlf({"Find In /a/X.EXE at 9223372036854775807, (F)", "01 02 ", "Repl With ", "01 03 ", ""}),
     {},
     "Log File \"%LOG%\" is invalid or was Modified,Can not Undo"},
    {"position that is not an integer",
     Crlf({"Find In /a/X.EXE at 4x, (F)", "01 ", ""}),
     {},
     "'4x' is not a valid integer value"},
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ReadsTheChangedRecords) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    const std::string log = dir / "KRVFind.Log";
    WriteBytes(log, c.log);
    RecordingDisplay display;
    TKRVSeek seek(&display, nullptr);
    if (!c.error.empty()) {
        std::string expected = c.error;
        // The log's path is known only once the temporary directory exists, so the table holds a
        // five-character mark instead. The message about the integer has no mark and stays as it
        // is.
        if (const auto at = expected.find("%LOG%"); at != std::string::npos) {
            expected.replace(at, 5, log);
        }
        try {
            LoadFindRecs(seek, seek.Logged, log);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.what(), expected);
        }
        return;
    }
    // The count is asserted first, because the loop indexes FindRecList up to the expected size.
    ASSERT_EQ(LoadFindRecs(seek, seek.Logged, log), static_cast<int>(c.records.size()));
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [path, rec] = seek.Logged.FindRecList[i];
        // The list keeps paths in the form FindRecKey gives them, so the expected path has to go
        // through it too.
        EXPECT_EQ(path, FindRecKey(c.records[i].path));
        EXPECT_TRUE(rec->IsModified);
        EXPECT_EQ(rec->Position, c.records[i].position);
        EXPECT_EQ(rec->FoundBytes, c.records[i].found);
        EXPECT_EQ(rec->ReplBytes, c.records[i].repl);
    }
}

// GoogleTest takes only letters, digits and underscores here, so "modified record" becomes
// "modified_record". Two cases whose names differ just in punctuation would clash. The cast is
// needed because isalnum is undefined for negative char values.
std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& tested) {
    std::string name = tested.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Logs, ReaderTest, ::testing::ValuesIn(readerCases), CaseName);

TEST(LoadFindRecs, MissingLogIsAUserError) {
    TempDir dir;
    TKRVSeek seek;
    const std::string log = dir / "KRVFind.Log";
    try {
        LoadFindRecs(seek, seek.Logged, log);
        ADD_FAILURE() << "no error";
    } catch (const TUserException& error) {
        EXPECT_EQ(error.what(), "Log File \"" + log + "\" is Not Exist");
    }
}

// The first find line has no replacement part and so adds no record, yet it is shown like the
// second.
TEST(LoadFindRecs, ShowsEveryFindLineOnTheStatusLine) {
    TempDir dir;
    const std::string log = dir / "KRVFind.Log";
    WriteBytes(log, Crlf({"Find In /a/X.EXE at 4, (F)", "01 ", "", "Find In /a/Y.EXE at 8, (F)",
                          "0A ", "Repl With ", "0B ", ""}));
    RecordingDisplay display;
    TKRVSeek seek(&display, nullptr);
    LoadFindRecs(seek, seek.Logged, log);
    EXPECT_EQ(display.Statuses, (std::vector<std::string>{"Find In /a/X.EXE at 4, (F)",
                                                          "Find In /a/Y.EXE at 8, (F)"}));
}

// Two digits make a byte, and so does a lone digit before a separator or the end: "A B7" gives 0A
// and B7. A character that is no hex digit separates as a space does, so "1G2" gives 01 and 02.
TEST(HexToBytes, DecodesDigitsBetweenSeparators) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"8B 46 ", "\x8B\x46"},
        {"8b 46", "\x8B\x46"},
        {"8B46\r\n0C", "\x8B\x46\x0C"},
        {"A B7", std::string("\x0A\xB7", 2)},
        {"1G2", std::string("\x01\x02", 2)},
        {"7", "\x07"},
        {"00 00", std::string(2, '\0')},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(HexToBytes(text), bytes) << '"' << text << '"';
    }
}

} // namespace
} // namespace dw
