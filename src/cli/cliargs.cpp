/*
 * Turns the words of a command line into a ParseResult that holds a finished run, a request for
 * help or the version, or an error text. ParseArguments lets a Parser walk the words once; each
 * option is looked up in one table, whose function writes into a shared Settings. What depends on
 * several words together, such as exclusions, a missing target or default paths, is settled only
 * after the walk. Errors travel as strings throughout: an empty one means success, and the first
 * that is not empty ends the parsing. The version and help texts stand at the end.
 */
#include "cli/cliargs.h"

#include "commands/paths.h"
#include "scan/walk.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace dw::cli {

namespace {

struct CommandName {
    std::string_view name;
    ScanCommand command;
};

// Names are compared whole and with their letter case, so "Search" or "sea" is an unknown command.
// The usage text also lists run, which Word would refuse.
constexpr CommandName commandNames[] = {
    {"search", ScanCommand::Search},
    {"fix", ScanCommand::Fix},
    {"wide", ScanCommand::WideSearch},
    {"undo", ScanCommand::Undo},
};

// What the options set while the words are read; the invocation is finished from it.
struct Settings {
    // Most options write straight into this; it is moved into the result only when every check has
    // passed.
    Invocation run;
    // This and patterns stay unset until given, so that ParseArguments can tell a given path from
    // one it must fill in. The default log depends on the command, which may come after the
    // options.
    std::optional<std::string> log;
    std::optional<std::string> patterns;
    bool help = false;
    bool version = false;
    // Both flags are kept beside run.Given.Modify, because that field holds just the later of the
    // two answers and could not show that both were asked for.
    bool yesAll = false;
    bool noAll = false;
    std::optional<OutputFormat> format; // the first format asked for
    std::string formatOption;           // the option that asked for it
};

// Decides whether an option may take the following word. A Value option takes it even when it
// begins with a dash; an OptionalValue option leaves it alone, so in "--overwrite-log yes" the yes
// is read as a command or target.
enum class Takes {
    Nothing,
    Value,         // --name VALUE, --name=VALUE, -xVALUE, -x VALUE
    OptionalValue, // --name or --name=VALUE only
};

// Applies an option with its value (empty when it takes none); returns the error, if any.
using Apply = std::string (*)(Settings&, const std::string& value);

struct OptionRule {
    std::string_view name; // without the leading "--"
    char letter;           // the short form, or '\0'
    Takes takes;
    // A plain function pointer, so the lambdas in the table can capture nothing; all they change
    // is reached through Settings.
    Apply apply;
};

struct AnswerName {
    std::string_view name;
    ModalResult result;
};

// Looks the value up in the words allowed for one question; the array length N is deduced from the
// table passed in. With --in-use=skip the answer becomes ModalResult::No. With --in-use=no nothing
// matches, the answer stays as it was and the error names both the value and the option. An empty
// value matches no word either.
template <std::size_t N>
std::string Choose(std::string_view option, const std::string& value, const AnswerName (&names)[N],
                   std::optional<ModalResult>& answer) {
    for (const AnswerName& candidate : names) {
        if (candidate.name == value) {
            answer = candidate.result;
            return {};
        }
    }
    return "\"" + value + "\" is no answer for --" + std::string(option);
}

// Each question has its own words, so the same result can be spelled differently: No is "skip"
// here and "no" for the log question.
constexpr AnswerName inUseAnswers[] = {
    {"indirect", ModalResult::Yes}, {"skip", ModalResult::No}, {"cancel", ModalResult::Cancel}};
// Shared by --on-copy-error and --on-undo-error; a word added here is accepted by both.
constexpr AnswerName copyErrorAnswers[] = {{"cancel", ModalResult::Cancel},
                                           {"ignore", ModalResult::Ignore}};
constexpr AnswerName overwriteAnswers[] = {
    {"yes", ModalResult::Yes}, {"no", ModalResult::No}, {"cancel", ModalResult::Cancel}};

// Refuses "--log=" as well as an empty next word, and leaves the target unset then. An empty log
// path would otherwise look the same as the empty LogFile that search and wide get by default.
std::string NonEmpty(std::string_view option, const std::string& value,
                     std::optional<std::string>& into) {
    if (value.empty()) {
        return "--" + std::string(option) + " needs a value";
    }
    into = value;
    return {};
}

// The whole value must be one number: "4x" stops before the end, "+4" and " 4" are not accepted by
// from_chars, a number too large for int sets the error code, and "0" or "-2" fails the lower
// bound. The number is read into a local first, so a refused value leaves the setting untouched.
std::string Jobs(const std::string& value, int& into) {
    int jobs = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, jobs);
    if (value.empty() || error != std::errc() || stop != end || jobs < 1) {
        return "\"" + value + "\" is no number of jobs (1 or more)";
    }
    into = jobs;
    return {};
}

