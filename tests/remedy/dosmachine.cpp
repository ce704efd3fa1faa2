/*
 * Runs 16-bit DOS code in an emulated real-mode PC so that tests can call drivers, interrupts and
 * programs in it. The public calls write code and data into guest memory, set registers and hand
 * over to Run, which starts the CPU and turns the way it stopped into a RunResult. While the guest
 * runs, Unicorn calls back through InterruptHook into OnInterrupt, which answers date and console
 * services here or passes the interrupt on through the guest's vector table. Run clears the output
 * and stop state at its start, but memory, registers and date_ carry over between runs. A driver
 * therefore has to be loaded before DriverRequest, and stays in place for later calls.
 */
#include "remedy/dosmachine.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unicorn/unicorn.h>

namespace dw::remedy {
namespace {

// The highest address a segment and offset can form is FFFF:FFFF, linear 0x10FFEF, so whatever
// Linear returns lies inside this mapping.
constexpr std::uint32_t MemorySize = 0x110000; // 1 MiB and the wrap above it
// Ends a guest that loops forever, so the test fails with InstructionLimit instead of hanging.
constexpr std::uint64_t InstructionLimit = 20'000'000;
constexpr std::uint16_t IretStub = 0x0000; // offset in the BIOS segment
// Linear 0x600. The request block takes 0x17 bytes and the argument text starts at 0x640, so they
// do not overlap. The text has to end before the driver image at linear 0x1000.
constexpr std::uint16_t RequestSegment = 0x0060;
constexpr std::uint16_t ArgsOffset = 0x0040;
constexpr std::uint16_t DriverStackSegment = 0x9000;
// Slots are four bytes apart and indexed by vector number, clear of the IRET at 0000 and the HLT
// at 0010.
constexpr std::uint16_t ServiceStubs = 0x0100; // offset in the BIOS segment
// Keep this in step with the cases in OnInterrupt: a vector answered there needs its own INT stub
// here to be served when code jumps through the table.
constexpr std::uint8_t EmulatedVectors[] = {0x00, 0x1A, 0x20, 0x21};

void Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

// Unicorn takes a plain function, so the machine travels as the user pointer. That pointer is
// fixed when the hook is added, which is why a DosMachine must not be copied.
void InterruptHook(uc_engine*, std::uint32_t intno, void* user) {
    static_cast<DosMachine*>(user)->OnInterrupt(intno);
}

// Zeller's congruence, in which January and February count as months 13 and 14 of the year before.
// For 2000-01-01, y is 1999 and m is 13, so the sum is 1 + 36 + 99 + 24 + 4 + 95 = 259, h is 0 and
// the result is 6, a Saturday.
int DayOfWeek(const DosDate& d) { // 0 = Sunday
    int y = d.Year, m = d.Month;
    if (m < 3) {
        m += 12;
        --y;
    }
    const int k = y % 100, j = y / 100;
    const int h = (d.Day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7; // 0 = Saturday
    return (h + 6) % 7;
}

bool ValidDosDate(int year, int month, int day) {
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes the table below.
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1)
        return false;
    if (month == 2 && day == 29)
        return year % 4 == 0; // exact over 1980..2099
    return day <= days[month - 1] && !(month == 2 && day > 28);
}

// Packs two decimal digits into one byte, so 31 becomes 0x31. The value must lie in 0..99, which
// is why Bios1A splits the year into century and rest.
std::uint8_t Bcd(int value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

} // namespace

std::string ReadBinaryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Takes the bytes as they are, zeros included; an empty file gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DosMachine::DosMachine(DosDate date) : date_(date) {
    Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
    // Code, data and stack share this memory and guest code may patch itself, hence full
    // permissions.
    Check(uc_mem_map(uc_, 0, MemorySize, UC_PROT_ALL), "uc_mem_map");
    uc_hook hook{};
    // A begin address above the end address (1 and 0) makes the hook apply at every address.
    Check(
        uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&InterruptHook), this, 1, 0),
        "uc_hook_add");
    // BIOS stubs: an IRET for the vectors in use, a HLT to end calls.
    WriteBytes(BiosSegment, IretStub, "\xCF");
    WriteBytes(BiosSegment, HaltStub, "\xF4");
    // Stops at 2Fh. The entries above stay zero, which ReflectThroughTable reads as having no
    // handler.
    for (int v = 0; v < 0x30; ++v)
        SetVector(static_cast<std::uint8_t>(v), BiosSegment, IretStub);
    // The emulated services get "INT n; IRET" of their own, so that code which reaches them
    // through the vector table without an INT instruction (a C library's int86 pushes the
    // flags and a return address and jumps there) is served as well.
    for (const std::uint8_t v : EmulatedVectors) {
        // Vector 21h gets its stub at 0x100 + 0x84 = F000:0184.
        const auto at = static_cast<std::uint16_t>(ServiceStubs + v * 4);
        // Built from single characters because vector 0 puts a zero byte in the middle, where a C
        // string would end.
        WriteBytes(BiosSegment, at, std::string{'\xCD', static_cast<char>(v), '\xCF'});
        SetVector(v, BiosSegment, at);
    }
}

