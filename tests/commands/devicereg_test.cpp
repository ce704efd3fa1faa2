// The device line in CONFIG.SYS of drive C:, the loader line in its AUTOEXEC.BAT, the driver files
// put beside them, the resident driver and the reboot notice.

#include "commands/devicereg.h"
#include "commands/drivec.h"
#include "platform/datedevice.h"
#include "platform/exceptions.h"
#include "platform/korvaproto.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::ScriptedQuestions;
using testing::TempDir;
using testing::WriteBytes;

// A resident driver that answers the probe (or not) and records the set-year calls.
class FakeDriver : public DateDevice {
public:
    // When false, the probe hands back AX as it came, which NotifyDriver has to take for "no
    // driver there".
    bool Answers = true;
    struct Call {
        std::uint8_t al, ah;
        std::uint16_t bx;
    };
    // Calls in the order they arrive. Several tests read an empty list as proof that nobody was
    // notified.
    std::vector<Call> Calls;

    std::uint16_t ProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) override {
        // All three registers have to match before the answer is given. A caller that gets BX or
        // CX wrong meets a silent driver, so its set-year call goes missing and the tests that
        // count calls fail.
        const bool probe = ax == korva::KORVA_PROBE_AX && bx == korva::KORVA_PROBE_BX &&
                           cx == korva::KORVA_PROBE_CX;
        return Answers && probe ? korva::KORVA_PROBE_ANSWER : ax;
    }
    void ServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx) override {
        Calls.push_back({al, ah, bx});
    }
};

// Gives each test an empty drive C:, a folder holding the shipped driver and loader, a resident
// driver that answers, and a session that refuses to end. RegisterDevice takes its source files
// from home and writes into drive, and the tests then read the results back through
// ConfigSysPath() and AutoexecBatPath().
class DeviceRegTest : public ::testing::Test {
protected:
    TempDir drive;
    ScriptedQuestions questions;
    FakeDriver driver;
    // Exit codes handed to the end-session handler, one entry per request.
    std::vector<int> sessionEnds;
    TempDir shipped;
    // Initialised from shipped, so it has to stay declared below it: members are built in the
    // order of their declaration.
    const std::string home = shipped.Path();
    // The length 7 is needed: without it the string would stop at the zero byte and hold just the
    // five letters. The zero and 0xFF also show up a copy made as text instead of bytes.
    const std::string driverBytes = std::string("KORVA\0\xFF", 7);
    const std::string loaderBytes = "KORVALD";

    // The folder, the driver and the handler are set through free functions and reach beyond this
    // object, so whatever is set here needs its counterpart in TearDown.
    void SetUp() override {
        WriteBytes(shipped / "KORVA.SYS", driverBytes);
        WriteBytes(shipped / "KORVALD.COM", loaderBytes);
        SetDriveCDir(drive.Path());
        ConnectDateDevice(&driver);
        SetEndSessionHandler([this](int code) {
            sessionEnds.push_back(code);
            return false; // refused, so the test goes on
        });
    }
    void TearDown() override {
        SetDriveCDir({});
        // The driver is a member of the fixture. Disconnecting it here keeps no pointer to it once
        // the fixture is gone; the handler below, which captured this, is cleared for the same
        // reason.
        ConnectDateDevice(nullptr);
        SetEndSessionHandler({});
    }
    // The path is asked for at each call, so a test that moves drive C: with SetDriveCDir reads
    // and writes CONFIG.SYS in the new place.
    std::string Config() const { return ReadBytes(ConfigSysPath()); }
    void SetConfig(const std::string& text) const { WriteBytes(ConfigSysPath(), text); }
    std::string Autoexec() const { return ReadBytes(AutoexecBatPath()); }
};