// Two formats asked for are a usage error; the same one twice is not.
std::string SetFormat(Settings& s, OutputFormat format, const std::string& option) {
    // The optional tells a format that was asked for from the default one, so "--format=text
    // --json" is refused although text is the default. "--json --format=json" passes. For
    // "--format=grep -l" the message names --files-with-matches first and --format=grep second.
    if (s.format && *s.format != format) {
        return option + " and " + s.formatOption + " exclude each other";
    }
    s.format = format;
    s.formatOption = option;
    s.run.Format = format;
    return {};
}

// FilesWithMatches has no word here; it is reached through its own option.
constexpr std::pair<std::string_view, OutputFormat> formatNames[] = {
    {"text", OutputFormat::Text}, {"grep", OutputFormat::Grep}, {"json", OutputFormat::Json}};

std::string Format(Settings& s, const std::string& value) {
    for (const auto& [name, format] : formatNames) {
        if (name == value) {
            return SetFormat(s, format, "--format=" + value);
        }
    }
    return "\"" + value + "\" is no format (text, grep or json)";
}

// Zero is a valid depth, unlike for Jobs. The number goes directly into the setting, so "-1" is
// stored before it is refused; it gets no further, because the error keeps the run from being
// handed out.
std::string Levels(const std::string& value, int& into) {
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, into);
    if (value.empty() || error != std::errc() || stop != end || into < 0) {
        return "--max-depth needs a number of levels, not \"" + value + "\"";
    }
    return {};
}

// Each entry stores its setting and returns an error text; where nothing can go wrong, the comma
// operator does the store and then yields an empty string. Names and nonzero letters must stay
// unique, since the lookups return the first match.
const OptionRule optionRules[] = {
    {"help", 'h', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.help = true, std::string(); }},
    {"version", 'V', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.version = true, std::string(); }},
    {"quiet", 'q', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.run.Quiet = true, std::string(); }},
    {"json", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) { return SetFormat(s, OutputFormat::Json, "--json"); }},
    {"format", '\0', Takes::Value, [](Settings& s, const std::string& v) { return Format(s, v); }},
    {"files-with-matches", 'l', Takes::Nothing,
     [](Settings& s, const std::string&) {
         // The long name is passed even when -l was typed, so a conflict message shows the long
         // form.
         return SetFormat(s, OutputFormat::FilesWithMatches, "--files-with-matches");
     }},
    {"no-summary", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.run.NoSummary = true, std::string(); }},
    {"files-from", '\0', Takes::Value,
     [](Settings& s, const std::string& v) {
         // NonEmpty fills an optional while FilesFrom is a plain string, hence the local in
         // between. After an error FilesFrom is empty.
         std::optional<std::string> name;
         std::string error = NonEmpty("files-from", v, name);
         s.run.FilesFrom = name.value_or("");
         return error;
     }},
    {"null", '0', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.run.NullSeparated = true, std::string(); }},
    {"max-depth", '\0', Takes::Value,
     [](Settings& s, const std::string& v) { return Levels(v, s.run.MaxDepth); }},
    {"jobs", 'j', Takes::Value,
     [](Settings& s, const std::string& v) { return Jobs(v, s.run.Options.Jobs); }},
    {"reference", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) { return s.run.Options.Reference = true, std::string(); }},
    {"patterns", '\0', Takes::Value,
     [](Settings& s, const std::string& v) { return NonEmpty("patterns", v, s.patterns); }},
    {"log", '\0', Takes::Value,
     [](Settings& s, const std::string& v) { return NonEmpty("log", v, s.log); }},
    {"all-files", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) {
         return s.run.Options.OnlyExecFiles = false, std::string();
     }},
    {"no-backup", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) {
         return s.run.Options.BackupModified = false, std::string();
     }},
    {"overwrite-log", '\0', Takes::OptionalValue,
     [](Settings& s, const std::string& v) {
         // The option itself turns the question on, and a value also answers it. Without a value
         // Given.OverwriteLog stays unset. "--overwrite-log=" counts as having no value, since
         // both arrive here as an empty string.
         s.run.Options.OverwriteLog = true;
         return v.empty() ? std::string()
                          : Choose("overwrite-log", v, overwriteAnswers, s.run.Given.OverwriteLog);
     }},
    {"yes-all", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) {
         // The flag is recorded along with the answer so that ParseArguments can refuse the pair
         // in either order.
         s.yesAll = true;
         s.run.Given.Modify = ModalResult::OK;
         return std::string();
     }},
    {"no-all", '\0', Takes::Nothing,
     [](Settings& s, const std::string&) {
         s.noAll = true;
         s.run.Given.Modify = ModalResult::Ignore;
         return std::string();
     }},
    {"in-use", '\0', Takes::Value,
     [](Settings& s, const std::string& v) {
         return Choose("in-use", v, inUseAnswers, s.run.Given.InUse);
     }},
    {"on-copy-error", '\0', Takes::Value,
     [](Settings& s, const std::string& v) {
         return Choose("on-copy-error", v, copyErrorAnswers, s.run.Given.CopyError);
     }},
    {"on-undo-error", '\0', Takes::Value,
     [](Settings& s, const std::string& v) {
         return Choose("on-undo-error", v, copyErrorAnswers, s.run.Given.UndoError);
     }},
};

