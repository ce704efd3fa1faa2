#include "cli/cliargs.h"

#include "app/paths.h"

#include <charconv>
#include <map>
#include <string_view>

namespace dw::cli {

namespace {

using Choices = std::map<std::string, ModalResult, std::less<>>;

std::optional<ScanCommand> CommandNamed(std::string_view name) {
    if (name == "search") {
        return ScanCommand::Search;
    }
    if (name == "fix") {
        return ScanCommand::Fix;
    }
    if (name == "wide") {
        return ScanCommand::WideSearch;
    }
    if (name == "undo") {
        return ScanCommand::Undo;
    }
    return std::nullopt;
}

struct ValueOption {
    std::string_view name;
    Choices choices; // empty: any text
};

const std::vector<ValueOption> valueOptions = {
    {"--patterns", {}},
    {"--log", {}},
    {"--jobs", {}},
    {"--in-use",
     {{"indirect", ModalResult::Yes}, {"skip", ModalResult::No}, {"cancel", ModalResult::Cancel}}},
    {"--on-copy-error", {{"cancel", ModalResult::Cancel}, {"ignore", ModalResult::Ignore}}},
    {"--on-undo-error", {{"cancel", ModalResult::Cancel}, {"ignore", ModalResult::Ignore}}},
    {"--overwrite-log",
     {{"yes", ModalResult::Yes}, {"no", ModalResult::No}, {"cancel", ModalResult::Cancel}}},
};

class Parser {
public:
    Parser(const std::vector<std::string>& args, const std::string& homeDir,
           const std::string& outputDir)
        : args_(args), homeDir_(homeDir), outputDir_(outputDir) {}

    ParseResult Parse() {
        ParseResult result;
        if (args_.empty()) {
            result.Error = "no command given";
            return result;
        }
        if (args_[0] == "--help" || args_[0] == "-h") {
            result.Help = true;
            return result;
        }
        const auto command = CommandNamed(args_[0]);
        if (!command) {
            result.Error = "unknown command \"" + args_[0] + "\"";
            return result;
        }
        run_.Command = *command;
        run_.Options.HomeDir = outputDir_;
        run_.Options.LogFile = JoinPath(outputDir_, "KRVFind.Log");
        run_.Options.PatternFile = JoinPath(homeDir_, "Pattern.KRV");
        run_.Options.SearchPatternFile = JoinPath(homeDir_, "Search.KRV");

        std::vector<std::string> targets;
        bool optionsEnded = false;
        for (pos_ = 1; pos_ < args_.size() && error_.empty(); ++pos_) {
            const std::string& arg = args_[pos_];
            if (!optionsEnded && arg.starts_with("-j")) {
                ShortJobs(arg);
            } else if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
                targets.push_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--help") {
                result.Help = true;
                return result;
            } else {
                Option(arg);
            }
        }
        if (error_.empty() && yesAll_ && noAll_) {
            error_ = "--yes-all and --no-all exclude each other";
        }
        if (error_.empty() && targets.size() != 1) {
            error_ = targets.empty() ? "no target given" : "more than one target given";
        }
        if (!error_.empty()) {
            result.Error = error_;
            return result;
        }
        run_.Target = targets.front();
        result.Run = run_;
        return result;
    }

private:
    void Option(const std::string& arg) {
        if (arg == "--all-files") {
            run_.Options.OnlyExecFiles = false;
        } else if (arg == "--no-backup") {
            run_.Options.BackupModified = false;
        } else if (arg == "--overwrite-log") {
            run_.Options.OverwriteLog = true;
        } else if (arg == "--reference") {
            run_.Options.Reference = true;
        } else if (arg == "--yes-all") {
            yesAll_ = true;
            run_.Given.Modify = ModalResult::OK;
        } else if (arg == "--no-all") {
            noAll_ = true;
            run_.Given.Modify = ModalResult::Ignore;
        } else {
            WithValue(arg);
        }
    }

    void WithValue(const std::string& arg) {
        const auto equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, equals);
        for (const ValueOption& option : valueOptions) {
            if (name != option.name) {
                continue;
            }
            std::string value;
            // The plain --overwrite-log never gets here: Option takes it as a switch.
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (pos_ + 1 < args_.size()) {
                value = args_[++pos_];
            } else {
                error_ = std::string(name) + " needs a value";
                return;
            }
            Store(option, value);
            return;
        }
        error_ = "unknown option \"" + arg + "\"";
    }

