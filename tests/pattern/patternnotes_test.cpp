/*
 * Checks how the comments in a pattern source become one text per entry, and how those texts reach
 * records loaded from a written pattern file. The first test reads the notes straight from a
 * source, keyed by entry name. The second sends a source through WritePatterns, loads the result
 * and lets NotesOfLoaded pair its records with the source again.
 */
#include "pattern/patternnotes.h"
#include "scan/krvseek.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace dw::testing {
namespace {

// The meaning of each entry is the comment paragraph right above its header; file notes, section
// rules and paragraphs cut off by a blank line belong to no entry.
TEST(PatternNotes, EachEntryGetsTheCommentRightAboveIt) {
    TempDir dir;
    const std::string source = dir / "Pattern.Sav";
    // In Split's comment a lone semicolon parts two paragraphs just as a blank line would, so the
    // text before it is dropped.
    WriteBytes(source, "; The file's own note.\r\n"
                       "\r\n"
                       "@ Year1900\r\n6C 07\r\n"
                       "\r\n"
                       "; ---- BIOS clock ------------------\r\n"
                       "; MOV AH,04h / INT 1Ah, then MOV CH,19h:\r\n"
                       ";   the century thrown away.\r\n"
                       "# RtcCentury19\r\nB4 04 CD 1A B5 19\r\n?? ?? ?? ?? 90 90\r\n"
                       "\r\n"
                       "; A paragraph of its own.\r\n"
                       "\r\n"
                       "# Bare\r\n2D 6C 07\r\n??\r\n"
                       "; Two paragraphs:\r\n;\r\n; only the last counts.\r\n"
                       "# Split\r\n05 6C 07\r\n??\r\n");
    const auto notes = ReadPatternNotes(source);
    // Year1900 and Bare are absent rather than mapped to an empty text. The two lines above
    // RtcCentury19 are joined by one space, without their indentation.
    EXPECT_EQ(notes, (std::map<std::string, std::string>{
                         {"RtcCentury19", "MOV AH,04h / INT 1Ah, then MOV CH,19h: the century "
                                          "thrown away."},
                         {"Split", "only the last counts."},
                     }));
    EXPECT_TRUE(ReadPatternNotes(dir / "missing.Sav").empty());
    EXPECT_EQ(PatternSourceOf("/opt/x/Pattern.KRV"), "/opt/x/Pattern.Sav");
}

// A written pattern file renames its records; each still gets its source's name and comment.
TEST(PatternNotes, LoadedRecordsAreKnownByWhatTheyFindAndWrite) {
    TempDir dir;
    const std::string source = dir / "Pattern.Sav";
    WriteBytes(source, "@ BiosDate\r\nB4 04 CD 1A\r\n@ Year1900\r\n6C 07\r\n"
                       "\r\n"
                       "; The clock's century thrown away.\r\n"
                       "# RtcCentury19\r\nB4 04 CD 1A B5 19\r\n?? ?? ?? ?? 90 90\r\n"
                       "\r\n"
                       "# Uncommented\r\n2D 6C 07 D4 0A\r\nCD 81 90\r\n");
    TKRVSeek writer;
    writer.LoadPatterns(source);
    std::mt19937 random(7);
    WritePatterns(*writer.Patterns, dir / "Pattern.KRV", random);

    TKRVSeek seek;
    seek.LoadPatterns(dir / "Pattern.KRV");
    std::map<std::string, std::string> expected;
    for (const auto& m : seek.Patterns->MatchList) {
        // The record is told by its length, since its new name says nothing: RtcCentury19 has six
        // find elements, Uncommented five. A record without a comment gets the bare source name.
        expected[m->Name] =
            m->ElementCount == 6 ? "RtcCentury19: The clock's century thrown away." : "Uncommented";
    }
    // Two records under one name would collapse into one map entry and hide a mismatch.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(NotesOfLoaded(*seek.Patterns, PatternSourceOf(dir / "Pattern.KRV")), expected);

    // The loaded records stay as they were; only the source changes, and then not even bare names
    // come back.
    WriteBytes(source, "# Broken\r\nZZ\r\n");
    EXPECT_TRUE(NotesOfLoaded(*seek.Patterns, source).empty());
}

} // namespace
} // namespace dw::testing