// The name must match in full; shortened forms such as "--quie" are unknown. The pointer refers to
// the static table, so it stays valid and must not be freed. Null means no such option.
const OptionRule* LongOption(std::string_view name) {
    for (const OptionRule& rule : optionRules) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

// Letter case counts: V is version, v is unknown. Rules without a short form hold '\0', and the
// first test keeps a zero character inside a word from matching one of them.
const OptionRule* ShortOption(char letter) {
    for (const OptionRule& rule : optionRules) {
        if (rule.letter != '\0' && rule.letter == letter) {
            return &rule;
        }
    }
    return nullptr;
}

// Walks the words with one shared position: Long and Letters advance pos_ when they use up the
// next word as a value, and the loop in Read then carries on behind it.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    // The first word that is no option names the command; the others are targets.
    std::string Read(Settings& settings, std::optional<ScanCommand>& command) {
        bool optionsEnded = false;
        for (pos_ = 0; pos_ < args_.size(); ++pos_) {
            const std::string& arg = args_[pos_];
            std::string error;
            // A lone "-" is too short to be an option and counts as a word, as does an empty
            // argument. After "--" even "-x" is a word, and it still names the command if none has
            // been given.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                error = Word(arg, settings, command);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg[1] == '-') {
                error = Long(arg, settings);
            } else {
                error = Letters(arg, settings);
            }
            // Help and version end the walk at once, so in "--help --bogus" the second word is
            // never looked at, while "--bogus --help" reports the unknown option.
            if (!error.empty() || settings.help || settings.version) {
                return error;
            }
        }
        return {};
    }

private:
    static std::string Word(const std::string& word, Settings& settings,
                            std::optional<ScanCommand>& command) {
        // Once the command is known, every further word is a target, even one spelled like a
        // command: "search fix" searches a target called fix. Order and duplicates are kept.
        if (command) {
            settings.run.Targets.push_back(word);
            return {};
        }
        for (const CommandName& known : commandNames) {
            if (known.name == word) {
                command = known.command;
                return {};
            }
        }
        return "unknown command \"" + word + "\"";
    }

    std::string Long(const std::string& arg, Settings& settings) {
        const auto equals = arg.find('=');
        // For "--format=grep" the equals sign is at 8, so six characters from 2 on give "format"
        // and the rest from 9 on gives "grep". Without an equals sign npos takes all that remains.
        // Both dashes come before any equals sign, so the subtraction cannot wrap. Only the first
        // one splits: "--log=a=b" has the value "a=b".
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const OptionRule* rule = LongOption(name);
        if (rule == nullptr) {
            return "unknown option \"" + arg.substr(0, equals) + "\"";
        }
        if (equals != std::string::npos) {
            // Even an empty value is refused, so "--quiet=" is an error.
            if (rule->takes == Takes::Nothing) {
                return "--" + name + " takes no value";
            }
            return rule->apply(settings, arg.substr(equals + 1));
        }
        if (rule->takes != Takes::Value) {
            return rule->apply(settings, {});
        }
        // Checked before pos_ moves, since the option may be the last word.
        if (pos_ + 1 >= args_.size()) {
            return "--" + name + " needs a value";
        }
        // The next word is taken whatever it looks like, which lets "--files-from -" work and
        // passes the "-1" of "--max-depth -1" on to Levels to be refused.
        return rule->apply(settings, args_[++pos_]);
    }

    // -q0 is -q -0; a letter that takes a value takes the rest of the word or the next word.
    std::string Letters(const std::string& arg, Settings& settings) {
        // Letters are applied from left to right: "-qj4" sets quiet and then gives "4" to jobs. In
        // "-jq" the q is the value of j, not an option, and Jobs refuses it.
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const OptionRule* rule = ShortOption(arg[i]);
            if (rule == nullptr) {
                return "unknown option \"-" + std::string(1, arg[i]) + "\"";
            }
            if (rule->takes != Takes::Value) {
                std::string error = rule->apply(settings, {});
                if (!error.empty()) {
                    return error;
                }
                continue;
            }
            if (i + 1 < arg.size()) {
                // An equals sign is not stripped here, so "-j=4" hands "=4" to Jobs, which refuses
                // it.
                return rule->apply(settings, arg.substr(i + 1));
            }
            if (pos_ + 1 >= args_.size()) {
                return "-" + std::string(1, arg[i]) + " needs a value";
            }
            return rule->apply(settings, args_[++pos_]);
        }
        return {};
    }

    // Held by reference, so the vector must outlive the parser.
    const std::vector<std::string>& args_;
    std::size_t pos_ = 0;
};

} // namespace

