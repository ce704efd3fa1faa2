// KORVA.SYS in the emulated DOS machine: loaded through its INIT request, called through the
// vector table as DOS programs call it.

#include "commands/devicereg.h"
#include "platform/datedevice.h"
#include "platform/korvaproto.h"
#include "remedy/dosmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dw::remedy {
namespace {

constexpr std::uint16_t SetYearCall =
    (korva::KORVA_PROBE_ANSWER & 0xFF00) | korva::KORVA_SET_YEAR_FN;
constexpr auto ServiceInt = static_cast<std::uint8_t>(korva::KORVA_SERVICE_INT);
constexpr std::uint16_t OldInt14Offset = 0x0100; // a HLT in the BIOS segment

const std::string& Driver() {
    static const std::string image = ReadBinaryFile(KORVA_SYS_PATH);
    return image;
}

struct LoadedDriver {
    explicit LoadedDriver(const std::string& deviceText = "C:\\TOOLS\\KORVA.SYS 1950")
        : machine({2000, 1, 1}) {
        machine.WriteBytes(DosMachine::BiosSegment, OldInt14Offset, "\xF4");
        machine.SetVector(0x14, DosMachine::BiosSegment, OldInt14Offset);
        init = machine.LoadDriver(Driver(), deviceText);
    }

    // The driver's answer for one year, with every other register checked unchanged.
    std::uint16_t Convert(std::uint16_t year) {
        Registers in{year, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888, 0x0002};
        const auto r = machine.CallInterrupt(ServiceInt, in);
        EXPECT_EQ(r.Run.Reason, StopReason::Halted) << r.Run.Output;
        Registers expected = in;
        expected.AX = r.Out.AX;
        expected.Flags = r.Out.Flags;
        EXPECT_EQ(r.Out, expected) << "registers other than AX changed for " << year;
        EXPECT_EQ(r.SP, DosMachine::CallerStackTop);
        return r.Out.AX;
    }

    // The first year of the window: the smallest year that a two-digit input gives.
    int WindowStart() {
        int lowest = 0x10000;
        for (std::uint16_t yy = 0; yy < 100; ++yy)
            lowest = std::min<int>(lowest, Convert(yy));
        return lowest;
    }

    DosMachine::CallResult SetYear(std::uint16_t year) {
        Registers in;
        in.AX = SetYearCall;
        in.BX = year;
        return machine.CallInterrupt(ServiceInt, in);
    }

