// The device line in CONFIG.SYS of drive C:, the resident driver and the reboot notice.

#include "app/devicereg.h"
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
using testing::UseQuestions;
using testing::WriteBytes;

// A resident driver that answers the probe (or not) and records the set-year calls.
class FakeDriver : public DateDevice {
public:
    // Set to false, the driver stays connected but leaves the probe unanswered, which is a
    // different case from having no device connected.
    bool Answers = true;
    struct Call {
        std::uint8_t al, ah;
        std::uint16_t bx;
    };
    // Service calls in the order they came; probes are not recorded, so an empty list means that
    // no year was sent.
    std::vector<Call> Calls;

    std::uint16_t ProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) override {
        // All three registers must match. Anything else gets ax back unchanged, as if no driver
        // had handled the interrupt.
        const bool probe = ax == korva::KORVA_PROBE_AX && bx == korva::KORVA_PROBE_BX &&
                           cx == korva::KORVA_PROBE_CX;
        return Answers && probe ? korva::KORVA_PROBE_ANSWER : ax;
    }
    void ServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx) override {
        Calls.push_back({al, ah, bx});
    }
};

// Gives each test its own drive C: folder, scripted answers and fake driver, and points the global
// hooks of the code under test at them. Those hooks outlive the fixture, so TearDown has to clear
// each one before the members they refer to are destroyed.
class DeviceRegTest : public ::testing::Test {
protected:
    TempDir drive;
    ScriptedQuestions questions;
    // Declared after questions, which it refers to, so it is destroyed first.
    UseQuestions useQuestions{questions};
    FakeDriver driver;
    // Exit codes passed to the end-session handler, one for each attempt to end the session.
    std::vector<int> sessionEnds;
    const std::string home = "/opt/tools";

    void SetUp() override {
        SetDriveCDir(drive.Path());
        ConnectDateDevice(&driver);
        SetEndSessionHandler([this](int code) {
            sessionEnds.push_back(code);
            return false; // refused, so the test goes on
        });
    }
    void TearDown() override {
        SetDriveCDir({});
        ConnectDateDevice(nullptr);
        SetEndSessionHandler({});
    }
    // Works on the raw bytes, so the tests can compare line ends exactly.
    std::string Config() const { return ReadBytes(ConfigSysPath()); }
    void SetConfig(const std::string& text) const { WriteBytes(ConfigSysPath(), text); }
};

// The name counts in any letter case and anywhere in the file, even in a remark or as a parameter
// of another command. It must be complete with its dot: KORVA.SY and KORVASYS do not count.
TEST_F(DeviceRegTest, PresenceTestLooksForTheDriverNameInAnyLine) {
    struct Case {
        const char* name;
        std::optional<std::string> config; // nullopt: no CONFIG.SYS
        bool present;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, false},
        {"empty file", "", false},
        {"other lines only", "FILES=40\r\nBUFFERS=20\r\n", false},
        {"lower case device line", "FILES=40\r\ndevice=c:\\old\\korva.sys 1900\r\n", true},
        {"remark line", "REM Korva.Sys was here\r\n", true},
        {"parameter of another line", "INSTALL=C:\\X.EXE /D:KORVA.SYS\n", true},
        {"near miss", "DEVICE=C:\\KORVA.SY\r\nDEVICE=C:\\KORVASYS\r\n", false},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, so that nullopt really means no file; removing a
        // missing file is no error here.
        std::filesystem::remove(ConfigSysPath());
        if (c.config) {
            SetConfig(*c.config);
        }
        EXPECT_EQ(DeviceLinePresent(), c.present) << c.name;
    }
}