// Pattern files are looked for in homeDir, while the default log lies in dataDir, which is also
// what Options.HomeDir receives. Run is filled in only on success; after an error or a help or
// version request the caller must not rely on it.
ParseResult ParseArguments(const std::vector<std::string>& args, const std::string& homeDir,
                           const std::string& dataDir) {
    ParseResult result;
    Settings settings;
    std::optional<ScanCommand> command;
    std::string error = Parser(args).Read(settings, command);
    // Copied before the error is looked at, so Help and Error can both be set: "-hx" applies h and
    // then fails on x.
    result.Help = settings.help;
    result.Version = settings.version;
    // Help and version need neither a command nor a target, so they leave before those checks.
    if (error.empty() && (result.Help || result.Version)) {
        return result;
    }
    // Each check from here on runs only while there is no error, so the first problem found is the
    // one reported.
    if (error.empty() && !command) {
        error = "no command given";
    }
    if (error.empty() && settings.yesAll && settings.noAll) {
        error = "--yes-all and --no-all exclude each other";
    }
    // A --files-from name is enough by itself; whether that file lists anything is not known yet.
    if (error.empty() && settings.run.Targets.empty() && settings.run.FilesFrom.empty()) {
        error = "no target given";
    }
    if (!error.empty()) {
        result.Error = error;
        return result;
    }
    Invocation& run = settings.run;
    // The command is certain to be set here, because a missing one has already returned as an
    // error.
    run.Command = *command;
    run.Options.HomeDir = dataDir;
    // A --patterns file replaces both defaults, so it takes effect whether the command is wide or
    // one of the others.
    run.Options.PatternFile = settings.patterns.value_or(JoinPath(homeDir, "Pattern.KRV"));
    run.Options.SearchPatternFile = settings.patterns.value_or(JoinPath(homeDir, "Search.KRV"));
    // Only what may have to be undone is logged unasked.
    const bool keepsLog = run.Command == ScanCommand::Fix || run.Command == ScanCommand::Undo;
    run.Options.LogFile =
        settings.log.value_or(keepsLog ? JoinPath(dataDir, "KRVFind.Log") : std::string());
    // run refers to settings.run, which is left moved-from and must not be read after this.
    result.Run = std::move(run);
    return result;
}

// DATEWISE_VERSION must expand to a string literal, because it is joined to its neighbours as
// adjacent literals.
std::string VersionText() {
    return "datewise-cli (Orvane DateWise Plus) " DATEWISE_VERSION "\n";
}

