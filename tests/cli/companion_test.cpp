// The companion's message area, questions and outputs, run as the built program.

#include "cli/companionfixture.h"
#include "support/immutableprogram.h"

namespace dw::testing {
namespace {

// What a read-only command leaves behind: nothing but its lines.
TEST_F(CompanionTest, SearchPrintsExactlyTheMessageAreaAndWritesNothing) {
    // The in-process Run supplies the expected text, and the built program must then print the
    // same bytes. Wording is thus compared between the two rather than spelled out here.
    BuildTree();
    // The fixture points the log into dataDir. It is moved out for the in-process runs, so that
    // folder has no part in them.
    options.LogFile = scratch / "in-process.log";
    for (const ScanCommand command : {ScanCommand::Search, ScanCommand::WideSearch}) {
        display.Messages.clear();
        ASSERT_EQ(Run(command, tree.Path()).error, "");
        // The fixture's constructor creates dataDir, so it has to go before the program starts.
        // Otherwise the check below that a search does not create it could not pass.
        std::filesystem::remove_all(dataDir);
        // Taken after the in-process run, so a difference later can come from the started program
        // alone.
        const TreeSnapshot homeBefore = SnapshotTree(home.Path());
        const ProgramRun run =
            Companion({command == ScanCommand::Search ? "search" : "wide", tree.Path()});
        EXPECT_EQ(run.status, 1); // instances found
        EXPECT_EQ(run.out, MessageArea());
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(std::filesystem::exists(dataDir));
        EXPECT_EQ(SnapshotTree(home.Path()), homeBefore);
    }
    // The display still holds the messages of the last pass, the wide search. BuildTree makes four
    // files, but lib/C.TXT is no program file, hence three searched; A.COM has two instances and
    // lib/B.DLL one.
    EXPECT_NE(MessageArea().find("3 File(s) Searched 3 instance(s) found in 2 File(s)\n"),
              std::string::npos);
    // Asked for, a search keeps its log.
    const std::string log = scratch / "search.log";
    EXPECT_EQ(Companion({"search", "--log", log, tree.Path()}).status, 1);
    EXPECT_NE(ReadBytes(log).find("Find In " + tree / "A.COM" + " at "), std::string::npos);
}

// The steps share one tree and one default log, and each needs the state the step before it left:
// refused fix, fix, undo, second undo, then undo after a foreign change. Reordering them changes
// the expected counts and statuses.
TEST_F(CompanionTest, FixThenUndoEndToEnd) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());