    void Store(const ValueOption& option, const std::string& value) {
        if (option.choices.empty()) {
            if (value.empty()) {
                error_ = std::string(option.name) + " needs a value";
            } else if (option.name == "--patterns") {
                run_.Options.PatternFile = value;
                run_.Options.SearchPatternFile = value;
            } else if (option.name == "--jobs") {
                Jobs(value);
            } else {
                run_.Options.LogFile = value;
            }
            return;
        }
        const auto choice = option.choices.find(value);
        if (choice == option.choices.end()) {
            error_ = "\"" + value + "\" is no answer for " + std::string(option.name);
            return;
        }
        Answers& given = run_.Given;
        if (option.name == "--in-use") {
            given.InUse = choice->second;
        } else if (option.name == "--on-copy-error") {
            given.CopyError = choice->second;
        } else if (option.name == "--on-undo-error") {
            given.UndoError = choice->second;
        } else {
            run_.Options.OverwriteLog = true;
            given.OverwriteLog = choice->second;
        }
    }

    // -j N or -jN.
    void ShortJobs(const std::string& arg) {
        if (arg.size() > 2) {
            Jobs(arg.substr(2));
        } else if (pos_ + 1 < args_.size()) {
            Jobs(args_[++pos_]);
        } else {
            error_ = "-j needs a value";
        }
    }

    void Jobs(const std::string& value) {
        int jobs = 0;
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (failure != std::errc() || end != value.data() + value.size() || jobs < 1) {
            error_ = "\"" + value + "\" is no number of jobs (1 or more)";
            return;
        }
        run_.Options.Jobs = jobs;
    }

    const std::vector<std::string>& args_;
    const std::string& homeDir_;
    const std::string& outputDir_;
    Invocation run_;
    std::size_t pos_ = 0;
    std::string error_;
    bool yesAll_ = false;
    bool noAll_ = false;
};

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& args, const std::string& homeDir,
                           const std::string& outputDir) {
    return Parser(args, homeDir, outputDir.empty() ? homeDir : outputDir).Parse();
}

std::string UsageText() {
    return "Usage: datewise-cli search|fix|wide|undo [options] TARGET\n"
           "\n"
           "TARGET is a directory, a file, or a directory with a mask such as apps/*.EXE.\n"
           "\n"
           "  search   report the instances found with the pattern file\n"
           "  fix      report and rewrite them\n"
           "  wide     report possible problems found with the wide pattern file\n"
           "  undo     put back the bytes that fix rewrote, as the log recorded them\n"
           "\n"
           "Options:\n"
           "  --patterns FILE        pattern file (default Pattern.KRV, for wide Search.KRV,\n"
           "                         beside the program)\n"
           "  --log FILE             log file (default KRVFind.Log beside the program, or in the\n"
           "                         user's data folder when the program's folder is read-only)\n"
           "  --all-files            search every file, not only executable types\n"
           "  --no-backup            make no backup copy before a file is modified\n"
           "  --overwrite-log[=yes|no|cancel]\n"
           "                         ask whether to delete an existing log first\n"
           "  --yes-all | --no-all   answer the modification question for every instance\n"
           "  --in-use=indirect|skip|cancel\n"
           "                         answer for a file that is in use\n"
           "  --on-copy-error=cancel|ignore\n"
           "                         answer when a backup or temporary copy fails\n"
           "  --on-undo-error=cancel|ignore\n"
           "                         answer when Undo cannot open a file\n"
           "  -j N, --jobs N         search on N threads (default: every core); the output is\n"
           "                         the same for every N\n"
           "  --reference            search with the plain window loop, to check the fast one\n"
           "\n"
           "A question without an answer is asked when standard input and standard error are a\n"
           "terminal; otherwise the safe answer is taken: no change, or cancel. Standard output\n"
           "carries the lines of the message area. Exit status: 0 done, 1 error or cancelled,\n"
           "2 bad usage.\n";
}

} // namespace dw::cli