// A line counts only when the driver it names lies in drive C:, as DOS would look for it.
TEST_F(DeviceRegTest, PresenceTestWantsALineNamingADriverInDriveC) {
    struct Case {
        const char* name;
        std::optional<std::string> config; // nullopt: no CONFIG.SYS
        const char* driverAt;              // inside drive C:; nullptr: no driver there
        bool present;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, "KORVA.SYS", false},
        {"empty file", "", "KORVA.SYS", false},
        {"other lines only", "FILES=40\r\nBUFFERS=20\r\n", "KORVA.SYS", false},
        {"the line this program writes", "DEVICE=C:\\KORVA.SYS 1950\r\n", "KORVA.SYS", true},
        {"the line without the driver", "DEVICE=C:\\KORVA.SYS 1950\r\n", nullptr, false},
        {"lower case line, driver in a folder", "FILES=40\r\ndevice=c:\\old\\korva.sys 1900\r\n",
         "OLD/KORVA.SYS", true},
        {"folder of the line is empty", "device=c:\\old\\korva.sys 1900\r\n", "KORVA.SYS", false},
        {"remark line, bare name from the root", "REM Korva.Sys was here\r\n", "KORVA.SYS", true},
        {"driver on another drive", "DEVICE=D:\\KORVA.SYS 1950\r\n", "KORVA.SYS", false},
        {"host path of an old build folder", "DEVICE=/old/build/bin/KORVA.SYS 1950\r\n",
         "KORVA.SYS", false},
        {"near miss", "DEVICE=C:\\KORVA.SY\r\nDEVICE=C:\\KORVASYS\r\n", "KORVA.SYS", false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty drive. A driver left by the case before would make a line
        // count that names a missing file.
        std::filesystem::remove_all(drive.Path());
        std::filesystem::create_directory(drive.Path());
        if (c.config) {
            SetConfig(*c.config);
        }
        // The path is given in host form and upper case, while the line may be in lower case:
        // c:\old\korva.sys has to be found at OLD/KORVA.SYS.
        if (c.driverAt != nullptr) {
            WriteBytes(drive / c.driverAt, driverBytes);
        }
        EXPECT_EQ(DeviceLinePresent(), c.present) << c.name;
    }
}

// Each line that names the driver, a remark included, is replaced where it stands, and without
// such a line a new one goes first. With "FILES=40\nBUFFERS=20" and 1950 the result is the DEVICE
// line followed by both old lines, each now ending in CR LF. A year of zero or less is written as
// 1950.
TEST_F(DeviceRegTest, WriterReplacesEveryDriverLineOrInsertsOneFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::int16_t year;
        std::string after;
    };
    const Case cases[] = {
        {"missing file is created", std::nullopt, 1950, "DEVICE=C:\\KORVA.SYS 1950\r\n"},
        {"third line replaced in its place",
         "FILES=40\r\nBUFFERS=20\r\ndevice=c:\\old\\korva.sys 1900\r\nSHELL=COMMAND.COM\r\n", 1980,
         "FILES=40\r\nBUFFERS=20\r\nDEVICE=C:\\KORVA.SYS 1980\r\nSHELL=COMMAND.COM\r\n"},
        {"two driver lines both replaced", "REM korva.sys\r\nFILES=40\r\nDEVICE=KORVA.SYS\r\n",
         2001, "DEVICE=C:\\KORVA.SYS 2001\r\nFILES=40\r\nDEVICE=C:\\KORVA.SYS 2001\r\n"},
        {"a host path line becomes the DOS line", "DEVICE=/opt/tools/KORVA.SYS 1950\r\n", 1980,
         "DEVICE=C:\\KORVA.SYS 1980\r\n"},
        {"no driver line: new first line, lone LF and missing end repaired", "FILES=40\nBUFFERS=20",
         1950, "DEVICE=C:\\KORVA.SYS 1950\r\nFILES=40\r\nBUFFERS=20\r\n"},
        {"year 0 written as 1950", "DEVICE=KORVA.SYS 1900\r\n", 0, "DEVICE=C:\\KORVA.SYS 1950\r\n"},
        {"negative year written as 1950", std::nullopt, -7, "DEVICE=C:\\KORVA.SYS 1950\r\n"},
    };
    for (const Case& c : cases) {
        // Just CONFIG.SYS is cleared between cases. The driver's copy and AUTOEXEC.BAT stay from
        // the case before, so this test compares nothing but CONFIG.SYS.
        std::filesystem::remove(ConfigSysPath());
        if (c.before) {
            SetConfig(*c.before);
        }
        EXPECT_TRUE(RegisterDevice(c.year, home, true, questions)) << c.name;
        EXPECT_EQ(Config(), c.after) << c.name;
    }
}

TEST_F(DeviceRegTest, LongLinesAreKeptWhole) {
    // 404 characters in all, more than a 255-character line buffer holds. A writer that read lines
    // in fixed pieces would cut this one or break it in two.
    const std::string longLine = "REM " + std::string(400, 'x');
    SetConfig(longLine + "\r\n");
    RegisterDevice(1950, home, true, questions);
    EXPECT_EQ(Config(), "DEVICE=C:\\KORVA.SYS 1950\r\n" + longLine + "\r\n");
}