DosMachine::~DosMachine() {
    if (uc_)
        uc_close(uc_);
}

// Computed in 32 bits, so there is no wrap at 1 MiB: FFFF:0010 gives 0x100000, not 0.
std::uint32_t DosMachine::Linear(std::uint16_t segment, std::uint16_t offset) const {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// The block is written linearly from its start and may run past the end of the 64 KiB segment,
// which lets RunExe place a large load module in one call. Use it between runs, not from the
// interrupt hook, because it drops translated code.
void DosMachine::WriteBytes(std::uint16_t segment, std::uint16_t offset, const std::string& bytes) {
    const std::uint32_t at = Linear(segment, offset);
    Check(uc_mem_write(uc_, at, bytes.data(), bytes.size()), "uc_mem_write");
    // Code translated before would otherwise still run in place of the new bytes.
    if (!bytes.empty())
        Check(uc_ctl_remove_cache(uc_, at, at + bytes.size()), "uc_ctl_remove_cache");
}

std::uint8_t DosMachine::ReadByte(std::uint32_t linear) {
    std::uint8_t b = 0;
    Check(uc_mem_read(uc_, linear, &b, 1), "uc_mem_read");
    return b;
}

std::uint16_t DosMachine::ReadWord(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t at = Linear(segment, offset);
    return static_cast<std::uint16_t>(ReadByte(at) | ReadByte(at + 1) << 8);
}

// Stores the offset first, low byte first, as the CPU expects. F000:0184 for vector 21h becomes
// the bytes 84 01 00 F0 at linear 0x84.
void DosMachine::SetVector(std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
    const std::uint8_t entry[] = {
        static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(segment & 0xFF), static_cast<std::uint8_t>(segment >> 8)};
    // The vector table is data, and INT 21h function 25h writes it from inside the hook.
    Check(uc_mem_write(uc_, static_cast<std::uint32_t>(vector) * 4, entry, sizeof entry),
          "uc_mem_write");
}

std::uint32_t DosMachine::Vector(std::uint8_t vector) {
    const auto at = static_cast<std::uint16_t>(vector * 4);
    return static_cast<std::uint32_t>(ReadWord(0, static_cast<std::uint16_t>(at + 2))) << 16 |
           ReadWord(0, at);
}

std::uint16_t DosMachine::Reg(int id) {
    // Zeroed and 64 bits wide, so there is room for whatever width Unicorn writes; the low 16 bits
    // are what the callers use.
    std::uint64_t v = 0;
    Check(uc_reg_read(uc_, id, &v), "uc_reg_read");
    return static_cast<std::uint16_t>(v);
}

void DosMachine::SetReg(int id, std::uint16_t value) {
    std::uint64_t v = value;
    Check(uc_reg_write(uc_, id, &v), "uc_reg_write");
}

// Called from inside the hook. It records why the run ends before asking Unicorn to stop, and
// stopped_ later tells Run that the end was deliberate. For NoHandler the code is the vector
// number, otherwise it is the exit code.
void DosMachine::Stop(StopReason reason, int code) {
    stopped_ = true;
    stop_.Reason = reason;
    if (reason == StopReason::NoHandler)
        stop_.Vector = code;
    else
        stop_.ExitCode = code;
    uc_emu_stop(uc_);
}

RunResult DosMachine::Run(std::uint16_t cs, std::uint16_t ip, std::uint16_t ss, std::uint16_t sp) {
    SetReg(UC_X86_REG_SS, ss);
    SetReg(UC_X86_REG_SP, sp);
    SetReg(UC_X86_REG_CS, cs); // before starting: the start address is linear
    SetReg(UC_X86_REG_IP, ip);
    stopped_ = false;
    stop_ = {};
    output_.clear();
    // The end address lies beyond mapped memory, so it never ends a run. The zero means no time
    // limit, which leaves the instruction count as the bound.
    const uc_err err = uc_emu_start(uc_, Linear(cs, ip), MemorySize + 0x1000, 0, InstructionLimit);
    RunResult result = stop_;
    result.Output = output_;
    // A recorded stop takes precedence over whatever error code the emulator returned.
    if (stopped_)
        return result;
    if (err != UC_ERR_OK) {
        result.Reason = StopReason::Fault;
        result.Output += std::string("\n[emulator: ") + uc_strerror(err) + "]";
        return result;
    }
    // A HLT and a spent instruction count both return UC_ERR_OK. After a HLT, IP is one past it,
    // so the byte before decides: the stub at F000:0010 leaves linear 0xF0011, and 0xF0010 holds
    // F4.
    const std::uint32_t at = Linear(Reg(UC_X86_REG_CS), Reg(UC_X86_REG_IP));
    result.Reason =
        at > 0 && ReadByte(at - 1) == 0xF4 ? StopReason::Halted : StopReason::InstructionLimit;
    return result;
}

// The vectors with a case here are answered without looking at the guest's table, so a handler the
// guest installs for one of them is not entered by an INT instruction. The remaining vectors go
// through the table, which is how a loaded driver's own handlers get control.
void DosMachine::OnInterrupt(std::uint32_t vector) {
    const std::uint16_t ax = Reg(UC_X86_REG_AX);
    switch (vector) {
    case 0x00:
        Stop(StopReason::DivideError);
        return;
    case 0x20:
        Stop(StopReason::Exited, 0);
        return;
    case 0x21:
        Dos(ax);
        return;
    case 0x1A:
        if ((ax >> 8) == 0x04)
            Bios1A(ax);
        return; // the other clock functions do nothing here
    default:
        break;
    }
    ReflectThroughTable(vector);
}

// What the CPU does for INT n in real mode, which the hook replaces.
void DosMachine::ReflectThroughTable(std::uint32_t vector) {
    const std::uint32_t target = Vector(static_cast<std::uint8_t>(vector));
    // 0000:0000 marks an empty entry. Jumping there would execute the vector table itself as code.
    if (target == 0) {
        Stop(StopReason::NoHandler, static_cast<int>(vector));
        return;
    }
    const std::uint16_t flags = Reg(UC_X86_REG_FLAGS);
    const std::uint16_t cs = Reg(UC_X86_REG_CS);
    // IP already points behind the INT instruction, so it serves as the return address.
    const std::uint16_t ip = Reg(UC_X86_REG_IP);
    const std::uint16_t ss = Reg(UC_X86_REG_SS);
    auto sp = Reg(UC_X86_REG_SP);
    // This order leaves IP on top, then CS, then FLAGS, as IRET pops them. SP goes from FFF0 to
    // FFEA and wraps within 16 bits.
    for (const std::uint16_t word : {flags, cs, ip}) {
        sp = static_cast<std::uint16_t>(sp - 2);
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(word & 0xFF),
                                      static_cast<std::uint8_t>(word >> 8)};
        // Plain data: no translated code to drop, and none may be dropped inside a hook.
        Check(uc_mem_write(uc_, Linear(ss, sp), bytes, sizeof bytes), "uc_mem_write");
    }
    SetReg(UC_X86_REG_SP, sp);
    // The handler starts with interrupts and single-stepping off; its IRET brings back the
    // caller's bits from the pushed copy.
    SetReg(UC_X86_REG_FLAGS, static_cast<std::uint16_t>(flags & ~(FlagIF | FlagTF)));
    SetReg(UC_X86_REG_CS, static_cast<std::uint16_t>(target >> 16));
    SetReg(UC_X86_REG_IP, static_cast<std::uint16_t>(target & 0xFFFF));
}