    // Not on a terminal and no answer: nothing is changed, and that is what the status says.
    ProgramRun run = Companion({"fix", "--no-backup", tree.Path()});
    // Status 1 means instances were found and remain unmodified; the fix below that changes all
    // three ends with 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_NE(run.out.find("               0 instance(s) modified in 0 File(s)\n"),
              std::string::npos);

    // Standard input is /dev/null, so the answers must come as options.
    run = Companion({"fix", "--yes-all", "--no-backup", "--overwrite-log=yes", tree.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(",1984 Modified\n"), std::string::npos);
    // The second file is lib/B.DLL, which BuildTree makes with mode 0444: being read-only does not
    // keep a file from being fixed.
    EXPECT_NE(run.out.find("               3 instance(s) modified in 2 File(s)\n"),
              std::string::npos);
    const TreeSnapshot fixed = SnapshotTree(tree.Path());
    EXPECT_NE(fixed.at(tree / "A.COM").bytes, before.at(tree / "A.COM").bytes);
    // C.TXT contains the bytes of an instance too, but its type is not searched, so its whole
    // snapshot entry must stay equal.
    EXPECT_EQ(fixed.at(tree / "lib/C.TXT"), before.at(tree / "lib/C.TXT"));
    // The default log lies in the user's data folder, never beside the program.
    EXPECT_TRUE(FileExists(dataDir + "/KRVFind.Log"));
    EXPECT_FALSE(FileExists(home / "KRVFind.Log"));

    run = Companion({"undo", tree.Path()});
    EXPECT_EQ(run.status, 0);
    // Undo reports the first changed byte, four past the start of the six-byte instance. A.COM's
    // instances start at 10 and 10 + 6 + 2000 = 2016, giving 14 and 2020; the one in B.DLL starts
    // at 32, giving 36. Undo counts four files where the search counted three.
    EXPECT_EQ(run.out, "Undo Orvane DateWise in files \"" + tree.Path() + "\"\n" +
                           "There is 3 Modified Record(s)\n"
                           "File \"" +
                           tree / "A.COM" + "\" is changed back at position 14\n" + "File \"" +
                           tree / "A.COM" + "\" is changed back at position 2020\n" + "File \"" +
                           tree / "lib/B.DLL" + "\" is changed back at position 36\n" +
                           "4 File(s) searched 3 instance(s) undo in 2 File(s)\n");
    EXPECT_EQ(SnapshotTree(tree.Path()), before);

    // A second Undo finds the former bytes back: nothing to do, and nothing went wrong.
    run = Companion({"undo", tree.Path()});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(
        run.out.find("File \"" + tree / "A.COM" + "\" is already restored at position 2020\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("has been modified"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("4 File(s) searched 0 instance(s) undo in 0 File(s)\n"),
              std::string::npos);
    EXPECT_EQ(SnapshotTree(tree.Path()), before);

    // Bytes that are neither the log's nor the former ones are another's change: left alone.
    std::string changed = before.at(tree / "A.COM").bytes;
    // Byte 14 is the first one a fix replaces. It holds 0x01 from Instance(1, 2), and 0x01 ^ 0x55
    // is 0x54, which is neither the former value nor the 0x90 a fix writes.
    changed[14] = static_cast<char>(changed[14] ^ 0x55);
    WriteBytes(tree / "A.COM", changed);
    run = Companion({"undo", tree.Path()});
    // A record that cannot be put back makes the status 1, unlike one already restored, which
    // leaves it 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("File \"" + tree / "A.COM" + "\" has been modified at position 14\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CompanionTest, OnATerminalItAsksButShowsProgressOnlyWithBothOutputsThere) {
    BuildTree();
    // The first question is answered "Yes all"; no other question follows. Standard output is a
    // file, so no progress line mixes into what a "| tee" would keep.
    const ProgramRun run =
        Companion({"fix", "--no-backup", tree.Path()}, {.terminal = true, .typed = "a\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Found in file " + tree / "A.COM" +
                           " at position 0,Do you want to modify now?"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("[y] Yes  [n] No  [a] Yes all  [o] No All"), std::string::npos);
    // Carriage return, erase to end of line and an opening bracket begin a progress line. It must
    // be absent because standard output is a file here, although standard error is the terminal.
    EXPECT_EQ(run.err.find("\r\033[K["), std::string::npos);
    // A.COM is asked about first, so a question naming B.DLL would mean that "a" did not carry
    // over to the next file.
    EXPECT_EQ(run.err.find("Found in file " + tree / "lib/B.DLL"), std::string::npos);

    // Puts the three instances back for the search below. The in-process Undo finds the program's
    // records because the fixture sets options.LogFile to the same default log in dataDir.
    ASSERT_EQ(Run(ScanCommand::Undo, tree.Path()).error, "");
    EXPECT_TRUE(HasMessage("4 File(s) searched 3 instance(s) undo in 2 File(s)"));
    // With both outputs on the terminal, the fixture collects everything into run.err and leaves
    // run.out empty. That is why the summary is looked for in err below.
    const ProgramRun search =
        Companion({"search", tree.Path()}, {.terminal = true, .outputToTerminal = true});
    EXPECT_NE(search.err.find("\r\033[K["), std::string::npos); // the progress bar
    EXPECT_NE(search.err.find("3 File(s) Searched 3 instance(s) found in 2 File(s)"),
              std::string::npos);
}

TEST_F(CompanionTest, ErrorsGoToStandardErrorWithAFullStop) {
    Put("A.COM", Instance(1, 2) + Filler(20));
    // Only the path is needed for the table of cases; the file itself is made by ImmutableProgram
    // further down, before any case runs.
    const std::string program = tree / "RUN.COM";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {{"search", "--patterns", home / "None.KRV", tree.Path()},
         "Pattern File \"" + home / "None.KRV" + "\" is Not Found .\n",
         "Search Y2K without Fix in files \"" + tree.Path() + "\"\n"},
        {{"undo", "--log", home / "None.Log", tree.Path()},
         "Log File \"" + home / "None.Log" + "\" is Not Exist.\n",
         "Undo Orvane DateWise in files \"" + tree.Path() + "\"\n"},
        // A file in use without an answer: the safe answer cancels.
        {{"fix", "--yes-all", tree.Path()},
         "File " + program + " can not be modified,Search is canceled.\n",
         "Search & Fix Y2k In files \"" + tree.Path() + "\"\n"},
    };
    const ImmutableProgram inUse(program, Filler(64) + Instance(3, 4));
    // The skip returns from the test, so the two cases that need no immutable file are not run
    // either.
    if (!inUse.Ready()) {
        GTEST_SKIP() << "the file system cannot make a file immutable";
    }
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, 2);
        // The whole of standard error is compared: these messages carry no "datewise-cli: "
        // prefix, unlike usage errors.
        EXPECT_EQ(run.err, c.err);
        // The heading is already on standard output when the error comes, so a failed run does not
        // leave that stream empty.
        EXPECT_TRUE(run.out.starts_with(c.firstLine)) << run.out;
    }
}

