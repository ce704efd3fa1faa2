// The provenance walk and the fix rules on small pieces of hand-made 16-bit code (assembled with
// NASM, the source beside each piece). The rules on real compiler output are proved in
// tests/remedy, where the compiled corpus is fixed and run.

#include "fix/comdata.h"
#include "fix/fixrules.h"
#include "fix/provenance.h"

#include <gtest/gtest.h>
#include <string>

namespace dw::fix {
namespace {

// The file offset of the first occurrence of piece in code.
std::int64_t At(const std::string& code, const std::string& piece) {
    const std::size_t at = code.find(piece);
    EXPECT_NE(at, std::string::npos);
    return static_cast<std::int64_t>(at);
}

//         mov ah,2Ah / int 21h / mov ax,cx / sub ax,1900 / aam / ret
const std::string Direct("\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\xd4\x0a\xc3", 12);

// getyear: mov ah,2Ah / int 21h / mov [300h],cx / ret
// cut:     push bp / mov bp,sp / call getyear / mov ax,[300h] / sub ax,1900 / mov [302h],ax /
//          xor ax,ax / pop bp / ret
// show:    push bp / mov bp,sp / mov ax,[302h] / mov bl,10 / div bl / add al,'0' / pop bp / ret
const std::string ViaGlobal("\xb4\x2a\xcd\x21\x89\x0e\x00\x03\xc3\x55\x89\xe5\xe8\xf1\xff\xa1\x00"
                            "\x03\x2d\x6c\x07\xa3\x02\x03\x31\xc0\x5d\xc3\x55\x89\xe5\xa1\x02\x03"
                            "\xb3\x0a\xf6\xf3\x04\x30\x5d\xc3",
                            42);

// One routine stores today's year to [300h], another a key typed (INT 16h); the year - 1900 of
// [300h] is multiplied by 365.
const std::string TwoWriters("\x55\x89\xe5\xb4\x2a\xcd\x21\x89\x0e\x00\x03\x5d\xc3\x55\x89\xe5\xb4"
                             "\x00\xcd\x16\xa3\x00\x03\x5d\xc3\x55\x89\xe5\xa1\x00\x03\x2d\x6c\x07"
                             "\xb9\x6d\x01\xf7\xe1\x5d\xc3",
                             41);

// push bp / mov bp,sp / mov ax,[bp+4] / mov cx,ax / add cx,1900 / mov dh,1 / mov dl,1 /
// mov ah,2Bh / int 21h / pop bp / ret: an argument of unknown origin set as the DOS date.
const std::string SetDate("\x55\x89\xe5\x8b\x46\x04\x89\xc1\x81\xc1\x6c\x07\xb6\x01\xb2\x01\xb4"
                          "\x2b\xcd\x21\x5d\xc3",
                          22);

// main: push bp / mov bp,sp / mov ah,2Ah / int 21h / push cx / call cut / pop bp / ret
// cut:  push bp / mov bp,sp / mov ax,[bp+4] / sub ax,1900 / cmp ax,10 / jae .two / mov dl,'0' /
//       .two: mov bl,10 / div bl / add al,'0' / pop bp / ret 2
const std::string ArgYear("\x55\x89\xe5\xb4\x2a\xcd\x21\x51\xe8\x02\x00\x5d\xc3\x55\x89\xe5\x8b"
                          "\x46\x04\x2d\x6c\x07\x83\xf8\x0a\x73\x02\xb2\x30\xb3\x0a\xf6\xf3\x04"
                          "\x30\x5d\xc2\x02\x00",
                          39);

// push bp / mov bp,sp / mov ah,4 / int 1Ah / mov al,cl / xor ah,ah / mov dl,al / and dl,0Fh /
// shr al,1 (four times) / mov bl,10 / mul bl / add al,dl / add ax,1900 / pop bp / ret
const std::string Clock("\x55\x89\xe5\xb4\x04\xcd\x1a\x88\xc8\x30\xe4\x88\xc2\x80\xe2\x0f\xd0\xe8"
                        "\xd0\xe8\xd0\xe8\xd0\xe8\xb3\x0a\xf6\xe3\x00\xd0\x05\x6c\x07\x5d\xc3",
                        35);

// push bp / mov bp,sp / mov ah,2Ah / int 21h / mov ax,cx / mov cx,100 / xor dx,dx / div cx /
// or dx,dx / jz .no / mov al,1 / .no: pop bp / ret
const std::string Leap("\x55\x89\xe5\xb4\x2a\xcd\x21\x89\xc8\xb9\x64\x00\x31\xd2\xf7\xf1\x09\xd2"
                       "\x74\x02\xb0\x01\x5d\xc3",
                       24);

// The same with the 400-year exception: mov ax,si / mov cx,400 / xor dx,dx / div cx.
const std::string Leap400("\x55\x89\xe5\xb4\x2a\xcd\x21\x89\xc8\x89\xce\xb9\x64\x00\x31\xd2\xf7"
                          "\xf1\x09\xd2\x74\x04\xb0\x01\xeb\x09\x89\xf0\xb9\x90\x01\x31\xd2\xf7"
                          "\xf1\x5d\xc3",
                          37);

const std::string Sub1900("\x2d\x6c\x07", 3);

TEST(Provenance, FollowsTheYearFromTheDateCallToAamInOneRoutine) {
    CodeImage code(Direct, 0);
    const Origin o = code.OriginOf(6, "ax");
    EXPECT_EQ(o.From, ValueOrigin::DosDate);
    EXPECT_EQ(o.Form, DateForm::FullYear);
    ASSERT_FALSE(o.Steps.empty());
    EXPECT_EQ(o.Steps.front().Offset, 2); // the INT 21h
    const Uses u = code.UsesOf(6, "ax");
    EXPECT_TRUE(u.Has(UseKind::TwoDigits));
    EXPECT_FALSE(u.Has(UseKind::Arithmetic));
}

TEST(Provenance, FollowsADirectAddressThroughEveryStoreAndEveryLoad) {
    CodeImage code(ViaGlobal, 0);
    const std::int64_t sub = At(ViaGlobal, Sub1900);
    const Origin o = code.OriginOf(sub, "ax");
    EXPECT_EQ(o.From, ValueOrigin::DosDate);
    EXPECT_EQ(o.Form, DateForm::FullYear);
    // The result is stored to [302h]; its reader in another routine divides it by 10.
    const Uses u = code.UsesOf(sub, "ax");
    EXPECT_TRUE(u.Has(UseKind::TwoDigits));
    EXPECT_FALSE(u.Has(UseKind::Arithmetic));
}

TEST(Provenance, AnAddressWithAStoreOfAnotherOriginIsUnknown) {
    CodeImage code(TwoWriters, 0);
    const std::int64_t sub = At(TwoWriters, Sub1900);
    EXPECT_EQ(code.OriginOf(sub, "ax").From, ValueOrigin::Unknown);
    EXPECT_TRUE(code.UsesOf(sub, "ax").Has(UseKind::Arithmetic));
}

TEST(Provenance, AWordARoutineCalledMayWriteIsReadAgainFromEveryStore) {
    // main: push bp / mov bp,sp / mov ah,2Ah / int 21h / mov [300h],cx / call clobber /
    //       mov ax,[300h] / sub ax,1900 / aam / pop bp / ret
    // clobber: mov ah,0 / int 16h / mov [300h],ax / ret  (a key typed)
    const std::string code("\x55\x89\xe5\xb4\x2a\xcd\x21\x89\x0e\x00\x03\xe8\x0a\x00\xa1\x00"
                           "\x03\x2d\x6c\x07\xd4\x0a\x5d\xc3\xb4\x00\xcd\x16\xa3\x00\x03\xc3",
                           32);
    CodeImage image(code, 0);
    EXPECT_EQ(image.OriginOf(At(code, Sub1900), "ax").From, ValueOrigin::Unknown);
}

TEST(Provenance, ALoopBringsBackWhatItsEndStores) {
    // push bp / mov bp,sp / sub sp,2 / mov ah,2Ah / int 21h / mov [bp-2],cx / mov cx,3 /
    // .top: mov ax,[bp-2] / sub ax,1900 / aam / mov ah,0 / int 16h / mov [bp-2],ax / loop .top /
    // mov sp,bp / pop bp / ret: the year the first time round, a key typed after that.
    const std::string code("\x55\x89\xe5\x83\xec\x02\xb4\x2a\xcd\x21\x89\x4e\xfe\xb9\x03\x00"
                           "\x8b\x46\xfe\x2d\x6c\x07\xd4\x0a\xb4\x00\xcd\x16\x89\x46\xfe\xe2"
                           "\xef\x89\xec\x5d\xc3",
                           37);
    CodeImage image(code, 0);
    EXPECT_EQ(image.OriginOf(At(code, Sub1900), "ax").From, ValueOrigin::Unknown);
}

TEST(Provenance, AnArgumentHasTheValueEveryCallerPushes) {
    CodeImage code(ArgYear, 0);
    const std::int64_t sub = At(ArgYear, Sub1900);
    const Origin o = code.OriginOf(sub, "ax");
    EXPECT_EQ(o.From, ValueOrigin::DosDate);
    EXPECT_EQ(o.Form, DateForm::FullYear);
    const Uses u = code.UsesOf(sub, "ax");
    EXPECT_TRUE(u.Has(UseKind::TwoDigits)); // the compare with 10 and the division
}

TEST(Provenance, TheClocksBcdDigitsDecodedAreTodaysTwoDigitYear) {
    CodeImage code(Clock, 0);
    const Origin o = code.OriginOf(At(Clock, std::string("\x05\x6c\x07", 3)), "ax");
    EXPECT_EQ(o.From, ValueOrigin::BiosClock);
    EXPECT_EQ(o.Form, DateForm::TwoDigits);
}

TEST(Provenance, AValueThatReachesTheSetDateCallIsSoUsed) {
    CodeImage code(SetDate, 0);
    const std::int64_t add = At(SetDate, std::string("\x81\xc1\x6c\x07", 4));
    EXPECT_EQ(code.OriginOf(add, "cx").From, ValueOrigin::Unknown);
    EXPECT_TRUE(code.UsesOf(add, "cx").Has(UseKind::SetDate));
}

TEST(Provenance, AWalkThatReachesItsBoundKnowsNothing) {
    ProvenanceLimits tight;
    tight.Steps = 3;
    CodeImage code(ViaGlobal, 0, tight);
    EXPECT_EQ(code.OriginOf(At(ViaGlobal, Sub1900), "ax").From, ValueOrigin::BoundReached);
    // The walk of every routine that a direct address needs has a bound of its own; cut short,
    // no store can be ruled out, also for the questions after it.
    ProvenanceLimits image;
    image.ImageSteps = 5;
    CodeImage cut(ViaGlobal, 0, image);
    for (int question = 0; question < 2; ++question)
        EXPECT_EQ(cut.OriginOf(At(ViaGlobal, Sub1900), "ax").From, ValueOrigin::BoundReached);
}

std::string Replaced(const std::string& found, std::size_t at, const std::string& with) {
    std::string r = found;
    r.replace(at, with.size(), with);
    return r;
}

// The candidate written over the matched bytes (found) at the piece's offset, decided by the rules.
Evidence DecideIn(const std::string& code, std::int64_t offset, std::size_t length,
                  std::size_t changeAt, const std::string& with) {
    CodeImage image(code, 0);
    const std::string found = code.substr(static_cast<std::size_t>(offset), length);
    return Decide(image, offset, found, Replaced(found, changeAt, with));
}

const std::string Int81Nop("\xcd\x81\x90", 3);

TEST(FixRules, EachRuleProvesOnlyWhatTheCodeShows) {
    const struct {
        const char* name;
        const std::string& code;
        std::string piece;
        std::size_t length, changeAt;
        std::string with;
        bool proven;
        const char* reason;
    } cases[] = {
        // Rule 1: today's year - 1900, rendered two digits.
        {"direct aam", Direct, Sub1900, 3, 0, Int81Nop, true, ""},
        {"through a global", ViaGlobal, Sub1900, 3, 0, Int81Nop, true, ""},
        {"through an argument", ArgYear, Sub1900, 3, 0, Int81Nop, true, ""},
        {"a second writer", TwoWriters, Sub1900, 3, 0, Int81Nop, false, "origin unknown"},
        // Rule 3: the year goes to the DOS set-date call.
        {"set date", SetDate, std::string("\x81\xc1\x6c\x07", 4), 4, 0,
         std::string("\x91\xcd\x81\x91", 4), true, ""},
        // Rule 2: the clock's two digits + 1900.
        {"clock", Clock, std::string("\x05\x6c\x07", 3), 3, 0, Int81Nop, true, ""},
        // Rule 5: the leap rule without 400 on today's year, and with it.
        {"leap", Leap, std::string("\xb9\x64\x00", 3), 11, 9, std::string("\x90\x90", 2), true, ""},
        {"leap with 400", Leap400, std::string("\xb9\x64\x00", 3), 11, 9,
         std::string("\x90\x90", 2), false, "the 400-year rule is there"},
    };
    for (const auto& c : cases) {
        const Evidence e = DecideIn(c.code, At(c.code, c.piece), c.length, c.changeAt, c.with);
        EXPECT_TRUE(e.Decided) << c.name;
        EXPECT_EQ(e.Proven, c.proven) << c.name << ": " << e.Reason;
        EXPECT_FALSE(e.PatternOnly) << c.name;
        EXPECT_EQ(e.Reason, c.reason) << c.name;
        EXPECT_FALSE(e.Steps.empty()) << c.name;
    }
}

// A tiny COM program that prints today's year - 1900 through a printf of its own (a stub):
//   mov ah,2Ah / int 21h / mov ax,cx / sub ax,1900 / push ax / mov ax,format / push ax /
//   call printf / add sp,4 / ret / printf: ret / format: db "...", 0
// DS stays on the image, so the format's address is its file offset + 100h.
std::string PrintsYear(const std::string& format) {
    return std::string("\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\x50\xb8\x16\x01\x50\xe8\x04\x00"
                       "\x83\xc4\x04\xc3\xc3",
                       22) +
           format + std::string(1, '\0');
}

TEST(FixRules, APrintfFormatTellsHowTheYearIsShown) {
    const struct {
        const char* format;
        bool proven;
        const char* reason;
    } cases[] = {
        {"YEAR %02d", true, ""},
        {"YEAR %2d", true, ""},
        {"SINCE 1900: %d", false, "shown as a whole number"},
        {"YEAR 19%02d/%02d", true, ""}, // kept whole, with its format
        {"AT %s", false, "use not followed"},
    };
    for (const auto& c : cases) {
        const std::string code = PrintsYear(c.format);
        CodeImage image(code, 0, {}, ComDataAddress(code));
        const Evidence e = Decide(image, 6, code.substr(6, 3), Int81Nop);
        EXPECT_EQ(e.Proven, c.proven) << c.format << ": " << e.Reason;
        EXPECT_EQ(e.Reason, c.reason) << c.format;
    }
    // The proof of a literal century is two rewrites: the subtraction into NOPs, and the format's
    // "19%02d" into "%04d" with its tail moved up.
    {
        const std::string code = PrintsYear("YEAR 19%02d/%02d");
        CodeImage image(code, 0, {}, ComDataAddress(code));
        const Evidence e = Decide(image, 6, code.substr(6, 3), Int81Nop);
        EXPECT_EQ(e.Rewrite, std::string("\x90\x90\x90", 3));
        ASSERT_TRUE(e.Partner.has_value());
        EXPECT_EQ(e.Partner->Offset, 22 + 5);
        EXPECT_EQ(e.Partner->Found, std::string("19%02d/%02d\0", 12));
        EXPECT_EQ(e.Partner->Written, std::string("%04d/%02d\0\0\0", 12));
    }
    // A format whose address is also stored (mov word [300h],format first) may be read by other
    // code: the literal century stays.
    {
        const std::string code =
            std::string("\xc7\x06\x00\x03\x1c\x01\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\x50\xb8"
                        "\x1c\x01\x50\xe8\x04\x00\x83\xc4\x04\xc3\xc3",
                        28) +
            std::string("YEAR 19%02d\0", 12);
        CodeImage image(code, 0, {}, ComDataAddress(code));
        const Evidence e = Decide(image, 12, code.substr(12, 3), Int81Nop);
        EXPECT_FALSE(e.Proven);
        EXPECT_FALSE(e.Partner.has_value());
        EXPECT_EQ(e.Reason, "a literal 19 before the digits, in a format named elsewhere too");
    }
    // Where the data segment is not known, no format is read.
    const std::string code = PrintsYear("YEAR %02d");
    CodeImage unplaced(code, 0);
    EXPECT_FALSE(Decide(unplaced, 6, code.substr(6, 3), Int81Nop).Proven);
}

TEST(FixRules, ARangeCheckAloneIsNoProof) {
    // mov ah,2Ah / int 21h / mov ax,cx / sub ax,1900 / mov [300h],ax / cmp word [300h],99 /
    // ja .late / xor ax,ax / ret / .late: xor ax,ax / ret  (an expiry check reads the same)
    const std::string code("\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\xa3\x00\x03\x83\x3e\x00\x03\x63"
                           "\x77\x03\x31\xc0\xc3\x31\xc0\xc3",
                           25);
    const Evidence e = DecideIn(code, 6, 3, 0, Int81Nop);
    EXPECT_FALSE(e.Proven);
    EXPECT_EQ(e.Reason, "range check only");
    EXPECT_EQ(e.Use, ValueUse::RangeCheck);
}

TEST(FixRules, AnIdiomNoRuleKnowsIsLeftToItsPatternFile) {
    // mov ax,1901 / ret, rewritten by a pattern file of the user's own.
    const std::string code("\xb8\x6d\x07\xc3", 4);
    const Evidence e = DecideIn(code, 0, 3, 1, std::string("\x6e", 1));
    EXPECT_TRUE(e.Proven);
    EXPECT_TRUE(e.PatternOnly);
}

TEST(FixRules, DigitsThatGoOnIntoArithmeticAreNoProof) {
    // mov ah,2Ah / int 21h / mov ax,cx / sub ax,1900 / mov bl,10 / div bl / mul bl /
    // add ax,1900 / ret: the decade, (year - 1900) / 10 * 10 + 1900, which is right with 100.
    const std::string code("\xb4\x2a\xcd\x21\x89\xc8\x2d\x6c\x07\xb3\x0a\xf6\xf3\xf6\xe3\x05"
                           "\x6c\x07\xc3",
                           19);
    const Evidence e = DecideIn(code, 6, 3, 0, Int81Nop);
    EXPECT_FALSE(e.Proven);
    EXPECT_EQ(e.Reason, "used in arithmetic");
}

TEST(FixRules, ACandidateThatChangesNothingIsNone) {
    const Evidence e = DecideIn(Direct, 6, 3, 0, Sub1900);
    EXPECT_FALSE(e.Proven);
    EXPECT_EQ(e.Reason, "no candidate");
}

} // namespace
} // namespace dw::fix