// Splits ExecExtensions, in which a dot precedes each type, into a list parted by blanks:
// ".EXE.COM" would become "EXE COM". The first character is dropped unread, so the list has to
// begin with a dot.
std::string SearchedTypes() {
    std::string types;
    std::string_view rest = ExecExtensions;
    while (!rest.empty()) {
        // The search starts at 1 to pass the leading dot. From 0 it would find that same dot, rest
        // would never get shorter and the loop would not end.
        const auto dot = rest.find('.', 1);
        const std::string_view type = rest.substr(1, dot == std::string_view::npos ? dot : dot - 1);
        // Two dots in a row, or one at the end, give an empty type, which would otherwise add a
        // stray blank.
        if (!type.empty()) {
            types += types.empty() ? "" : " ";
            types += type;
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
    }
    return types;
}

// Only the list of types is built from the data the search uses. The option names, answer words
// and default files are written out by hand, so a change to the tables or to the defaults in
// ParseArguments must be repeated here. The call to SearchedTypes also supplies the std::string
// that makes the additions possible, as two bare literals cannot be added.
std::string UsageText() {
    return "Usage: datewise-cli search|fix|wide|undo [options] TARGET...\n"
           "       datewise-cli run [--date YYYY-MM-DD[THH:MM]] [--window YEAR] [--capture]\n"
           "                        PROGRAM [ARGS...]   (see datewise-cli run --help)\n"
           "\n"
           "A TARGET is a file (that file only), a directory (searched with the mask *.* down\n"
           "the whole tree), or a directory with a mask such as 'apps/*.EXE' (quote it).\n"
           "\n"
           "  search   report the instances found with the pattern file\n"
           "  fix      report and rewrite them\n"
           "  wide     report possible problems found with the wide pattern file\n"
           "  undo     put back the bytes that fix rewrote, as the log recorded them\n"
           "  run      start a DOS program in DOSBox with the date driver loaded\n"
           "\n"
           "Searched are files of these types (by extension, in any letter case):\n"
           "  " +
           SearchedTypes() +
           "\n"
           "--all-files adds every other file. Files shorter than 8 bytes, and the backup\n"
           "and temporary copies that fix makes (._2?, .~2?), are never searched; each file\n"
           "left out for its size gets a line saying so, as does a named file that is not\n"
           "of a searched type.\n"
           "\n"
           "Options:\n"
           "  --patterns FILE        pattern file (default Pattern.KRV, for wide Search.KRV,\n"
           "                         beside the program)\n"
           "  --log FILE             log file; fix and undo default to KRVFind.Log in the\n"
           "                         user's data folder, search and wide keep one only when asked\n"
           "  --all-files            search every file, not only the types above\n"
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
           "  --files-from FILE      take further targets from FILE, one a line ('-': standard\n"
           "                         input)\n"
           "  -0, --null             the names in the --files-from file end with NUL\n"
           "  --max-depth N          descend at most N levels below a directory target, as\n"
           "                         find -maxdepth: 1 its own files, 0 only the files named\n"
           "                         (a mask names those it matches in its folder)\n"
           "  -j N, --jobs N         search on N threads (default: every core); the output is\n"
           "                         the same for every N\n"
           "  --reference            search with the plain window loop, to check the fast one\n"
           "  --format=text|grep|json\n"
           "                         text: the message-area lines (the default); grep:\n"
           "                         one line PATH:OFFSET:PATTERN:MEANING per instance and\n"
           "                         nothing else (undo: PATH:POSITION:restored:REASON or\n"
           "                         PATH:POSITION:not-restored:REASON); json: as --json\n"
           "  -l, --files-with-matches\n"
           "                         print each file with an instance once, and nothing else\n"
           "  --no-summary           leave out the first, count and summary lines of each\n"
           "                         target and the total line\n"
           "  --json                 one JSON object a line for each instance, restored record\n"
           "                         and the summary, instead of the message-area lines\n"
           "  -q, --quiet            print nothing on standard output; the exit status tells\n"
           "  -h, --help             print this help\n"
           "  -V, --version          print the version\n"
           "\n"
           "A question without an answer is asked when standard input and standard error are a\n"
           "terminal; otherwise the safe answer is taken: no change, or cancel. Standard output\n"
           "carries the lines of the message area; the progress line is shown on standard error\n"
           "only when standard output and standard error are both a terminal. The first Ctrl+C\n"
           "stops the run after the file in work, with every line found up to then; a second\n"
           "one, or one at a question, ends it at once. Either way every file is restored and\n"
           "closed first. A closed standard output (a pipe into head) ends the run quietly.\n"
           "\n"
           "Exit status:\n"
           "  0    complete: nothing found (search, wide), nothing left unchanged (fix),\n"
           "       everything restored or already restored (undo)\n"
           "  1    complete: instances found, some left unchanged, or some not restored\n"
           "  2    an error, a cancel, an incomplete run (something could not be read), or bad\n"
           "       usage\n"
           "  128+N  stopped by signal N (130 after Ctrl+C); 141 when standard output closed\n";
}

} // namespace dw::cli