// Driver lines are found by the same loose rule as in the presence test, so even a remark naming
// the driver is replaced by a device line. Other lines keep their text and place, while each line
// end comes out as CR LF. Years of zero or below become 1950.
TEST_F(DeviceRegTest, WriterReplacesEveryDriverLineOrInsertsOneFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::int16_t year;
        std::string after;
    };
    const Case cases[] = {
        {"missing file is created", std::nullopt, 1950, "DEVICE=/opt/tools/KORVA.SYS 1950\r\n"},
        {"third line replaced in its place",
         "FILES=40\r\nBUFFERS=20\r\ndevice=c:\\old\\korva.sys 1900\r\nSHELL=COMMAND.COM\r\n", 1980,
         "FILES=40\r\nBUFFERS=20\r\nDEVICE=/opt/tools/KORVA.SYS 1980\r\nSHELL=COMMAND.COM\r\n"},
        {"two driver lines both replaced", "REM korva.sys\r\nFILES=40\r\nDEVICE=KORVA.SYS\r\n",
         2001,
         "DEVICE=/opt/tools/KORVA.SYS 2001\r\nFILES=40\r\nDEVICE=/opt/tools/KORVA.SYS 2001\r\n"},
        {"no driver line: new first line, lone LF and missing end repaired", "FILES=40\nBUFFERS=20",
         1950, "DEVICE=/opt/tools/KORVA.SYS 1950\r\nFILES=40\r\nBUFFERS=20\r\n"},
        {"year 0 written as 1950", "DEVICE=KORVA.SYS 1900\r\n", 0,
         "DEVICE=/opt/tools/KORVA.SYS 1950\r\n"},
        {"negative year written as 1950", std::nullopt, -7, "DEVICE=/opt/tools/KORVA.SYS 1950\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ConfigSysPath());
        if (c.before) {
            SetConfig(*c.before);
        }
        // Passing true for the third argument keeps the reboot notice out of these cases, so no
        // answer has to be scripted.
        EXPECT_TRUE(RegisterDevice(c.year, home, true)) << c.name;
        EXPECT_EQ(Config(), c.after) << c.name;
    }
}

// The remark is 4 + 400 = 404 characters long and must come back in one piece. It does not name
// the driver, so the device line goes in front of it.
TEST_F(DeviceRegTest, LongLinesAreKeptWhole) {
    const std::string longLine = "REM " + std::string(400, 'x');
    SetConfig(longLine + "\r\n");
    RegisterDevice(1950, home, true);
    EXPECT_EQ(Config(), "DEVICE=/opt/tools/KORVA.SYS 1950\r\n" + longLine + "\r\n");
}

// When the device already counts as registered, the new year goes to the resident driver at once:
// one service call, no box and no attempt to end the session.
TEST_F(DeviceRegTest, RegisteredDeviceNotifiesTheResidentDriverWithoutNotice) {
    RegisterDevice(1980, home, true);
    ASSERT_EQ(driver.Calls.size(), 1u);
    EXPECT_EQ(driver.Calls[0].al, korva::KORVA_SET_YEAR_FN);
    // The service call must carry the high byte of the probe answer in ah and the year itself in
    // bx.
    EXPECT_EQ(driver.Calls[0].ah, korva::KORVA_PROBE_ANSWER >> 8);
    EXPECT_EQ(driver.Calls[0].bx, 1980);
    EXPECT_TRUE(questions.MessageBoxes.empty());
    EXPECT_TRUE(sessionEnds.empty());
}