void DosMachine::Dos(std::uint16_t ax) {
    const auto al = static_cast<std::uint8_t>(ax & 0xFF);
    const std::uint16_t dx = Reg(UC_X86_REG_DX);
    const std::uint16_t ds = Reg(UC_X86_REG_DS);
    const auto setCarry = [this](bool on) {
        const std::uint16_t f = Reg(UC_X86_REG_FLAGS);
        SetReg(UC_X86_REG_FLAGS, static_cast<std::uint16_t>(on ? f | FlagCF : f & ~FlagCF));
    };
    switch (ax >> 8) {
    case 0x02:
        output_ += static_cast<char>(dx & 0xFF);
        break;
    case 0x09:
        // Text without a '$' would go on forever, since the offset wraps at 64 KiB. The size limit
        // counts the output of the whole run and ends the loop.
        for (std::uint16_t off = dx;; ++off) {
            const char c = static_cast<char>(ReadByte(Linear(ds, off)));
            if (c == '$' || output_.size() > 65536)
                break;
            output_ += c;
        }
        break;
    case 0x2A:
        // For 1999-12-31 the guest sees CX = 07CF, DX = 0C1F (month in DH, day in DL) and AL = 5,
        // a Friday.
        SetReg(UC_X86_REG_CX, static_cast<std::uint16_t>(date_.Year));
        SetReg(UC_X86_REG_DX, static_cast<std::uint16_t>(date_.Month << 8 | date_.Day));
        SetReg(UC_X86_REG_AX, static_cast<std::uint16_t>(0x2A00 | DayOfWeek(date_)));
        break;
    case 0x2B: {
        const int year = Reg(UC_X86_REG_CX), month = dx >> 8, day = dx & 0xFF;
        // A refused date leaves date_ alone and returns FF in AL. An accepted one is also what INT
        // 1Ah and Date() report from then on.
        const bool ok = ValidDosDate(year, month, day);
        if (ok)
            date_ = {year, month, day};
        SetReg(UC_X86_REG_AX, static_cast<std::uint16_t>(ok ? 0x2B00 : 0x2BFF));
        break;
    }
    case 0x2C:
        // The time stands still at 12:00:00, so the date cannot roll over during a run.
        SetReg(UC_X86_REG_CX, 0x0C00);
        SetReg(UC_X86_REG_DX, 0);
        break;
    case 0x30:
        // Reports DOS 5.0, major version in AL.
        SetReg(UC_X86_REG_AX, 0x0005);
        break;
    case 0x25:
        SetVector(al, ds, dx);
        break;
    case 0x35: {
        const std::uint32_t v = Vector(al);
        SetReg(UC_X86_REG_ES, static_cast<std::uint16_t>(v >> 16));
        SetReg(UC_X86_REG_BX, static_cast<std::uint16_t>(v & 0xFFFF));
        break;
    }
    case 0x40: {
        const std::uint16_t handle = Reg(UC_X86_REG_BX), count = Reg(UC_X86_REG_CX);
        // Standard output and standard error end up in the same captured text.
        if (handle == 1 || handle == 2) {
            for (std::uint16_t i = 0; i < count; ++i)
                output_ +=
                    static_cast<char>(ReadByte(Linear(ds, static_cast<std::uint16_t>(dx + i))));
            SetReg(UC_X86_REG_AX, count);
            setCarry(false);
        } else {
            SetReg(UC_X86_REG_AX, 6); // invalid handle
            setCarry(true);
        }
        break;
    }
    case 0x4C:
        Stop(StopReason::Exited, al);
        break;
    default:
        // An unanswered function fails with carry set and the guest carries on, so a program can
        // handle the error itself.
        SetReg(UC_X86_REG_AX, 1); // invalid function
        setCarry(true);
        break;
    }
}

