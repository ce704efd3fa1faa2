#pragma once

// What the proof tests share: the four dates, what each program prints on them before and after
// a fix and what a correct program prints, the companion run from a shell, a program run in the
// emulated machine with KORVA.SYS, and the grade of a program after a fix.

#include "remedy/dosmachine.h"

#include <iosfwd>
#include <iterator>
#include <string>
#include <vector>

namespace dw::remedy {

inline constexpr DosDate Dates[] = {{1999, 12, 31}, {2000, 1, 1}, {2000, 2, 29}, {2049, 12, 31}};

std::string DateText(const DosDate& d);

// The companion's exit status: 0 or 1 for a complete run (1: instances found, left unchanged or
// not restored), 2 and more when it failed or was stopped. Its output goes to outputPath.
int Companion(const std::string& arguments, const std::string& outputPath);

RunResult RunWithDriver(const std::string& program, const DosDate& date, bool driver = true);

// What program prints on each of the four dates with the driver loaded; "stopped" where it did
// not end by itself.
std::vector<std::string> OutputsOnEveryDate(const std::string& program);

// What each program prints on the four dates, before and after the fix (fixtures/expected.txt,
// which the DOSBox check reads as well, corpus/expected.txt and pascal/expected.txt). A program
// compiled from everyday date code may also name what a correct program prints ("right").
struct Behaviour {
    std::string dir;
    std::string fixture;
    std::string build = "C"; // the compiler and its options, for a table: "C", "P", "P -O-"
    std::vector<std::string> original = std::vector<std::string>(std::size(Dates));
    std::vector<std::string> fixed = std::vector<std::string>(std::size(Dates));
    std::vector<std::string> right = std::vector<std::string>(std::size(Dates));
};

void PrintTo(const Behaviour& b, std::ostream* out);

std::vector<Behaviour> ReadBehaviours(const std::string& file, const std::string& dir);
const std::vector<Behaviour>& Behaviours();
const std::vector<Behaviour>& CorpusBehaviours();
#ifdef PASCAL_DIR
const std::vector<Behaviour>& PascalBehaviours();
#endif
// The compiled programs that name what a correct program prints: the C corpus and the Pascal
// programs, where they are built; with variants, also as other build options made them.
std::vector<Behaviour> CompiledPrograms(bool variants = false);
std::string ProgramPath(const Behaviour& b);
// "C AGE.COM" or "P -O- AGE.COM", padded for a table.
std::string TableName(const Behaviour& b);
// The right outputs as the machine prints them, each line ended by CR LF.
std::vector<std::string> RightOutputs(const Behaviour& b);

// The grade of one program on the four dates: what a fix made of what was wrong.
enum class Grade { Right, Repaired, Partly, Unchanged, Worse };

const char* GradeName(Grade g);

// Worse: a date that was right is wrong after the fix. Repaired: every date is right after it.
// Partly: some wrong date became right. Unchanged: no wrong date became right.
Grade GradeOf(const std::vector<std::string>& original, const std::vector<std::string>& fixed,
              const std::vector<std::string>& right);

// One row of the grade table: ok, WORSE, mended or wrong on each date, then the grade.
std::string GradeRow(const Behaviour& b, const std::vector<std::string>& before,
                     const std::vector<std::string>& after, const std::vector<std::string>& right,
                     Grade g);
std::string GradeHeader();

} // namespace dw::remedy