TEST_F(CompanionTest, InUseAnswerIndirectWritesTheCopyLineIntoTheDataFolder) {
    const std::string program = tree / "RUN.COM";
    const ImmutableProgram inUse(program, Filler(64) + Instance(3, 4));
    if (!inUse.Ready()) {
        GTEST_SKIP() << "the file system cannot make a file immutable";
    }
    const ProgramRun run = Companion({"fix", "--yes-all", "--in-use=indirect", tree.Path()});
    // The run counts as a success although RUN.COM cannot be written: the COPY line still has to
    // be run to replace it.
    EXPECT_EQ(run.status, 0);
    // The copy lies beside the program with its extension replaced, RUN.COM becoming RUN.~20.
    // Comparing the whole file also shows that it holds this single line, ended by CR LF as in a
    // DOS batch file.
    EXPECT_EQ(ReadBytes(dataDir + "/COPYFILE.BAT"),
              "COPY " + tree / "RUN.~20" + " " + program + "\r\n");
    EXPECT_NE(run.out.find("Undirectly modify used,please run \"" + dataDir + "/COPYFILE.BAT\"\n"),
              std::string::npos);
}

// Someone at the keyboard who cannot see the question (standard error sent elsewhere) is not
// asked: the run takes the safe answer instead of waiting for, or reading, a blind reply.
TEST_F(CompanionTest, QuestionsAreAskedOnlyWhereTheyCanBeSeen) {
    BuildTree();
    const TreeSnapshot before = SnapshotTree(tree.Path());
    // The typed "a" would accept every change if it were read, so an unchanged tree proves the
    // reply was not used.
    const ProgramRun run = Companion({"fix", "--no-backup", tree.Path()},
                                     {.terminal = true, .errorsToFile = true, .typed = "a\n"});
    EXPECT_EQ(run.status, 1);
    // The fixture takes err from the file here, not from the terminal, so empty means no question
    // was written there.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_NE(run.out.find("               0 instance(s) modified in 0 File(s)\n"),
              std::string::npos);
}

TEST_F(CompanionTest, UsageErrorsTakeOneLineAndPointToTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The target "x" is never created, as these calls are refused for their arguments. For "-k4"
    // the message names the option letter without the value attached to it.
    const Case cases[] = {
        {{}, "no command given"},
        {{"search"}, "no target given"},
        {{"fix", "--in-use=maybe", "x"}, "\"maybe\" is no answer for --in-use"},
        {{"clean", "x"}, "unknown command \"clean\""},
        {{"search", "-k4", "x"}, "unknown option \"-k\""},
        {{"search", "--fast", "x"}, "unknown option \"--fast\""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Companion(c.args);
        EXPECT_EQ(run.status, 2);
        // Nothing may reach standard output, where a script would take it for results.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "datewise-cli: " + c.reason + "\nTry 'datewise-cli --help'\n");
    }
}

TEST_F(CompanionTest, HelpVersionAndQuiet) {
    BuildTree();
    ProgramRun run = Companion({"-h"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: datewise-cli search|fix|wide|undo")) << run.out;
    EXPECT_NE(run.out.find("Exit status:"), std::string::npos);
    run = Companion({"-V"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("datewise-cli (Orvane DateWise Plus) ")) << run.out;
    run = Companion({"search", "-q", tree.Path()});
    EXPECT_EQ(run.status, 1);
    // Quiet drops both streams, so the exit status alone tells that instances were found.
    EXPECT_EQ(run.out + run.err, "");
    // D.COM is filler without an instance, so this is the other quiet result: status 0.
    run = Companion({"search", "--quiet", tree / "D.COM"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
}

} // namespace
} // namespace dw::testing
