// datewise-cli run, as a user runs it: the shipped driver and loader in a fresh drive C:, a
// fixture before and after its fix in DOSBox at a critical date, exit statuses, and the refusals.

#include "support/tempdir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace dw::testing {
namespace {

// What one run of the command left behind. The status stays -1 if the process could not be started
// or did not exit normally.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Asks the shell, using the PATH of the test process. The name goes into the command line
// unquoted, so pass plain program names.
bool OnPath(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class DosRunTest : public ::testing::Test {
protected:
    // Three separate folders: data is the command's home, tree holds the programs under test, and
    // scratch takes captured output, logs and plans. The fixture is built anew for each test, so
    // nothing carries over.
    TempDir data;
    TempDir tree;
    TempDir scratch;
    // Handed to the child as its PATH. A test can change it before calling Companion to hide
    // installed programs.
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";

    // The companion with its own per-user data folder, so drive C: starts empty.
    Outcome Companion(std::vector<std::string> args) {
        // posix_spawn does not search PATH, so the command still starts when a test has replaced
        // path.
        args.insert(args.begin(), CLI_PATH);
        // The child gets these three variables and inherits nothing else from the test's
        // environment.
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.Path(), "PATH=" + path,
                                                "HOME=" + data.Path()};
        std::vector<char*> argv;
        // The pointers refer into the strings of args and environment, so neither vector may
        // change until the child has been spawned.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Files instead of pipes: the child cannot block on a full pipe while the test waits for
        // it. O_TRUNC removes the output of an earlier call in the same test.
        posix_spawn_file_actions_addopen(&actions, 1, (scratch / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Outcome outcome;
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // An end by signal has no exit status and stays -1, which no expected status matches.
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = ReadBytes(scratch / "out");
        outcome.err = ReadBytes(scratch / "err");
        return outcome;
    }

    std::string DriveC(const std::string& name) const {
        return data / ("OrvaneDateWisePlus/drive_c/" + name);
    }

    static void SkipWithoutDosbox() {
        if (!OnPath("dosbox") || !OnPath("faketime")) {
            GTEST_SKIP() << "DOSBox or faketime is not installed";
        }
    }
};

TEST_F(DosRunTest, RepairedProgramPrintsTheRightYearAndTheOriginalTheDefect) {
    SkipWithoutDosbox();
    // Two copies of the same fixture. The fix is given the FIXED folder alone, so ORIG shows how
    // the program behaves without it.
    for (const char* folder : {"ORIG", "FIXED"}) {
        std::filesystem::create_directories(tree / folder);
    }
    std::filesystem::copy_file(FIXTURE_DIR "/SETDATE.COM", tree / "ORIG/SETDATE.COM");
    std::filesystem::copy_file(FIXTURE_DIR "/SETDATE.COM", tree / "FIXED/SETDATE.COM");
    const Outcome fix = Companion({"fix", "--yes-all", "--no-backup", "--all-files", "--patterns",
                                   PATTERN_KRV, "--log", scratch / "fix.log", tree / "FIXED"});
    ASSERT_EQ(fix.status, 0) << fix.out << fix.err;

    struct Case {
        const char* program;
        std::vector<std::string> options;
        std::string printed;
    };
    // The first two rows differ in the program alone, the last two mainly in the window: the
    // repaired program accepts 2049 by default and refuses it once the window starts in 1900. The
    // third row also covers the --date= spelling and a time of day.
    const Case cases[] = {
        {"ORIG/SETDATE.COM", {"--date", "2000-01-01"}, "DATE REFUSED\n"},
        {"FIXED/SETDATE.COM", {"--date", "2000-01-01"}, "DATE SET 2000\n"},
        {"FIXED/SETDATE.COM", {"--date=2049-12-31T23:58"}, "DATE SET 2049\n"},
        {"FIXED/SETDATE.COM", {"--date", "2049-12-31", "--window", "1900"}, "DATE REFUSED\n"},
    };
    for (const Case& c : cases) {
        // Options of the run go before the program, because what follows the program's path is
        // passed to the program.
        std::vector<std::string> args = {"run", "--capture"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(tree / c.program);
        const Outcome run = Companion(args);
        EXPECT_EQ(run.status, 0) << c.program << " " << run.err;
        EXPECT_EQ(run.out, c.printed) << c.program << " " << c.options.front();
    }
    // The run put the shipped driver and loader into the fresh drive C:.
    EXPECT_EQ(ReadBytes(DriveC("KORVA.SYS")), ReadBytes(KORVA_SYS_PATH));
    EXPECT_EQ(ReadBytes(DriveC("KORVALD.COM")), ReadBytes(KORVALD_COM_PATH));
}

// Try before keeping: the candidates of a search, kept as a plan, run on a copy; the program
// itself stays as it was, and the same plan then fixes it for good.
TEST_F(DosRunTest, APlanIsTriedOnACopyBeforeItIsKept) {
    SkipWithoutDosbox();
    std::filesystem::copy_file(FIXTURE_DIR "/SETDATE.COM", tree / "SETDATE.COM");
    // Kept to prove later that trying the plan did not touch the file.
    const std::string original = ReadBytes(tree / "SETDATE.COM");
    const Outcome search = Companion(
        {"search", "--json", "--all-files", "--patterns", PATTERN_KRV, tree / "SETDATE.COM"});
    // The search is expected to end with 1 here although it succeeds and reports instances.
    ASSERT_EQ(search.status, 1) << search.err;
    std::string plan;
    for (std::size_t at = 0, end = 0; at < search.out.size(); at = end + 1) {
        end = search.out.find('\n', at);
        const std::string line = search.out.substr(at, end - at);
        // The output has one JSON record to a line. Instance records make up the plan; records of
        // other types are dropped.
        if (line.find("\"type\":\"instance\"") != std::string::npos) {
            plan += line + "\n";
        }
    }
    ASSERT_FALSE(plan.empty()) << search.out;
    WriteBytes(scratch / "plan.jsonl", plan);

    // The plan takes effect for this run alone, so the program accepts the date while its file
    // stays as it was.
    const Outcome tried = Companion({"run", "--capture", "--date", "2000-01-01", "--plan",
                                     scratch / "plan.jsonl", tree / "SETDATE.COM"});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(tried.out, "DATE SET 2000\n");
    EXPECT_EQ(ReadBytes(tree / "SETDATE.COM"), original);
    // The same run without the plan still refuses, which shows that the trial left nothing behind.
    const Outcome before =
        Companion({"run", "--capture", "--date", "2000-01-01", tree / "SETDATE.COM"});
    EXPECT_EQ(before.out, "DATE REFUSED\n");

    // No program is named here: the plan itself says which file to change.
    const Outcome kept = Companion(
        {"fix", "--plan", scratch / "plan.jsonl", "--no-backup", "--log", scratch / "fix.log"});
    EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
    const Outcome after =
        Companion({"run", "--capture", "--date", "2000-01-01", tree / "SETDATE.COM"});
    EXPECT_EQ(after.out, "DATE SET 2000\n");

    // A plan that no longer matches is not run half applied.
    const Outcome stale =
        Companion({"run", "--capture", "--plan", scratch / "plan.jsonl", tree / "SETDATE.COM"});
    // The fix has replaced the bytes the plan was made for. The status is 125, as for bad options,
    // and not one that came from the program.
    EXPECT_EQ(stale.status, 125);
    EXPECT_NE(stale.err.find("could not be applied"), std::string::npos) << stale.err;
}

TEST_F(DosRunTest, ExitStatusOfTheProgramComesThrough) {
    SkipWithoutDosbox();
    // MOV AX,4Cxxh; INT 21h
    WriteBytes(tree / "EXIT42.COM", "\xB8\x2A\x4C\xCD\x21");
    // The operand of MOV AX is stored low byte first, so FF 4C loads 4CFFh: function 4Ch with exit
    // code 255, the largest that fits in AL.
    WriteBytes(tree / "EXIT255.COM", "\xB8\xFF\x4C\xCD\x21");
    // The length is given because the zero exit code would otherwise end the string after its
    // first byte.
    WriteBytes(tree / "exit0.com", std::string("\xB8\x00\x4C\xCD\x21", 5));
    // Named as commands of DOSBox's shell: the program runs, not the command.
    for (const char* command : {"ECHO.COM", "TYPE.COM", "DIR.COM", "cd.com"}) {
        WriteBytes(tree / command, "\xB8\x07\x4C\xCD\x21");
    }
    // Names in lower case are included, and the shell command names share status 7, which tells
    // the test program apart from a command that simply succeeded.
    const std::pair<const char*, int> cases[] = {
        {"EXIT42.COM", 42}, {"EXIT255.COM", 255}, {"exit0.com", 0}, {"ECHO.COM", 7},
        {"TYPE.COM", 7},    {"DIR.COM", 7},       {"cd.com", 7}};
    for (const auto& [program, status] : cases) {
        const Outcome run = Companion({"run", "--capture", tree / program});
        EXPECT_EQ(run.status, status) << program << " " << run.err;
        // These programs print nothing, so text here would have come from DOSBox or the driver
        // loader.
        EXPECT_EQ(run.out, "") << program;
    }
}

// The run has loaded the driver already: the loader, started as the program, must say so and
// leave the first copy alone.
TEST_F(DosRunTest, LoaderRefusesASecondLoad) {
    SkipWithoutDosbox();
    // The loader is copied into tree and started like a user's program. The two arguments after it
    // are its own, the driver's path and a year.
    std::filesystem::copy_file(KORVALD_COM_PATH, tree / "KORVALD.COM");
    const Outcome run =
        Companion({"run", "--capture", tree / "KORVALD.COM", "C:\\KORVA.SYS", "1950"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "KORVALD: date driver KORVA.SYS is already loaded, not loaded again\n");
}

// An MZ stub whose new-style header at 80h carries signature.
std::string StubWith(const std::string& signature) {
    std::string bytes(0x100, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // A relocation table offset of 40h is the usual sign of a newer header, whose position is the
    // value at 3Ch.
    bytes[0x18] = 0x40;
    // The cast is needed because 0x80 does not fit a signed char. The three bytes after it stay
    // zero, which makes the offset 80h.
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, signature.size(), signature);
    return bytes;
}

TEST_F(DosRunTest, ProgramsDosCannotRunAreRefusedWithTheReason) {
    // There is no check for DOSBox in this test: the refusals have to come before the emulator is
    // needed.
    WriteBytes(tree / "WIN16.EXE", StubWith("NE"));
    WriteBytes(tree / "WIN32.EXE", StubWith(std::string("PE\0\0", 4)));
    // An executable of the host under a DOS name, so the decision has to rest on the contents and
    // not on the extension.
    std::filesystem::copy_file("/bin/true", tree / "HOST.COM");
    WriteBytes(tree / "NOHEADER.EXE", "\x90\xC3");
    // Ten letters before the dot, over the eight that a DOS name allows.
    WriteBytes(tree / "LONGERNAME.COM", "\xC3");
    WriteBytes(tree / "A&B.COM", "\xC3");
    WriteBytes(tree / "RUN.BAT", "@ECHO OFF\r\n");
    // A single RET is a valid .COM program, so the rows that use it are refused for their
    // arguments or options.
    WriteBytes(tree / "OK.COM", "\xC3");
    // The statuses follow the habit of shells and wrappers: 127 for a program not found, 126 for
    // one that cannot be run, 125 for a failure of the command itself.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{tree / "MISSING.COM"}, 127, "not found"},
        {{tree / "WIN16.EXE"}, 126, "16-bit Windows program, not a DOS program: it needs Windows"},
        {{tree / "WIN32.EXE"}, 126, "Windows program, not a DOS program"},
        {{tree / "HOST.COM"}, 126, "is not a DOS program"},
        {{tree / "NOHEADER.EXE"}, 126, "is not a DOS program"},
        {{tree / "LONGERNAME.COM"}, 126, "is no name DOS can start"},
        {{tree / "A&B.COM"}, 126, "is no name DOS can start"},
        {{tree / "RUN.BAT"}, 126, "is no name DOS can start"},
        {{tree / "OK.COM", "two words"}, 126, "holds a blank"},
        {{tree / "OK.COM", "a|DEL"}, 126, "which DOS would take as part of a command"},
        {{tree / "OK.COM", "100%"}, 126, "which DOS would take as part of a command"},
        {{"--date", "2000-02-30", tree / "OK.COM"}, 125, "is no date DOS can hold"},
        {{"--date", "1979-12-31", tree / "OK.COM"}, 125, "is no date DOS can hold"},
        {{"--window", "99", tree / "OK.COM"}, 125, "window must start in a year from 100"},
        {{"--speed", tree / "OK.COM"}, 125, "unknown option"},
        {{"--capture"}, 125, "no program given"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Companion(args);
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(DriveC("KORVA.SYS"))); // nothing written for a refusal
}

TEST_F(DosRunTest, MissingDosboxIsNamed) {
    WriteBytes(tree / "OK.COM", "\xC3");
    // An existing folder that holds no programs, so the lookup fails even on a machine with DOSBox
    // installed.
    path = scratch.Path(); // a PATH without dosbox or faketime
    const Outcome run = Companion({"run", "--capture", tree / "OK.COM"});
    EXPECT_EQ(run.status, 125);
    EXPECT_NE(run.err.find("dosbox is not installed"), std::string::npos) << run.err;
    // A dated run needs faketime as well, and either of the two may be named first, so the check
    // covers just the wording they share.
    const Outcome dated = Companion({"run", "--date", "2000-01-01", tree / "OK.COM"});
    EXPECT_NE(dated.err.find("is not installed"), std::string::npos) << dated.err;
}

} // namespace
} // namespace dw::testing
