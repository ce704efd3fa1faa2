#pragma once

// The scan run: everything one command works on. Its operations live in the files of their
// subsystems (loader and rewrite in pattern/, search in scan/, Undo in log/).

#include "log/findrec.h"
#include "pattern/mmatch.h"
#include "platform/files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dw {

class TKRVSeek {
public:
    TKRVSeek() = default;
    virtual ~TKRVSeek() = default;
    TKRVSeek(const TKRVSeek&) = delete;
    TKRVSeek& operator=(const TKRVSeek&) = delete;

    std::int32_t MaxMatchLength = 0; // largest ElementCount of the match records
    std::int32_t MaxMatchSpan = 0;   // largest MaxSpan of the match records
    std::vector<std::unique_ptr<TMMatch>> SchemeList;
    std::vector<std::unique_ptr<TMMatch>> MatchList;
    std::vector<std::pair<std::string, std::unique_ptr<TFindRec>>> FindRecList;
    std::map<std::string, InterruptedFile> InterruptedFiles; // by FindRecKey, for Undo

    std::int32_t FilesSearched = 0;
    std::int32_t FilesFound = 0;
    std::int32_t InstancesFound = 0;
    std::int32_t InstancesModified = 0;
    std::int32_t FilesModified = 0;

    bool ModifyAll = false;
    bool AskEach = false;
    bool BackupFiles = false;

    void Stop();
    void ZeroCounters();

    // pattern/loader.cpp, pattern/rewrite.cpp
    int LoadPatterns(const std::string& path);
    void WritePatterns(const std::string& path, std::mt19937& random) const;

    // scan/
    int SearchAll(const std::string& path);
    int SearchFile(const std::string& fileName, const FileInfo& entry);
    bool AskModify(const std::string& fileName, std::int64_t position);
    // dir: the directory the name is tested in (the file's own), else the name is looked up.
    std::string MakeBackupName(const std::string& fileName, std::string_view marker,
                               const DirHandle* dir = nullptr) const;
};

// Program-wide engine state.
extern bool StopRequested;
extern bool AllFiles;
extern TKRVSeek* CurrentSeek;
extern std::int32_t CountedFiles;
// Files, directories and copies that the command had to leave out, each with its message line;
// zeroed when a command starts.
extern std::int32_t EntriesSkipped;

} // namespace dw
