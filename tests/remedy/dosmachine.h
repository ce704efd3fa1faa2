#pragma once

// A small real-mode DOS machine on unicorn: 1 MiB of memory, BIOS and DOS vectors on an IRET stub
// (the free vectors 30h..FFh stay empty, so a call through one of them is caught), the DOS and
// BIOS date services, and a console that is captured. Enough to load a device driver through its
// INIT request and to run a .COM or MZ program on a chosen date.

#include <cstdint>
#include <memory>
#include <string>

struct uc_struct;

namespace dw::remedy {

struct DosDate {
    int Year = 1999;
    int Month = 12;
    int Day = 31;
    bool operator==(const DosDate&) const = default;
};

struct Registers {
    std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, BP = 0;
    std::uint16_t DS = 0, ES = 0;
    std::uint16_t Flags = 0x0002;
    bool operator==(const Registers&) const = default;
};

// Flag bits of FLAGS.
inline constexpr std::uint16_t FlagCF = 0x0001, FlagPF = 0x0004, FlagZF = 0x0040, FlagSF = 0x0080,
                               FlagTF = 0x0100, FlagIF = 0x0200, FlagDF = 0x0400, FlagOF = 0x0800;

enum class StopReason {
    Exited,           // INT 20h or INT 21h function 4Ch
    Halted,           // reached a HLT
    NoHandler,        // an interrupt whose vector is empty
    DivideError,      // INT 0
    InstructionLimit, // ran too long
    Fault,            // the emulator refused (unmapped memory, bad opcode)
};

struct RunResult {
    StopReason Reason = StopReason::Fault;
    int ExitCode = 0;
    int Vector = -1; // the interrupt for NoHandler
    std::string Output;
};

struct DriverInit {
    std::uint16_t Status = 0;
    std::uint16_t BreakOffset = 0;
    std::uint16_t BreakSegment = 0;
};

class DosMachine {
public:
    static constexpr std::uint16_t DriverSegment = 0x0100;
    static constexpr std::uint16_t ProgramSegment = 0x2000;
    static constexpr std::uint16_t BiosSegment = 0xF000;
    static constexpr std::uint16_t HaltStub = 0x0010; // offset of a HLT in BiosSegment

    explicit DosMachine(DosDate date);
    ~DosMachine();
    DosMachine(const DosMachine&) = delete;
    DosMachine& operator=(const DosMachine&) = delete;

    // Places the driver image at DriverSegment:0 and runs its strategy and interrupt routines
    // with an INIT request whose argument pointer names deviceText (the text after "DEVICE=",
    // ended with CR LF here).
    DriverInit LoadDriver(const std::string& image, const std::string& deviceText);
    // Any other request to the loaded driver; returns its status word.
    std::uint16_t DriverRequest(std::uint8_t command);

    // Runs "INT n" from a caller at 0500:0000 with the given registers, stack at 9000:FFF0, and
    // stops at the HLT behind it (or wherever the call ends up halting).
    struct CallResult {
        RunResult Run;
        Registers Out;
        std::uint16_t CS = 0, IP = 0, SP = 0;
    };
    CallResult CallInterrupt(std::uint8_t vector, const Registers& in);
    static constexpr std::uint16_t CallerSegment = 0x0500;
    static constexpr std::uint16_t CallerStackTop = 0xFFF0;

    // Loads a .COM image at ProgramSegment:0100 behind a PSP and runs it to its end.
    RunResult RunCom(const std::string& image, const std::string& commandTail = "");
    // Loads an MZ program behind a PSP at ProgramSegment, applies its relocations and runs it.
    RunResult RunExe(const std::string& image);

    void SetVector(std::uint8_t vector, std::uint16_t segment, std::uint16_t offset);
    std::uint32_t Vector(std::uint8_t vector); // segment << 16 | offset
    std::uint16_t ReadWord(std::uint16_t segment, std::uint16_t offset);
    void WriteBytes(std::uint16_t segment, std::uint16_t offset, const std::string& bytes);
    const DosDate& Date() const { return date_; }

    // Used by the interrupt hook.
    void OnInterrupt(std::uint32_t vector);

private:
    RunResult Run(std::uint16_t cs, std::uint16_t ip, std::uint16_t ss, std::uint16_t sp);
    void WritePsp(const std::string& commandTail);
    void Dos(std::uint16_t ax);
    void Bios1A(std::uint16_t ax);
    void Stop(StopReason reason, int code = 0);
    void ReflectThroughTable(std::uint32_t vector);
    std::uint16_t Reg(int id);
    void SetReg(int id, std::uint16_t value);
    std::uint8_t ReadByte(std::uint32_t linear);
    std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) const;

    uc_struct* uc_ = nullptr;
    DosDate date_;
    std::string output_;
    bool stopped_ = false;
    RunResult stop_;
};

std::string ReadBinaryFile(const std::string& path);

} // namespace dw::remedy