TEST_F(DeviceRegTest, RegisteredDeviceNotifiesTheResidentDriverWithoutNotice) {
    RegisterDevice(1980, home, true, questions);
    ASSERT_EQ(driver.Calls.size(), 1u);
    EXPECT_EQ(driver.Calls[0].al, korva::KORVA_SET_YEAR_FN);
    // AH is the high byte of the value the probe answered, AL the function and BX the year. The
    // service call therefore depends on the probe having been answered first.
    EXPECT_EQ(driver.Calls[0].ah, korva::KORVA_PROBE_ANSWER >> 8);
    EXPECT_EQ(driver.Calls[0].bx, 1980);
    EXPECT_TRUE(questions.MessageBoxes.empty());
    EXPECT_TRUE(sessionEnds.empty());
}

TEST_F(DeviceRegTest, SilentDriverIsNotAnError) {
    // The probe now returns AX unchanged. The lines are still written and no exception or message
    // box follows; just the set-year call is left out.
    driver.Answers = false;
    RegisterDevice(1980, home, true, questions);
    EXPECT_TRUE(driver.Calls.empty());
    EXPECT_TRUE(questions.MessageBoxes.empty());

    // NotifyDriver is called directly here, since it has to cope with no device being connected as
    // well as with one that stays silent.
    ConnectDateDevice(nullptr); // nothing resident at all
    NotifyDriver(1990);
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(DeviceRegTest, UnregisteredDeviceShowsTheRebootNoticeAndEndsTheSessionOnOk) {
    // Answers for the two calls below, in order: the first notice is closed with OK, the second
    // without a choice.
    questions.MessageBoxAnswers = {ModalResult::OK, ModalResult::None};
    RegisterDevice(1950, home, false, questions);
    ASSERT_EQ(questions.MessageBoxes.size(), 1u);
    EXPECT_EQ(questions.MessageBoxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(questions.MessageBoxes[0].buttons, std::vector<ModalResult>{ModalResult::OK});
    EXPECT_EQ(questions.MessageBoxes[0].text,
              "KORVA.sys driver has been added in \"C:\\Config.sys\",\nYou should reboot to load "
              "Orvane DateWise Device before using Orvane DateWise modified software");
    // OK asks for the end of the session once, with exit code 0. Because the handler refuses,
    // RegisterDevice returns and the second call below can be made.
    EXPECT_EQ(sessionEnds, std::vector<int>{0});
    // The driver would have answered the probe, so the empty list shows that the path with the
    // notice does not notify it at all.
    EXPECT_TRUE(driver.Calls.empty());

    RegisterDevice(1950, home, false, questions); // notice closed without OK: the session goes on
    // Still the one request from the first call.
    EXPECT_EQ(sessionEnds.size(), 1u);
}

TEST_F(DeviceRegTest, WriteFailuresLeaveConfigSysAsItWasAndNotifyNobody) {
    const std::string before = "FILES=40\r\nDEVICE=C:\\OLD\\KORVA.SYS 1900\r\n";
    SetConfig(before);
    ::chmod(ConfigSysPath().c_str(), 0444);
    // The exception has to come before the driver is notified. Otherwise the resident driver would
    // work with 1980 while CONFIG.SYS still says 1900.
    EXPECT_THROW(RegisterDevice(1980, home, true, questions), EInOutError);
    EXPECT_EQ(Config(), before);
    EXPECT_TRUE(driver.Calls.empty());
    // A failed write must not leave its temporary sibling behind.
    EXPECT_FALSE(std::filesystem::exists(ConfigSysPath() + ".new"));

    // A drive C: folder that cannot exist: a plain file stands in its way.
    WriteBytes(drive / "blocked", "");
    // No file or folder can be created below a plain file, so the write fails whatever the
    // permissions are.
    SetDriveCDir(drive / "blocked");
    EXPECT_THROW(RegisterDevice(1980, home, false, questions), EInOutError);
    // The notice says that the driver has been added, so it may appear only after the files are
    // written.
    EXPECT_TRUE(questions.MessageBoxes.empty());
}

TEST_F(DeviceRegTest, FirstWriteCreatesTheDriveCFolder) {
    // None of these nested folders exists yet, so the writer has to create the whole chain.
    SetDriveCDir(drive / "data/OrvaneDateWisePlus/drive_c");
    // A missing folder counts as "no line" and is not an error. Asking must not create it either,
    // or the write below would no longer be the first.
    EXPECT_FALSE(DeviceLinePresent());
    RegisterDevice(1950, home, true, questions);
    EXPECT_EQ(Config(), "DEVICE=C:\\KORVA.SYS 1950\r\n");
    // True only if the driver file was copied as well, since the presence test looks for the file
    // that the line names.
    EXPECT_TRUE(DeviceLinePresent());
}

TEST_F(DeviceRegTest, FreshDriveCGetsTheDriverTheLoaderAndBothLines) {
    RegisterDevice(1980, home, true, questions);
    EXPECT_EQ(ReadBytes(drive / "KORVA.SYS"), driverBytes);
    EXPECT_EQ(ReadBytes(drive / "KORVALD.COM"), loaderBytes);
    EXPECT_EQ(Config(), "DEVICE=C:\\KORVA.SYS 1980\r\n");
    // The loader gets the driver's DOS path and the same year as the DEVICE line. The two files
    // have to agree on both.
    EXPECT_EQ(Autoexec(), "C:\\KORVALD.COM C:\\KORVA.SYS 1980\r\n");
    EXPECT_TRUE(DeviceLinePresent());
    EXPECT_EQ(DeviceLineYear(), std::int16_t{1980});
}

TEST_F(DeviceRegTest, SetRangeKeepsTheLoaderLineInStepAndRenewsAStaleDriver) {
    // The old loader line is in lower case, has no .COM extension and names another folder, yet it
    // has to be recognised. It is replaced between its neighbours, not added at the end, so the
    // order of the batch file stays.
    WriteBytes(AutoexecBatPath(),
               "@ECHO OFF\r\nc:\\old\\korvald c:\\old\\korva.sys 1900\r\nPATH C:\\DOS\r\n");
    // A driver is already there but with other bytes. Its mere presence must not stop the copying.
    WriteBytes(drive / "KORVA.SYS", "an older build");
    RegisterDevice(1990, home, true, questions);
    EXPECT_EQ(Autoexec(), "@ECHO OFF\r\nC:\\KORVALD.COM C:\\KORVA.SYS 1990\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(ReadBytes(drive / "KORVA.SYS"), driverBytes);

    // The second run has to find the line the first one wrote: the year goes from 1990 to 1901 and
    // no second loader line appears.
    RegisterDevice(1901, home, true, questions);
    EXPECT_EQ(Autoexec(), "@ECHO OFF\r\nC:\\KORVALD.COM C:\\KORVA.SYS 1901\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(Config(), "DEVICE=C:\\KORVA.SYS 1901\r\n");
}

// Someone who may write into drive C: puts links in the places of the driver's copy and of the
// sibling it is written through, and a file of their own at CONFIG.SYS: nothing is written
// through a link, nothing of theirs is replaced.
TEST_F(DeviceRegTest, LinksAndOtherUsersFilesInDriveCAreNeverWrittenThrough) {
    TempDir elsewhere;
    const std::string precious = elsewhere / "passwd";
    WriteBytes(precious, "root:x:0:0\n");
    // The name the driver's copy would normally be written under is taken by a link before the
    // call.
    ASSERT_EQ(::symlink(precious.c_str(), (drive / "KORVA.SYS.new").c_str()), 0);
    RegisterDevice(1980, home, true, questions);
    EXPECT_EQ(ReadBytes(precious), "root:x:0:0\n");
    // The driver still arrives, so a taken temporary name is no reason to give up.
    EXPECT_EQ(ReadBytes(drive / "KORVA.SYS"), driverBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(drive / "KORVA.SYS.new")); // not ours to remove

    SetConfig("DEVICE=C:\\OTHER.SYS\r\n");
    // Giving a file to another user needs root rights; under an ordinary account the assertion
    // ends the test here.
    ASSERT_EQ(::chown(ConfigSysPath().c_str(), 65534, 65534), 0);
    EXPECT_THROW(RegisterDevice(1990, home, true, questions), EInOutError);
    EXPECT_EQ(Config(), "DEVICE=C:\\OTHER.SYS\r\n");
}

TEST_F(DeviceRegTest, MissingShippedDriverWritesNoLine) {
    // The driver has to be in place before CONFIG.SYS is touched. In the other order a failed copy
    // would leave a line that names a missing file.
    std::filesystem::remove(shipped / "KORVA.SYS");
    EXPECT_THROW(RegisterDevice(1950, home, true, questions), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(ConfigSysPath()));
    EXPECT_FALSE(DeviceLinePresent());
}

// Lines that earlier versions wrote with the host path of the program's folder.
TEST_F(DeviceRegTest, HostPathLinesAreRewrittenKeepingTheirYear) {
    struct Case {
        const char* name;
        std::string before;
        // Expected return value: whether UpdateHostPathLines changed a line.
        bool rewritten;
        std::string after;
        std::string autoexec; // empty: none written
    };
    const Case cases[] = {
        {"year kept, other lines kept",
         "FILES=40\r\nDEVICE=/home/u/build/bin/KORVA.SYS 1980\r\nBUFFERS=20\r\n", true,
         "FILES=40\r\nDEVICE=C:\\KORVA.SYS 1980\r\nBUFFERS=20\r\n",
         "C:\\KORVALD.COM C:\\KORVA.SYS 1980\r\n"},
        {"a folder with a blank, lower case keyword", "device=/home/my dir/KORVA.SYS 2001\r\n",
         true, "DEVICE=C:\\KORVA.SYS 2001\r\n", "C:\\KORVALD.COM C:\\KORVA.SYS 2001\r\n"},
        {"no year: the default", "DEVICE=/opt/x/KORVA.SYS\r\n", true,
         "DEVICE=C:\\KORVA.SYS 1950\r\n", "C:\\KORVALD.COM C:\\KORVA.SYS 1950\r\n"},
        {"DOS lines stay", "DEVICE=C:\\OLD\\KORVA.SYS 1900\r\nREM /x/KORVA.SYS\r\n", false,
         "DEVICE=C:\\OLD\\KORVA.SYS 1900\r\nREM /x/KORVA.SYS\r\n", ""},
        {"another file of that name stays", "DEVICE=/opt/x/KORVA.SYS.OLD 1980\r\n", false,
         "DEVICE=/opt/x/KORVA.SYS.OLD 1980\r\n", ""},
    };
    for (const Case& c : cases) {
        // Also removes the AUTOEXEC.BAT and the driver's copy of the case before, which would
        // falsify the checks below.
        std::filesystem::remove_all(drive.Path());
        std::filesystem::create_directory(drive.Path());
        SetConfig(c.before);
        EXPECT_EQ(UpdateHostPathLines(home), c.rewritten) << c.name;
        EXPECT_EQ(Config(), c.after) << c.name;
        // AUTOEXEC.BAT appears exactly in the cases where a line was rewritten; a run with nothing
        // to do leaves no file behind.
        EXPECT_EQ(std::filesystem::exists(AutoexecBatPath()), !c.autoexec.empty()) << c.name;
        if (!c.autoexec.empty()) {
            EXPECT_EQ(Autoexec(), c.autoexec) << c.name;
            // The drive was emptied for this case, so the driver can only have come from home
            // during the call.
            EXPECT_TRUE(DeviceLinePresent()) << c.name;
        }
    }
    EXPECT_TRUE(questions.MessageBoxes.empty());
}

TEST_F(DeviceRegTest, DriveCDefaultsToThePerUserDataFolder) {
    // Takes away the folder set by SetUp, so that DriveCDir has to work it out from the
    // environment.
    SetDriveCDir({});
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. The
    // null check on saved is kept for the end, to tell an unset variable from an empty one.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(DriveCDir(), "/srv/data/OrvaneDateWisePlus/drive_c");
    ::unsetenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string userHome = savedHome != nullptr ? savedHome : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DriveCDir(), "/home/someone/.local/share/OrvaneDateWisePlus/drive_c");
    // Without either there is no folder of the user's own: never one under /tmp.
    ::unsetenv("HOME");
    EXPECT_THROW(DriveCDir(), EInOutError);
    // The environment belongs to the whole process, so later tests would see the changes. The
    // checks above are EXPECT and not ASSERT, so a failed one still gets here.
    if (savedHome != nullptr) {
        ::setenv("HOME", userHome.c_str(), 1);
    }
    if (saved != nullptr) {
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    }
}

TEST_F(DeviceRegTest, DeviceLineYearIsReadWhateverPathNamesTheDriver) {
    struct Case {
        const char* line;
        // nullopt when the line has no usable year: none given, a letter among the digits (19x0),
        // a number too large for 16 bits (123456 is above 32767), or a line for another driver.
        std::optional<std::int16_t> year;
    };
    const Case cases[] = {
        {"DEVICE=C:\\KORVA.SYS 1960", 1960},         {"device=c:\\old\\korva.sys 1900", 1900},
        {"DEVICE=/opt/x/KORVA.SYS\t2001", 2001},     {"DEVICE=C:\\KORVA.SYS", std::nullopt},
        {"DEVICE=C:\\KORVA.SYS 19x0", std::nullopt}, {"DEVICE=C:\\KORVA.SYS 123456", std::nullopt},
        {"DEVICE=C:\\HIMEM.SYS 1960", std::nullopt},
    };
    for (const Case& c : cases) {
        // No driver file is put into drive C:. Unlike DeviceLinePresent, DeviceLineYear goes by
        // the text of the line alone.
        SetConfig(std::string(c.line) + "\r\n");
        EXPECT_EQ(DeviceLineYear(), c.year) << c.line;
    }
}

} // namespace
} // namespace dw
