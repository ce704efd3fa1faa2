#pragma once

// One instance of a run as the results table shows it: where it is, which pattern found it, the
// bytes found and written, and what was done with it.

#include <cstdint>
#include <string>

namespace dw::ui {

enum class ResultAction {
    Reported,    // a search: found, nothing to decide
    Changed,     // a fix wrote the replacement
    AnsweredNo,  // the user answered No (or No All)
    NotChanged,  // a fix could not or would not write it; Reason says why
    Restored,    // Undo put the found bytes back
    NotRestored, // Undo left it; Reason says why
};

struct ResultRow {
    std::string Path;
    std::int64_t Offset = 0;  // file offset of the instance
    std::int64_t Context = 0; // the position the message area names
    int PatternIndex = -1;
    std::string PatternName;
    std::string PatternComment;
    std::string Found;   // bytes
    std::string Written; // bytes; empty when nothing was written
    std::string Format;  // the file's format, as the engine names it
    ResultAction Action = ResultAction::Reported;
    std::string Reason;
};

// "changed", "answered no", "not changed: <reason>", ...
std::string ActionText(const ResultRow& row);
// The short name of the action alone, as the exports carry it.
std::string ActionName(ResultAction action);

} // namespace dw::ui