    DosMachine machine;
    DriverInit init;
};

TEST(KorvaInit, AnswersDoneKeepsOnlyTheResidentPartAndHooksBothVectors) {
    LoadedDriver d;
    EXPECT_EQ(d.init.Status, 0x0100);
    EXPECT_EQ(d.init.BreakSegment, DosMachine::DriverSegment);
    // The INIT code lies behind the break address and is given back; the services lie before it.
    EXPECT_GT(d.init.BreakOffset, 0x12);
    EXPECT_LT(d.init.BreakOffset, Driver().size());
    for (const std::uint8_t vector : {std::uint8_t{0x14}, ServiceInt}) {
        const std::uint32_t v = d.machine.Vector(vector);
        EXPECT_EQ(v >> 16, DosMachine::DriverSegment) << int(vector);
        EXPECT_LT(v & 0xFFFF, d.init.BreakOffset) << int(vector);
    }
    // Header: end of chain, character device, a blank-padded name.
    EXPECT_EQ(d.machine.ReadWord(DosMachine::DriverSegment, 0), 0xFFFF);
    EXPECT_EQ(d.machine.ReadWord(DosMachine::DriverSegment, 2), 0xFFFF);
    EXPECT_EQ(d.machine.ReadWord(DosMachine::DriverSegment, 4), 0x8000);
    EXPECT_EQ(Driver().substr(10, 8), "KORVA$  ");
}

TEST(KorvaInit, OtherCommandsAnswerUnknownCommand) {
    LoadedDriver d;
    for (const int command : {1, 2, 3, 4, 5, 8, 9, 10, 12, 13, 16, 0x19})
        EXPECT_EQ(d.machine.DriverRequest(static_cast<std::uint8_t>(command)), 0x8103)
            << int(command);
    // A later INIT-like request still answers, and the services keep working.
    EXPECT_EQ(d.Convert(2000), 0);
}

TEST(KorvaInit, StartYearFromTheDeviceLine) {
    const struct {
        const char* text;
        int window;
    } cases[] = {
        {"C:\\TOOLS\\KORVA.SYS 1980", 1980},  {"C:\\TOOLS\\KORVA.SYS 1900", 1900},
        {"C:\\KORVA.SYS\t2001", 2001},        {" C:\\KORVA.SYS   1990 /Q", 1990},
        {"C:\\KORVA.SYS 100", 100},           {"C:\\TOOLS\\KORVA.SYS", 1950}, // missing
        {"C:\\TOOLS\\KORVA.SYS ", 1950},                                      // only a blank
        {"C:\\TOOLS\\KORVA.SYS abc", 1950},                                   // garbage
        {"C:\\TOOLS\\KORVA.SYS 19x0", 1950},                                  // digits and garbage
        {"C:\\TOOLS\\KORVA.SYS 99", 1950},    // too small for a first year
        {"C:\\TOOLS\\KORVA.SYS 9900", 1950},  // the window would run past 9999
        {"C:\\TOOLS\\KORVA.SYS 65536", 1950}, // would wrap a word
        {"C:\\TOOLS\\KORVA.SYS 65636", 1950}, // wraps to 100 in a word
        {"C:\\TOOLS\\KORVA.SYS -1950", 1950},
    };
    for (const auto& c : cases) {
        LoadedDriver d(c.text);
        EXPECT_EQ(d.init.Status, 0x0100) << c.text;
        EXPECT_EQ(d.WindowStart(), c.window) << c.text;
    }
}

TEST(KorvaProbe, AnswersTheProbeAndKeepsTheOtherRegisters) {
    LoadedDriver d;
    Registers in{korva::KORVA_PROBE_AX,
                 korva::KORVA_PROBE_BX,
                 korva::KORVA_PROBE_CX,
                 0x1234,
                 0x4321,
                 0x5678,
                 0x8765,
                 0x1000,
                 0x2000,
                 0x0002};
    const auto r = d.machine.CallInterrupt(0x14, in);
    ASSERT_EQ(r.Run.Reason, StopReason::Halted);
    EXPECT_EQ(r.CS, DosMachine::CallerSegment) << "the probe must not reach the old handler";
    Registers expected = in;
    expected.AX = korva::KORVA_PROBE_ANSWER;
    EXPECT_EQ(r.Out, expected);
}

TEST(KorvaProbe, EveryOtherCallReachesTheOldHandlerUntouched) {
    const std::vector<Registers> calls = {
        {0x0000, 0, 0, 0, 0, 0, 0, 0, 0, 0x0002},      // initialise port 0
        {0x0141, 0, 0, 0x0001, 0, 0, 0, 0, 0, 0x0CD7}, // send 'A', many flags set
        {korva::KORVA_PROBE_AX, 0, korva::KORVA_PROBE_CX, 0, 0, 0, 0, 0, 0, 0x0043},
        {korva::KORVA_PROBE_AX, korva::KORVA_PROBE_BX, 0x494F, 0, 0, 0, 0, 0, 0, 0x0003},
        {0x5933, korva::KORVA_PROBE_BX, korva::KORVA_PROBE_CX, 0x9999, 1, 2, 3, 4, 5, 0x0082},
    };
    for (const Registers& in : calls) {
        LoadedDriver d;
        const auto r = d.machine.CallInterrupt(0x14, in);
        ASSERT_EQ(r.Run.Reason, StopReason::Halted);
        EXPECT_EQ(r.CS, DosMachine::BiosSegment);
        EXPECT_EQ(r.IP, OldInt14Offset + 1);
        Registers expected = in;
        expected.Flags =
            static_cast<std::uint16_t>(in.Flags & ~(FlagIF | FlagTF)); // as INT leaves them
        EXPECT_EQ(r.Out, expected) << std::hex << in.AX;
        // The caller's frame is the only thing on the stack, so the old handler's IRET returns
        // straight to the caller.
        EXPECT_EQ(r.SP, DosMachine::CallerStackTop - 6);
        EXPECT_EQ(d.machine.ReadWord(DosMachine::CallerSegment, r.SP), 2);
        EXPECT_EQ(d.machine.ReadWord(DosMachine::CallerSegment, r.SP + 2),
                  DosMachine::CallerSegment);
        EXPECT_EQ(d.machine.ReadWord(DosMachine::CallerSegment, r.SP + 4), in.Flags);
    }
}

TEST(KorvaService, SetYearMovesTheWindowAndRefusesNoYears) {
    LoadedDriver d;
    auto r = d.SetYear(1990);
    EXPECT_EQ(r.Out.AX, 0);
    EXPECT_TRUE(r.Out.Flags & FlagZF);
    EXPECT_EQ(r.Out.BX, 1990);
    EXPECT_EQ(d.WindowStart(), 1990);

    for (const std::uint16_t bad :
         {std::uint16_t{0}, std::uint16_t{99}, std::uint16_t{9900}, std::uint16_t{0xFFFF}}) {
        r = d.SetYear(bad);
        EXPECT_EQ(r.Out.AX, SetYearCall) << bad;
        EXPECT_FALSE(r.Out.Flags & FlagZF) << bad;
    }
    EXPECT_EQ(d.WindowStart(), 1990);
}

TEST(KorvaService, ConvertsByTheWindow) {
    const std::vector<std::uint16_t> inputs = {0, 49, 50, 99, 100, 999, 1000, 1999, 2000, 2049};
    const struct {
        std::uint16_t window;
        std::vector<std::uint16_t> years;
    } windows[] = {
        {1900, {1900, 1949, 1950, 1999, 2000, 2899, 0, 99, 0, 49}},
        {1950, {2000, 2049, 1950, 1999, 2000, 2899, 0, 99, 0, 49}},
        {1990, {2000, 2049, 2050, 1999, 2000, 2899, 0, 99, 0, 49}},
    };
    for (const auto& w : windows) {
        LoadedDriver d;
        ASSERT_EQ(d.SetYear(w.window).Out.AX, 0);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(d.Convert(inputs[i]), w.years[i]) << inputs[i] << " in window " << w.window;
        // The edges of the window.
        EXPECT_EQ(d.Convert(static_cast<std::uint16_t>(w.window % 100)), w.window);
        EXPECT_EQ(d.Convert(static_cast<std::uint16_t>((w.window + 99) % 100)), w.window + 99);
    }
}

TEST(KorvaService, FlagsAreThoseOfOrAxAxWithInterruptsOn) {
    LoadedDriver d;
    const struct {
        std::uint16_t in;
        bool zero, parity;
    } cases[] = {
        {2000, true, true},  // 0
        {1999, false, true}, // 99 = 63h, four bits
        {0, false, false},   // 2000 = 07D0h, D0h has three bits
        {99, false, true},   // 1999 = 07CFh, CFh has six bits
    };
    for (const auto& c : cases) {
        // Carry, overflow, sign and direction set, interrupts off, as a caller may have them.
        Registers in;
        in.AX = c.in;
        in.Flags = FlagCF | FlagOF | FlagSF | FlagDF | FlagZF | FlagPF | 0x0002;
        const auto r = d.machine.CallInterrupt(ServiceInt, in);
        ASSERT_EQ(r.Run.Reason, StopReason::Halted);
        const std::uint16_t f = r.Out.Flags;
        EXPECT_FALSE(f & FlagCF) << c.in;
        EXPECT_FALSE(f & FlagOF) << c.in;
        EXPECT_FALSE(f & FlagSF) << c.in;
        EXPECT_EQ(bool(f & FlagZF), c.zero) << c.in;
        EXPECT_EQ(bool(f & FlagPF), c.parity) << c.in;
        EXPECT_TRUE(f & FlagIF) << c.in;
        EXPECT_TRUE(f & FlagDF) << "the caller's direction flag is kept";
    }
}

TEST(KorvaService, UsesNoStackBeyondTheInterruptFrame) {
    LoadedDriver d;
    const std::string canary(64, '\xA5');
    const std::uint16_t below = DosMachine::CallerStackTop - 6 - 64;
    d.machine.WriteBytes(DosMachine::CallerSegment, below, canary);
    for (const std::uint16_t year : {std::uint16_t{49}, std::uint16_t{150}, std::uint16_t{1999}})
        d.Convert(year);
    d.SetYear(1960);
    for (std::uint16_t i = 0; i < 64; i += 2)
        EXPECT_EQ(d.machine.ReadWord(DosMachine::CallerSegment, below + i), 0xA5A5) << i;
}

// The program's side of the interface, NotifyDriver, talking to the emulated driver: both sides
// take their values from one definition, and this shows they mean the same calls.
class EmulatedKorva : public DateDevice {
public:
    explicit EmulatedKorva(LoadedDriver& driver) : driver_(driver) {}
    std::uint16_t ProbeInterrupt(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx) override {
        Registers in;
        in.AX = ax;
        in.BX = bx;
        in.CX = cx;
        return driver_.machine.CallInterrupt(0x14, in).Out.AX;
    }
    void ServiceInterrupt(std::uint8_t al, std::uint8_t ah, std::uint16_t bx) override {
        Registers in;
        in.AX = static_cast<std::uint16_t>(ah << 8 | al);
        in.BX = bx;
        driver_.machine.CallInterrupt(ServiceInt, in);
    }

private:
    LoadedDriver& driver_;
};

TEST(KorvaProgram, NotifyDriverMovesTheResidentWindow) {
    LoadedDriver d;
    EmulatedKorva device(d);
    ConnectDateDevice(&device);
    NotifyDriver(1990);
    ConnectDateDevice(nullptr);
    EXPECT_EQ(d.WindowStart(), 1990);
}

} // namespace
} // namespace dw::remedy