// Covers both ways of having no driver: one that is connected but ignores the probe, and none
// connected. In either case the call returns normally and no year is sent.
TEST_F(DeviceRegTest, SilentDriverIsNotAnError) {
    driver.Answers = false;
    RegisterDevice(1980, home, true);
    EXPECT_TRUE(driver.Calls.empty());
    EXPECT_TRUE(questions.MessageBoxes.empty());

    ConnectDateDevice(nullptr); // nothing resident at all
    NotifyDriver(1990);
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(DeviceRegTest, UnregisteredDeviceShowsTheRebootNoticeAndEndsTheSessionOnOk) {
    // One answer for each RegisterDevice call below: OK for the first, None for the second.
    questions.MessageBoxAnswers = {ModalResult::OK, ModalResult::None};
    RegisterDevice(1950, home, false);
    ASSERT_EQ(questions.MessageBoxes.size(), 1u);
    EXPECT_EQ(questions.MessageBoxes[0].kind, BoxKind::Confirmation);
    EXPECT_EQ(questions.MessageBoxes[0].buttons, std::vector<ModalResult>{ModalResult::OK});
    EXPECT_EQ(questions.MessageBoxes[0].text,
              "KORVA.sys driver has been added in \"C:\\Config.sys\",\nYou should reboot to load "
              "Orvane DateWise Device before using Orvane DateWise modified software");
    // Exactly one attempt with exit code 0. The handler refuses it, which is why the test can go
    // on to the second call.
    EXPECT_EQ(sessionEnds, std::vector<int>{0});
    EXPECT_TRUE(driver.Calls.empty());

    RegisterDevice(1950, home, false); // notice closed without OK: the session goes on
    // Still the one entry from the first call, so None did not end the session.
    EXPECT_EQ(sessionEnds.size(), 1u);
}

// A failed write must stop everything that follows it: no year goes to the driver in the first
// part, and no notice appears in the second, where false would otherwise bring one up.
TEST_F(DeviceRegTest, WriteFailuresLeaveConfigSysAsItWasAndNotifyNobody) {
    const std::string before = "FILES=40\r\nDEVICE=C:\\OLD\\KORVA.SYS 1900\r\n";
    SetConfig(before);
    ::chmod(ConfigSysPath().c_str(), 0444);
    EXPECT_THROW(RegisterDevice(1980, home, true), EInOutError);
    EXPECT_EQ(Config(), before);
    EXPECT_TRUE(driver.Calls.empty());
    // No half-written copy may stay beside the original after the failure.
    EXPECT_FALSE(std::filesystem::exists(ConfigSysPath() + ".new"));

    // A drive C: folder that cannot exist: a plain file stands in its way.
    WriteBytes(drive / "blocked", "");
    SetDriveCDir(drive / "blocked");
    EXPECT_THROW(RegisterDevice(1980, home, false), EInOutError);
    EXPECT_TRUE(questions.MessageBoxes.empty());
}

// Neither level of the folder exists yet. Asking for the line must then give false and not an
// error, and the first write has to create the whole path.
TEST_F(DeviceRegTest, FirstWriteCreatesTheDriveCFolder) {
    SetDriveCDir(drive / "data/OrvaneDateWisePlus/drive_c");
    EXPECT_FALSE(DeviceLinePresent());
    RegisterDevice(1950, home, true);
    EXPECT_EQ(Config(), "DEVICE=/opt/tools/KORVA.SYS 1950\r\n");
    EXPECT_TRUE(DeviceLinePresent());
}

TEST_F(DeviceRegTest, DriveCDefaultsToThePerUserDataFolder) {
    SetDriveCDir({});
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned. Later, saved is only
    // tested for null.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(DriveCDir(), "/srv/data/OrvaneDateWisePlus/drive_c");
    ::unsetenv("XDG_DATA_HOME");
    // Spells out the expected fallback when XDG_DATA_HOME is unset: .local/share under HOME, with
    // /tmp standing in where HOME is unset too.
    const std::string userHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/tmp";
    EXPECT_EQ(DriveCDir(), userHome + "/.local/share/OrvaneDateWisePlus/drive_c");
    // If the variable was unset at the start, it is already back in that state.
    if (saved != nullptr) {
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    }
}

// The year is the number after the driver name, parted from it by a space or a tab. There is no
// year if the number is missing, holds a letter, or does not fit the result type: 123456 is above
// the 32767 an int16_t can hold. A line for another driver gives none either, even with a number
// behind it.
TEST(DeviceLineYear, ReadsTheYearWhateverPathNamesTheDriver) {
    struct Case {
        const char* line;
        std::optional<std::int16_t> year;
    };
    const Case cases[] = {
        {"DEVICE=C:\\KORVA.SYS 1960", 1960},         {"device=c:\\old\\korva.sys 1900", 1900},
        {"DEVICE=/opt/x/KORVA.SYS\t2001", 2001},     {"DEVICE=C:\\KORVA.SYS", std::nullopt},
        {"DEVICE=C:\\KORVA.SYS 19x0", std::nullopt}, {"DEVICE=C:\\KORVA.SYS 123456", std::nullopt},
        {"DEVICE=C:\\HIMEM.SYS 1960", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLineYear(c.line), c.year) << c.line;
    }
}

} // namespace
} // namespace dw
