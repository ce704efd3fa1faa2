#pragma once

// The companion's command line: datewise-cli search|fix|wide|undo [options] TARGET.

#include "run/questions.h"
#include "app/rundriver.h"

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

struct Invocation {
    ScanCommand Command = ScanCommand::Search;
    RunOptions Options;
    Answers Given;
    std::string Target;
};

struct ParseResult {
    std::optional<Invocation> Run; // empty: bad usage, Error says why
    std::string Error;
    bool Help = false;
};

// homeDir is where the pattern files lie, outputDir where the log and COPYFILE.BAT go by default
// (empty: homeDir too).
ParseResult ParseArguments(const std::vector<std::string>& args, const std::string& homeDir,
                           const std::string& outputDir = {});

std::string UsageText();

} // namespace dw::cli