// The BIOS clock reports BCD where DOS reports binary: 2000-01-01 gives CX = 2000h and DX = 0101h.
// Clear carry tells the caller that the clock works.
void DosMachine::Bios1A(std::uint16_t) {
    SetReg(UC_X86_REG_CX,
           static_cast<std::uint16_t>(Bcd(date_.Year / 100) << 8 | Bcd(date_.Year % 100)));
    SetReg(UC_X86_REG_DX, static_cast<std::uint16_t>(Bcd(date_.Month) << 8 | Bcd(date_.Day)));
    const std::uint16_t f = Reg(UC_X86_REG_FLAGS);
    SetReg(UC_X86_REG_FLAGS, static_cast<std::uint16_t>(f & ~FlagCF));
}

DriverInit DosMachine::LoadDriver(const std::string& image, const std::string& deviceText) {
    WriteBytes(DriverSegment, 0, image);
    // INIT request: length, unit, command 0, status, reserved, units, break address, arguments.
    std::string request(0x17, '\0');
    request[0] = 0x17;
    // The far pointer at 12h leads to the argument text at 0060:0040.
    request[0x12] = static_cast<char>(ArgsOffset & 0xFF);
    request[0x13] = static_cast<char>(ArgsOffset >> 8);
    request[0x14] = static_cast<char>(RequestSegment & 0xFF);
    request[0x15] = static_cast<char>(RequestSegment >> 8);
    WriteBytes(RequestSegment, 0, request);
    WriteBytes(RequestSegment, ArgsOffset, deviceText + "\r\n");
    DriverRequest(0);
    // The driver has written its answers into the request block: status at 3, and the end of the
    // memory it keeps at 0Eh (offset) and 10h (segment).
    return {ReadWord(RequestSegment, 3), ReadWord(RequestSegment, 0x0E),
            ReadWord(RequestSegment, 0x10)};
}

