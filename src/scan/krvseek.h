#pragma once

// The scan run: what one command works on, on top of the run context (display, questions, stop
// request, gauge): the shared compiled patterns, the scan options, the run's tally, the output
// files and what the log says was changed. The work lives with its subsystems: loading in
// pattern/, the log in log/, the search here in scan/, Undo in commands/.

#include "fix/fixpolicy.h"
#include "log/findrec.h"
#include "log/outputslots.h"
#include "pattern/patternset.h"
#include "platform/files.h"
#include "run/runcontext.h"
#include "run/tally.h"
#include "scan/prepared.h"
#include "scan/scanoptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dw {

class TKRVSeek : public RunContext {
public:
    TKRVSeek() = default;
    TKRVSeek(Display* display, Questions* questions) : RunContext(display, questions) {}

    // Never null; loading puts a new set here, so a set a worker holds never changes under it.
    std::shared_ptr<const PatternSet> Patterns = std::make_shared<const PatternSet>();
    ScanOptions Options;
    RunTally Tally;
    OutputSlots Outputs;
    LoggedChanges Logged; // Undo's records, from LoadFindRecs
    // Decides which candidates the code proves; a Fix changes only those. Null: the pattern
    // file alone decides.
    std::shared_ptr<const FixPolicy> Policy;

    // Loads the pattern file at path into Patterns, its steps on the status line; the number of
    // match records. notesSource: the commented source whose notes the set keeps (may be empty).
    int LoadPatterns(const std::string& path, const std::string& notesSource = {});

    int SearchAll(const std::string& path);
    // prepared: what was worked out ahead for the file; what it lacks is made when needed.
    int SearchFile(const std::string& fileName, const FileInfo& entry, PreparedFile prepared = {});
    // details, when given, go to the box and get the outcome of a refusal. offeredOnly: a
    // candidate the code does not prove, asked each time and never taken by "Yes all".
    bool AskModify(const std::string& fileName, std::int64_t position,
                   InstanceReport* details = nullptr, bool offeredOnly = false);
    // dir: the directory the name is tested in (the file's own), else the name is looked up.
    std::string MakeBackupName(const std::string& fileName, std::string_view marker,
                               const DirHandle* dir = nullptr) const;
};

} // namespace dw
