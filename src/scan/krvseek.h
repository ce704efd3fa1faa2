#pragma once

// The scan run: everything one command works on, on top of the run context (display, questions,
// stop request, gauge). Its operations live in the files of their subsystems (loader and rewrite
// in pattern/, search in scan/, Undo in log/).

#include "log/findrec.h"
#include "log/outputslots.h"
#include "pattern/mmatch.h"
#include "platform/files.h"
#include "run/runcontext.h"
#include "scan/fixpolicy.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dw {

class TKRVSeek : public RunContext {
public:
    TKRVSeek() = default;
    TKRVSeek(Display* display, Questions* questions) : RunContext(display, questions) {}

    std::int32_t MaxMatchLength = 0; // largest ElementCount of the match records
    std::int32_t MaxMatchSpan = 0;   // largest MaxSpan of the match records
    std::vector<std::unique_ptr<TMMatch>> SchemeList;
    std::vector<std::unique_ptr<TMMatch>> MatchList;
    std::vector<std::pair<std::string, std::unique_ptr<TFindRec>>> FindRecList;
    std::map<std::string, std::string> PatternNotes; // match name -> its meaning, from the source
    std::map<std::string, InterruptedFile> InterruptedFiles; // by FindRecKey, for Undo

    std::atomic<std::int32_t> FilesSearched{0}; // read by a window's figures during the run
    std::int32_t FilesFound = 0;
    std::int32_t InstancesFound = 0;
    std::int32_t InstancesModified = 0;
    std::int32_t FilesModified = 0;
    // Files that could not be opened or read, or that Undo had to skip: the run is incomplete.
    std::int32_t UnreadableEntries = 0;

    bool ModifyAll = false;
    bool AskEach = false;
    bool DeclinedAll = false; // "No All" was answered: nothing more is asked or changed
    bool BackupFiles = false;
    bool AllFiles = false; // search every file, not only those with a program extension
    // Decides which candidates the code proves; a Fix changes only those. Null: the pattern
    // file alone decides.
    std::shared_ptr<const FixPolicy> Policy;
    std::atomic<std::int32_t> CountedFiles{0}; // read by a window's figures while it counts

    OutputSlots Outputs;

    void ZeroCounters();

    // pattern/loader.cpp, pattern/rewrite.cpp
    int LoadPatterns(const std::string& path);
    void WritePatterns(const std::string& path, std::mt19937& random) const;

    // scan/
    int SearchAll(const std::string& path);
    int SearchFile(const std::string& fileName, const FileInfo& entry);
    // details, when given, go to the box and get the outcome of a refusal.
    bool AskModify(const std::string& fileName, std::int64_t position,
                   InstanceReport* details = nullptr);
    // dir: the directory the name is tested in (the file's own), else the name is looked up.
    std::string MakeBackupName(const std::string& fileName, std::string_view marker,
                               const DirHandle* dir = nullptr) const;
};

} // namespace dw
