#pragma once

// The companion's command line: datewise-cli search|fix|wide|undo [options] TARGET...

#include "commands/rundriver.h"
#include "run/questions.h"

#include <optional>
#include <string>
#include <vector>

namespace dw::cli {

// Answers given on the command line; an empty one is asked on a terminal or else taken safe.
struct Answers {
    std::optional<ModalResult> Modify;       // OK (Yes all) or Ignore (No All)
    std::optional<ModalResult> InUse;        // Yes (indirect), No (skip), Cancel
    std::optional<ModalResult> CopyError;    // Cancel or Ignore
    std::optional<ModalResult> UndoError;    // Cancel or Ignore
    std::optional<ModalResult> OverwriteLog; // Yes, No or Cancel
};

// What standard output carries.
enum class OutputFormat {
    Text,             // the message-area lines
    Json,             // NDJSON records
    Grep,             // PATH:OFFSET:PATTERN:meaning, one line per instance
    FilesWithMatches, // each file with an instance, once
};

struct Invocation {
    ScanCommand Command = ScanCommand::Search;
    RunOptions Options;
    Answers Given;
    std::vector<std::string> Targets;
    std::string FilesFrom;      // a file of further targets; "-" standard input; empty: none
    bool NullSeparated = false; // the names in FilesFrom end with NUL, not with a line break
    int MaxDepth = -1; // as find's -maxdepth: 0 named files only, 1 a folder's own files; -1 all
    OutputFormat Format = OutputFormat::Text;
    bool NoSummary = false; // no banner, count or summary lines
    bool Quiet = false;     // nothing on standard output; the exit status tells
};

struct ParseResult {
    std::optional<Invocation> Run; // empty: bad usage (Error says why), or Help or Version
    std::string Error;
    bool Help = false;
    bool Version = false;
};

// homeDir is where the pattern files lie, dataDir where fix and undo keep their log and fix its
// COPYFILE.BAT by default. search and wide keep a log only with --log.
ParseResult ParseArguments(const std::vector<std::string>& args, const std::string& homeDir,
                           const std::string& dataDir);

std::string UsageText();
// The file types searched without --all-files, as --help lists them: "EXE COM ...".
std::string SearchedTypes();
std::string VersionText();

} // namespace dw::cli
