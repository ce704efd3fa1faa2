/*
 * Checks how ParseArguments turns a command line into either an Invocation or one exact error
 * text. A table of ArgsCase rows feeds a single parameterized test, which passes each row's words
 * with the same two folders and then hands the parsed Invocation to the row's own check. Rows that
 * expect an error carry the message instead of a check. Help and version stand apart, because they
 * end with neither an Invocation nor, for help, an error.
 */
#include "cli/cliargs.h"

#include <gtest/gtest.h>

namespace dw::cli {
namespace {

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    std::string error; // empty: the arguments are valid
    // Left empty when error is set: there is no Invocation then, and the test would dereference an
    // empty optional to call it.
    std::function<void(const Invocation&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgsCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const ArgsCase& c, std::ostream* out) {
    *out << c.name;
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores.
const std::vector<ArgsCase> argsCases = {
    {"defaults_beside_the_program",
     {"fix", "apps"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Command, ScanCommand::Fix);
         EXPECT_EQ(run.Targets, std::vector<std::string>{"apps"});
         // The third argument of ParseArguments; the default log lies in it, while both pattern
         // files come from the second, "/opt/dw".
         EXPECT_EQ(run.Options.HomeDir, "/data");
         EXPECT_EQ(run.Options.PatternFile, "/opt/dw/Pattern.KRV");
         // Filled in although the command is Fix: both pattern paths get their defaults.
         EXPECT_EQ(run.Options.SearchPatternFile, "/opt/dw/Search.KRV");
         EXPECT_EQ(run.Options.LogFile, "/data/KRVFind.Log");
         // What stands when no --max-depth is given.
         EXPECT_EQ(run.MaxDepth, -1);
         EXPECT_EQ(run.Format, OutputFormat::Text);
         EXPECT_FALSE(run.NoSummary || run.Quiet || run.NullSeparated);
         EXPECT_TRUE(run.Options.OnlyExecFiles);
         EXPECT_TRUE(run.Options.BackupModified);
         EXPECT_FALSE(run.Options.OverwriteLog);
         EXPECT_EQ(run.Options.Jobs, 0); // every core
         EXPECT_FALSE(run.Options.Reference);
         // Each of these tests false while the line gives no answer to that question, which keeps
         // "not answered" apart from an answer of no.
         EXPECT_FALSE(run.Given.Modify || run.Given.InUse || run.Given.CopyError ||
                      run.Given.UndoError || run.Given.OverwriteLog);
     }},
    {"options_after_and_before_the_target",
     {"wide", "--all-files", "apps/*.EXE", "--no-backup", "--patterns", "my.krv", "--log=my.log"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Command, ScanCommand::WideSearch);
         // The mask stays as typed; the parser does not expand it.
         EXPECT_EQ(run.Targets, std::vector<std::string>{"apps/*.EXE"});
         EXPECT_FALSE(run.Options.OnlyExecFiles);
         EXPECT_FALSE(run.Options.BackupModified);
         // With the wide command, --patterns replaces the search pattern file.
         EXPECT_EQ(run.Options.SearchPatternFile, "my.krv");
         EXPECT_EQ(run.Options.LogFile, "my.log");
     }},
    {"every_answer",
     {"fix", "--yes-all", "--in-use=skip", "--on-copy-error", "ignore", "--on-undo-error=cancel",
      "--overwrite-log=yes", "x"},
     "",
     [](const Invocation& run) {
         // --yes-all is stored as OK and --no-all as Ignore, both in the same field, so the two
         // cannot be given together.
         EXPECT_EQ(run.Given.Modify, ModalResult::OK);
         EXPECT_EQ(run.Given.InUse, ModalResult::No);
         EXPECT_EQ(run.Given.CopyError, ModalResult::Ignore);
         EXPECT_EQ(run.Given.UndoError, ModalResult::Cancel);
         EXPECT_EQ(run.Given.OverwriteLog, ModalResult::Yes);
         // The answer "yes" sets the option as well as Given.OverwriteLog; the plain switch in the
         // next row sets the option alone.
         EXPECT_TRUE(run.Options.OverwriteLog);
     }},
    {"no_all_and_the_plain_overwrite_switch",
     {"fix", "--no-all", "--overwrite-log", "x"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Given.Modify, ModalResult::Ignore);
         EXPECT_TRUE(run.Options.OverwriteLog);
         EXPECT_FALSE(run.Given.OverwriteLog);
     }},
    {"target_after_double_dash",
     {"undo", "--", "--odd-name"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Command, ScanCommand::Undo);
         // After "--" a word that starts with dashes is a target, not an unknown option.
         EXPECT_EQ(run.Targets, std::vector<std::string>{"--odd-name"});
     }},
    {"read_only_commands_keep_no_log_unasked",
     {"search", "a"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Options.LogFile, ""); }},
    {"undo_reads_the_default_log",
     {"undo", "a"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Options.LogFile, "/data/KRVFind.Log"); }},
    {"several_targets_and_a_list",
     {"search", "a", "b", "--files-from", "-", "-0q", "--json", "--max-depth=2", "c"},
     "",
     [](const Invocation& run) {
         // The order of the line is kept, and the "-" after --files-from is taken as its value, so
         // it does not turn up among the targets.
         EXPECT_EQ(run.Targets, (std::vector<std::string>{"a", "b", "c"}));
         EXPECT_EQ(run.FilesFrom, "-");
         // "-0q" is read letter by letter, as -0 followed by -q.
         EXPECT_TRUE(run.NullSeparated && run.Quiet);
         EXPECT_EQ(run.Format, OutputFormat::Json);
         EXPECT_EQ(run.MaxDepth, 2);
     }},
    {"only_a_list",
     {"undo", "--files-from=list", "--null"},
     "",
     [](const Invocation& run) {
         // A list alone is enough: without it, a line with no target ends in "no target given".
         EXPECT_TRUE(run.Targets.empty());
         EXPECT_EQ(run.FilesFrom, "list");
     }},
    {"options_before_the_command",
     {"-q", "search", "a"},
     "",
     [](const Invocation& run) {
         EXPECT_TRUE(run.Quiet);
         EXPECT_EQ(run.Command, ScanCommand::Search);
     }},
    {"a_lone_dash_is_a_target",
     {"search", "-"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Targets, std::vector<std::string>{"-"}); }},
    {"jobs_in_every_spelling",
     {"search", "-j", "3", "a", "--reference"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Options.Jobs, 3);
         EXPECT_TRUE(run.Options.Reference);
     }},
    {"jobs_joined",
     {"search", "-j12", "a"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Options.Jobs, 12); }},
    {"jobs_long",
     {"search", "--jobs=1", "a"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Options.Jobs, 1); }},
    {"jobs_long_apart",
     {"search", "a", "--jobs", "7"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Options.Jobs, 7);
         // The 7 was used up as the value of --jobs and is not a second target.
         EXPECT_EQ(run.Targets, std::vector<std::string>{"a"});
     }},
    {"grep_format_without_summary",
     {"search", "--format=grep", "--no-summary", "a"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Format, OutputFormat::Grep);
         EXPECT_TRUE(run.NoSummary);
     }},
    {"files_with_matches_short_and_bundled",
     {"search", "-lq", "a"},
     "",
     [](const Invocation& run) {
         EXPECT_EQ(run.Format, OutputFormat::FilesWithMatches);
         EXPECT_TRUE(run.Quiet);
     }},
    {"json_twice_in_both_spellings",
     {"search", "--json", "--format", "json", "a"},
     "",
     [](const Invocation& run) { EXPECT_EQ(run.Format, OutputFormat::Json); }},
    {"two_formats",
     {"search", "--json", "-l", "a"},
     "--files-with-matches and --json exclude each other",
     {}},
    {"unknown_format",
     {"search", "--format=csv", "a"},
     "\"csv\" is no format (text, grep or json)",
     {}},
    {"jobs_zero", {"search", "-j", "0", "a"}, "\"0\" is no number of jobs (1 or more)", {}},
    {"jobs_not_a_number",
     {"search", "--jobs=4x", "a"},
     "\"4x\" is no number of jobs (1 or more)",
     {}},
    {"jobs_without_value", {"search", "a", "-j"}, "-j needs a value", {}},
    {"no_command", {}, "no command given", {}},
    {"unknown_short_option", {"search", "-k4", "a"}, "unknown option \"-k\"", {}},
    {"unknown_letter_in_a_bundle", {"search", "-qx", "a"}, "unknown option \"-x\"", {}},
    {"switch_with_a_value", {"search", "--json=yes", "a"}, "--json takes no value", {}},
    {"depth_not_a_number",
     {"search", "--max-depth", "-1", "a"},
     "--max-depth needs a number of levels, not \"-1\"",
     {}},
    {"depth_with_trailing_text",
     {"search", "--max-depth=2x", "a"},
     "--max-depth needs a number of levels, not \"2x\"",
     {}},
    {"empty_list_name", {"search", "--files-from="}, "--files-from needs a value", {}},
    {"unknown_command", {"repair", "x"}, "unknown command \"repair\"", {}},
    {"no_target", {"search", "--all-files"}, "no target given", {}},
    {"unknown_option", {"search", "--fast", "a"}, "unknown option \"--fast\"", {}},
    {"missing_value", {"search", "a", "--log"}, "--log needs a value", {}},
    {"bad_answer", {"fix", "--in-use=later", "a"}, "\"later\" is no answer for --in-use", {}},
    {"yes_and_no_for_all",
     {"fix", "--yes-all", "--no-all", "a"},
     "--yes-all and --no-all exclude each other",
     {}},
};

class ArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgsTest, Parses) {
    const ArgsCase& c = GetParam();
    const ParseResult result = ParseArguments(c.args, "/opt/dw", "/data");
    EXPECT_EQ(result.Error, c.error);
    // Fatal, unlike the comparison before it: a parse that wrongly failed must stop here, before
    // the check reads result.Run.
    ASSERT_EQ(result.Run.has_value(), c.error.empty());
    if (c.check) {
        c.check(*result.Run);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgsTest, ::testing::ValuesIn(argsCases),
                         [](const ::testing::TestParamInfo<ArgsCase>& tested) {
                             // Names the tests after their rows, as in
                             // CommandLines/ArgsTest.Parses/jobs_zero, where the default would be
                             // a running index.
                             return tested.param.name;
                         });

// Help and version win over everything else on the line, also over its errors further on.
TEST(CliArgs, HelpAndVersionAnywhere) {
    // Help has to win without a target, before an unknown option, and as a later letter of a
    // bundle: "-qh" sets quiet first and still asks for help.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-h"}, {"search", "--help"}, {"--help", "--bogus"}, {"fix", "-qh"}}) {
        const ParseResult result = ParseArguments(args, "/opt/dw", "/data");
        // front() needs at least one word, so an empty line can't be added to this list.
        EXPECT_TRUE(result.Help && result.Error.empty() && !result.Run) << args.front();
    }
    for (const auto& args : std::vector<std::vector<std::string>>{{"-V"}, {"--version"}}) {
        const ParseResult result = ParseArguments(args, "/opt/dw", "/data");
        EXPECT_TRUE(result.Version && !result.Run);
    }
}

} // namespace
} // namespace dw::cli
