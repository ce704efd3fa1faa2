#include "scan/krvseek.h"

#include "pattern/patternnotes.h"
#include "run/output.h"

namespace dw {

int TKRVSeek::LoadPatterns(const std::string& path, const std::string& notesSource) {
    PatternSet set =
        LoadPatternSet(path, [this](const std::string& text) { StatusLineText(*this, text); });
    if (!notesSource.empty()) {
        set.PatternNotes = NotesOfLoaded(set, notesSource);
    }
    Patterns = std::make_shared<const PatternSet>(std::move(set));
    return static_cast<int>(Patterns->MatchList.size());
}

} // namespace dw
