#pragma once

// What each pattern means, in the words of its commented source: the comment lines right above a
// "# Name" header of a .Sav file. The compiled pattern files keep no comments, so a run reads them
// from the source beside its pattern file when it is there.

#include <map>
#include <string>

namespace dw {

// Name -> its comment, the lines joined by blanks; section rules ("; ---- …") are left out.
// Empty when the source cannot be read.
std::map<std::string, std::string> ReadPatternNotes(const std::string& sourcePath);

// The source a compiled pattern file was written from: the same name with ".Sav".
std::string PatternSourceOf(const std::string& patternFile);

struct PatternSet;

// For each match record of loaded: its name in the source and its comment there
// ("RtcCentury19: MOV AH,04h ..."). Writing a pattern file renames its records (F_0, F_1, ...), so
// a record is known by what it finds and writes. Empty when the source cannot be loaded.
std::map<std::string, std::string> NotesOfLoaded(const PatternSet& loaded,
                                                 const std::string& sourcePath);

} // namespace dw