std::uint16_t DosMachine::DriverRequest(std::uint8_t command) {
    // Writes the command and clears the status word; the other fields keep what the last request
    // left there.
    WriteBytes(RequestSegment, 2, std::string{static_cast<char>(command), '\0', '\0'});
    // DOS far-calls the strategy routine, then the interrupt routine, with ES:BX = request.
    for (const std::uint16_t entryField : {std::uint16_t{6}, std::uint16_t{8}}) {
        const std::uint16_t entry = ReadWord(DriverSegment, entryField);
        SetReg(UC_X86_REG_ES, RequestSegment);
        SetReg(UC_X86_REG_BX, 0);
        // Leaves room for one far return address, offset at FFFC and segment at FFFE. The
        // routine's RETF then lands on the HLT stub, so Halted means that it returned properly.
        const std::uint16_t sp = 0xFFFC;
        WriteBytes(DriverStackSegment, sp,
                   std::string{static_cast<char>(HaltStub & 0xFF), static_cast<char>(HaltStub >> 8),
                               static_cast<char>(BiosSegment & 0xFF),
                               static_cast<char>(BiosSegment >> 8)});
        const RunResult r = Run(DriverSegment, entry, DriverStackSegment, sp);
        if (r.Reason != StopReason::Halted)
            throw std::runtime_error("driver request did not return: " + r.Output);
    }
    return ReadWord(RequestSegment, 3);
}

DosMachine::CallResult DosMachine::CallInterrupt(std::uint8_t vector, const Registers& in) {
    // INT n followed by HLT. After a clean return CS:IP is 0500:0003 and SP is back at FFF0, which
    // a caller can check in the result.
    WriteBytes(CallerSegment, 0, std::string{'\xCD', static_cast<char>(vector), '\xF4'});
    SetReg(UC_X86_REG_AX, in.AX);
    SetReg(UC_X86_REG_BX, in.BX);
    SetReg(UC_X86_REG_CX, in.CX);
    SetReg(UC_X86_REG_DX, in.DX);
    SetReg(UC_X86_REG_SI, in.SI);
    SetReg(UC_X86_REG_DI, in.DI);
    SetReg(UC_X86_REG_BP, in.BP);
    SetReg(UC_X86_REG_DS, in.DS);
    SetReg(UC_X86_REG_ES, in.ES);
    SetReg(UC_X86_REG_FLAGS, in.Flags);
    CallResult result;
    result.Run = Run(CallerSegment, 0, CallerSegment, CallerStackTop);
    result.Out = {Reg(UC_X86_REG_AX), Reg(UC_X86_REG_BX),   Reg(UC_X86_REG_CX), Reg(UC_X86_REG_DX),
                  Reg(UC_X86_REG_SI), Reg(UC_X86_REG_DI),   Reg(UC_X86_REG_BP), Reg(UC_X86_REG_DS),
                  Reg(UC_X86_REG_ES), Reg(UC_X86_REG_FLAGS)};
    result.CS = Reg(UC_X86_REG_CS);
    result.IP = Reg(UC_X86_REG_IP);
    result.SP = Reg(UC_X86_REG_SP);
    return result;
}

