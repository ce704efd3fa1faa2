#include "pattern/candidates.h"

#include <array>
#include <cstdint>

namespace dw {

namespace {

constexpr std::uint8_t Int81[] = {0xCD, 0x81};
constexpr std::uint8_t Nop = 0x90;
constexpr std::uint8_t XchgAx = 0x90; // XCHG AX,reg is 90h + the register's number

std::uint8_t At(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

bool Is1900(std::string_view bytes, std::size_t i) {
    return bytes.size() >= i + 2 && At(bytes, i) == 0x6C && At(bytes, i + 1) == 0x07;
}
bool IsMinus1900(std::string_view bytes, std::size_t i) {
    return bytes.size() >= i + 2 && At(bytes, i) == 0x94 && At(bytes, i + 1) == 0xF8;
}

// The 32-bit forms (ADD EAX,1900 is 05 6C 07 00 00): their instruction is longer than the 16-bit
// one, and in 32-bit code INT 81h is no service.
bool ThirtyTwoBitTail(std::string_view found, std::size_t instruction) {
    return found.size() == instruction + 2 && At(found, instruction) == 0 &&
           At(found, instruction + 1) == 0;
}

void Put(std::string& out, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        out[at++] = static_cast<char>(byte);
    }
}

bool UnsignedJump(std::uint8_t op) {
    return op == 0x72 || op == 0x73 || op == 0x76 || op == 0x77;
}
bool SignedOrderJump(std::uint8_t op) {
    return op >= 0x7C && op <= 0x7F;
}

// SUB/ADD AX,1900 and ADD AX,-1900 in their short and long forms: the driver's conversion in the
// accumulator (a full year gives two digits, two digits the year of the window).
bool AccumulatorYear(std::string_view found, std::string& out) {
    if (found.size() >= 3 && (At(found, 0) == 0x2D || At(found, 0) == 0x05) &&
        (Is1900(found, 1) || (At(found, 0) == 0x05 && IsMinus1900(found, 1))) &&
        !ThirtyTwoBitTail(found, 3)) {
        Put(out, 0, {Int81[0], Int81[1], Nop});
        return true;
    }
    if (found.size() >= 4 && At(found, 0) == 0x81 &&
        (At(found, 1) == 0xE8 || At(found, 1) == 0xC0) &&
        (Is1900(found, 2) || (At(found, 1) == 0xC0 && IsMinus1900(found, 2))) &&
        !ThirtyTwoBitTail(found, 4)) {
        Put(out, 0, {Int81[0], Int81[1], Nop, Nop});
        return true;
    }
    return false;
}

// ADD/SUB reg,1900 (and ADD reg,-1900) on CX, DX, BX, SI, DI: the value through AX and back, so
// every other register keeps what it held.
bool RegisterYear(std::string_view found, std::string& out) {
    if (found.size() < 4 || At(found, 0) != 0x81 || ThirtyTwoBitTail(found, 4)) {
        return false;
    }
    const std::uint8_t modrm = At(found, 1);
    const std::uint8_t reg = modrm & 7;
    const bool add = (modrm & 0xF8) == 0xC0;
    const bool sub = (modrm & 0xF8) == 0xE8;
    if (reg == 0 || reg == 4 || reg == 5 || !(add || sub)) {
        return false; // AX has the short form above; SP and BP hold no year
    }
    if (!(Is1900(found, 2) || (add && IsMinus1900(found, 2)))) {
        return false;
    }
    const auto xchg = static_cast<std::uint8_t>(XchgAx + reg);
    Put(out, 0, {xchg, Int81[0], Int81[1], xchg});
    return true;
}

// MOV AX,1900 / ADD AX,[m] (or [BP+d]): the stored two digits loaded and converted.
bool LoadedYear(std::string_view found, std::string& out) {
    if (found.size() < 6 || At(found, 0) != 0xB8 || !Is1900(found, 1) || At(found, 3) != 0x03) {
        return false;
    }
    if (At(found, 4) == 0x06 && found.size() >= 7) {
        Put(out, 0, {0xA1, At(found, 5), At(found, 6), Int81[0], Int81[1], Nop, Nop});
        return true;
    }
    if (At(found, 4) == 0x46) {
        Put(out, 0, {0x8B, 0x46, At(found, 5), Int81[0], Int81[1], Nop});
        return true;
    }
    return false;
}

// A two-digit limit followed by a jump that orders: raised so that 100 (the year 2000 as years
// since 1900) passes. 200 and 199 keep the jump's meaning for every smaller value; the byte form
// CMP AL,99 only with an unsigned jump, since C7h is negative as a signed byte.
bool RaisedLimit(std::string_view found, std::string& out) {
    if (found.size() >= 4 && At(found, 0) == 0x3D && At(found, 2) == 0x00) {
        const std::uint8_t jump = At(found, 3);
        if (At(found, 1) == 0x64 && (UnsignedJump(jump) || SignedOrderJump(jump))) {
            Put(out, 0, {0x3D, 0xC8, 0x00});
            return true;
        }
        if (At(found, 1) == 0x63 && (UnsignedJump(jump) || SignedOrderJump(jump))) {
            Put(out, 0, {0x3D, 0xC7, 0x00});
            return true;
        }
    }
    if (found.size() >= 3 && At(found, 0) == 0x3C && At(found, 1) == 0x63 &&
        UnsignedJump(At(found, 2))) {
        Put(out, 0, {0x3C, 0xC7});
        return true;
    }
    return false;
}

// The leap rule "divisible by 100 is no leap year" without the 400-year exception, ending in the
// jump on the remainder: the jump made to decide as "divisible by 4" alone, exact for 1901-2099.
// JZ (taken when divisible) never jumps, JNZ always does.
bool LeapRule(std::string_view found, std::string& out) {
    const std::size_t n = found.size();
    if (n != 11) {
        return false;
    }
    const bool divideFirst = (At(found, 0) == 0xB9 || At(found, 0) == 0xBB) &&
                             At(found, 1) == 0x64 && At(found, 2) == 0x00 && At(found, 4) == 0xD2 &&
                             At(found, 5) == 0xF7;
    const bool clearFirst = At(found, 1) == 0xD2 && At(found, 2) == 0xB9 && At(found, 3) == 0x64 &&
                            At(found, 4) == 0x00 && At(found, 5) == 0xF7;
    const std::uint8_t test = At(found, 7);
    if (!(divideFirst || clearFirst) || !(test == 0x09 || test == 0x0B || test == 0x85) ||
        At(found, 8) != 0xD2) {
        return false;
    }
    if (At(found, 9) == 0x74) {
        Put(out, 9, {Nop, Nop});
        return true;
    }
    if (At(found, 9) == 0x75) {
        Put(out, 9, {0xEB});
        return true;
    }
    return false;
}

// The year of a DOS file date (bits 9-15, years since 1980) + 80, "years since 1900": offered as
// its two digits. The driver's conversion gives 1000 and above mod 100, and 1280 (AH = 5 over
// the years in AL) is 80 mod 100, so AX ends 00..99 with AH clear; the other registers the
// original set (DX = 0, CL = 9 in Free Pascal's 8086 form) hold the same.
bool FileDateYear(std::string_view found, std::string& out) {
    constexpr std::uint8_t bcc[] = {0x88, 0xE0, 0x30, 0xE4, 0xD1, 0xE8, 0x05, 0x50, 0x00};
    constexpr std::uint8_t fpc[] = {0x89, 0xD0, 0xBA, 0x00, 0x00, 0xB1,
                                    0x09, 0xD3, 0xE8, 0x83, 0xC0, 0x50};
    constexpr std::uint8_t fpc186[] = {0x89, 0xD0, 0xBA, 0x00, 0x00, 0xC1,
                                       0xE8, 0x09, 0x83, 0xC0, 0x50};
    const auto starts = [&found](const auto& bytes) {
        return found.size() >= std::size(bytes) &&
               found.compare(0, std::size(bytes),
                             std::string_view(reinterpret_cast<const char*>(bytes),
                                              std::size(bytes))) == 0;
    };
    // MOV AL,AH / SHR AL,1 / MOV AH,5 / INT 81h / NOP
    if (starts(bcc)) {
        Put(out, 0, {0x88, 0xE0, 0xD0, 0xE8, 0xB4, 0x05, Int81[0], Int81[1], Nop});
        return true;
    }
    // MOV AL,DH / SHR AL,1 / MOV AH,5 / XOR DX,DX / INT 81h / MOV CL,9
    if (starts(fpc)) {
        Put(out, 0, {0x88, 0xF0, 0xD0, 0xE8, 0xB4, 0x05, 0x31, 0xD2, Int81[0], Int81[1], 0xB1,
                     0x09});
        return true;
    }
    // MOV AL,DH / SHR AL,1 / MOV AH,5 / XOR DX,DX / INT 81h / NOP (no CL to keep)
    if (starts(fpc186)) {
        Put(out, 0, {0x88, 0xF0, 0xD0, 0xE8, 0xB4, 0x05, 0x31, 0xD2, Int81[0], Int81[1], Nop});
        return true;
    }
    return false;
}

} // namespace

std::string CandidateFor(std::string_view found) {
    std::string out(found);
    using Rule = bool (*)(std::string_view, std::string&);
    constexpr std::array<Rule, 6> rules = {AccumulatorYear, RegisterYear, LoadedYear,
                                           RaisedLimit,     LeapRule,     FileDateYear};
    for (const Rule rule : rules) {
        if (rule(found, out)) {
            return out == found ? std::string() : out;
        }
    }
    return {};
}

} // namespace dw
