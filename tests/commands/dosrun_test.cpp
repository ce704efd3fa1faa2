// What a dated run takes from its caller before DOSBox starts: the date, the program's DOS name
// and the arguments that can go into a DOS command line.

#include "commands/dosrun.h"

#include <gtest/gtest.h>

namespace dw {
namespace {

TEST(DosRunInput, DatesBecomeFaketimeStartsOnlyWhenDosCanHoldThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"2000-01-01", "2000-01-01 00:00:00"},
        {"2000-02-29", "2000-02-29 00:00:00"}, // divisible by 400: a leap year
        {"1999-12-31T23:58", "1999-12-31 23:58:00"},
        {"1980-01-01", "1980-01-01 00:00:00"},
        {"2107-12-31T00:00", "2107-12-31 00:00:00"},
        {"2100-02-29", ""}, // divisible by 100 only: no leap year
        {"1979-12-31", ""},
        {"2108-01-01", ""},
        {"2000-13-01", ""},
        {"2000-1-01", ""},
        {"2000-01-01 12:00", ""},
        {"2000-01-01T24:00", ""},
        {"2000-01-01T12:60", ""},
        {"", ""},
    };
    for (const auto& [date, start] : cases) {
        EXPECT_EQ(FakeTimeOf(date), start) << date;
    }
}

TEST(DosRunInput, OnlyPlainEightDotThreeProgramNamesReachTheBatchFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"stored.com", "STORED.COM"},
        {"LEDGER.EXE", "LEDGER.EXE"},
        {"A_B-C~1.Exe", "A_B-C~1.EXE"},
        {"EIGHTCHR.COM", "EIGHTCHR.COM"},
        {"NINECHARS.COM", ""},
        {".COM", ""},
        {"RUN.BAT", ""},
        {"NOEXT", ""},
        {"TWO.DOT.COM", ""},
        {"A B.COM", ""},
        {"A&DEL.COM", ""},
        {"A%1.COM", ""},
        {"A\r\nB.COM", ""},
    };
    for (const auto& [name, dosName] : cases) {
        EXPECT_EQ(DosProgramName(name), dosName) << name;
    }
}

TEST(DosRunInput, ArgumentsThatWouldChangeTheCommandAreNamed) {
    EXPECT_EQ(ArgumentProblem("/Y:2000"), "");
    EXPECT_EQ(ArgumentProblem("C:\\DATA\\LEDGER.DAT"), "");
    for (const char* bad : {"", "a b", "x\r\nDEL", "a|b", "<in", ">out", "%PATH%", "caf\xC3\xA9"}) {
        EXPECT_NE(ArgumentProblem(bad), "") << bad;
    }
}

} // namespace
} // namespace dw