void DosMachine::WritePsp(const std::string& commandTail) {
    std::string psp(0x100, '\0');
    // INT 20h at the start of the PSP ends a program that returns to offset 0.
    psp[0] = '\xCD';
    psp[1] = '\x20';
    psp[2] = '\x00'; // top of memory, paragraph A000h
    psp[3] = '\xA0';
    // With 126 characters from 81h on, the carriage return lands on FFh, the last byte of the PSP.
    // The count at 80h leaves it out.
    const std::string tail = commandTail.substr(0, 126);
    psp[0x80] = static_cast<char>(tail.size());
    psp.replace(0x81, tail.size(), tail);
    psp[0x81 + tail.size()] = '\r';
    WriteBytes(ProgramSegment, 0, psp);
    SetReg(UC_X86_REG_DS, ProgramSegment);
    SetReg(UC_X86_REG_ES, ProgramSegment);
    SetReg(UC_X86_REG_FLAGS, 0x0202);
}

RunResult DosMachine::RunCom(const std::string& image, const std::string& commandTail) {
    WritePsp(commandTail);
    WriteBytes(ProgramSegment, 0x100, image);
    // Written after the image, so an image that reaches this far cannot replace the return
    // address.
    WriteBytes(ProgramSegment, 0xFFFE, std::string(2, '\0')); // RET ends at PSP:0000
    return Run(ProgramSegment, 0x100, ProgramSegment, 0xFFFE);
}

// The DOS loader's work for an MZ file: the load module goes to the paragraph after the PSP,
// and every word that a relocation entry names gets that paragraph added.
RunResult DosMachine::RunExe(const std::string& image) {
    const auto word = [&image](std::size_t at) -> std::uint16_t {
        if (at + 2 > image.size())
            throw std::runtime_error("MZ header cut short");
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[at]) |
                                          static_cast<std::uint8_t>(image[at + 1]) << 8);
    };
    if (image.size() < 0x1C || image[0] != 'M' || image[1] != 'Z')
        throw std::runtime_error("not an MZ file");
    const std::size_t lastPage = word(2), pages = word(4), relocations = word(6);
    const std::size_t headerSize = static_cast<std::size_t>(word(8)) * 16;
    // A nonzero lastPage is the number of bytes used in the final page: 3 pages with 80 in the
    // last give 1536 - 432 = 1104 bytes. Data beyond that is not loaded.
    const std::size_t fileSize = pages * 512 - (lastPage ? 512 - lastPage : 0);
    if (pages == 0 || headerSize > fileSize || fileSize > image.size())
        throw std::runtime_error("MZ sizes do not fit the file");
    // The PSP fills 0x100 bytes, or 0x10 paragraphs, so the module starts at 2010h.
    const auto loadSegment = static_cast<std::uint16_t>(ProgramSegment + 0x10);
    WritePsp("");
    WriteBytes(loadSegment, 0, image.substr(headerSize, fileSize - headerSize));
    // An entry is an offset word followed by a segment word relative to the module. A word of
    // 0005h at that place becomes 2015h.
    for (std::size_t i = 0, at = word(0x18); i < relocations; ++i, at += 4) {
        const auto segment = static_cast<std::uint16_t>(loadSegment + word(at + 2));
        const std::uint16_t offset = word(at);
        const auto value = static_cast<std::uint16_t>(ReadWord(segment, offset) + loadSegment);
        WriteBytes(segment, offset,
                   std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)});
    }
    // DOS enters an .EXE with DS and ES at its PSP.
    SetReg(UC_X86_REG_DS, ProgramSegment);
    SetReg(UC_X86_REG_ES, ProgramSegment);
    // CS and SS in the header are relative to the load module as well, while IP and SP are used as
    // they stand.
    return Run(static_cast<std::uint16_t>(loadSegment + word(0x16)), word(0x14),
               static_cast<std::uint16_t>(loadSegment + word(0x0E)), word(0x10));
}

} // namespace dw::remedy
