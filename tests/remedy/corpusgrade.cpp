/*
 * DOS programs are run in an emulated machine on four fixed dates, and what they print is graded
 * against what a correct program prints. ReadBehaviours turns a table of expected outputs into one
 * Behaviour per program, and CompiledPrograms gathers those that were built. Lists of outputs are
 * matched by position: entry i belongs to Dates[i] throughout, so changing the dates changes the
 * meaning of each list. GradeOf judges a program over the dates, and GradeRow prints the same
 * comparison date by date.
 */
#include "remedy/corpusgrade.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace dw::remedy {

// The two paths are quoted for the shell, so neither may contain a single quote. The arguments go
// in bare and the shell splits them, so the caller quotes within them. Input comes from /dev/null,
// so a prompt meets the end of input instead of waiting.
int Companion(const std::string& arguments, const std::string& outputPath) {
    const std::string command =
        std::string("'") + CLI_PATH + "' " + arguments + " >'" + outputPath + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    // An ending by signal is mapped above the ordinary statuses, as shells do: signal 9 gives 137,
    // which cannot be mistaken for 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The driver has to be loaded before the program starts. An unexpected load status fails the
// calling test, but the program still runs and its result is returned.
RunResult RunWithDriver(const std::string& program, const DosDate& date, bool driver) {
    DosMachine machine(date);
    if (driver) {
        const DriverInit init =
            machine.LoadDriver(ReadBinaryFile(KORVA_SYS_PATH), "C:\\DATEWISE\\KORVA.SYS 1950");
        EXPECT_EQ(init.Status, 0x0100);
    }
    // An MZ program is loaded with its relocations applied, a COM image at 100h.
    return program.rfind("MZ", 0) == 0 ? machine.RunExe(program) : machine.RunCom(program);
}

// Each date gets a machine of its own, so nothing carries over. "stopped" can never equal an entry
// of RightOutputs, which all end in CR LF, so such a date counts as wrong.
std::vector<std::string> OutputsOnEveryDate(const std::string& program) {
    std::vector<std::string> outputs;
    for (const DosDate& date : Dates) {
        const RunResult run = RunWithDriver(program, date);
        outputs.push_back(run.Reason == StopReason::Exited ? run.Output : "stopped");
    }
    return outputs;
}

// GoogleTest finds this by its name and the argument's namespace, and prints the program's name
// instead of the object's bytes.
void PrintTo(const Behaviour& b, std::ostream* out) {
    *out << b.fixture;
}

// ReadBehaviours compares this text with the dates in the tables, so the format must stay the same
// as theirs.
std::string DateText(const DosDate& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
}

// A table line holds program, date, kind and text: "AGE.COM 2000-01-01 right AGES 58 33 1" puts
// "AGES 58 33 1" into right[1] of AGE.COM. Empty lines and lines starting with # are skipped, and
// an unknown date throws.
std::vector<Behaviour> ReadBehaviours(const std::string& file, const std::string& dir) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<Behaviour> all;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string fixture, date, kind;
        fields >> fixture >> date >> kind;
        // The read position is just behind the kind, and one more skips the single separating
        // blank. Further blanks belong to the text.
        std::string text =
            line.substr(std::min(line.size(), static_cast<std::size_t>(fields.tellg()) + 1));
        // A bar stands for a line break inside the output, so "A|B" becomes two lines. The CR LF
        // after the last line is not in the table; RightOutputs adds it.
        for (std::size_t bar; (bar = text.find('|')) != std::string::npos;)
            text.replace(bar, 1, "\r\n");
        // Programs keep the order of their first line, and their lines need not stand together.
        // Outputs the table does not give stay empty.
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const Behaviour& b) { return b.fixture == fixture; });
        if (it == all.end())
            it = all.insert(all.end(), Behaviour{dir, fixture});
        const auto d = std::find_if(std::begin(Dates), std::end(Dates),
                                    [&](const DosDate& x) { return DateText(x) == date; });
        if (d == std::end(Dates))
            throw std::runtime_error("expected.txt: unknown date " + date);
        // Any kind other than "fixed" or "right" counts as the original output. A repeated line
        // replaces the earlier text.
        auto& outputs = kind == "fixed" ? it->fixed : kind == "right" ? it->right : it->original;
        outputs[static_cast<std::size_t>(d - Dates)] = text;
    }
    return all;
}

// The table is read at the first call and kept, so the reference stays valid for later callers.
const std::vector<Behaviour>& Behaviours() {
    static const std::vector<Behaviour> all = ReadBehaviours(EXPECTED_OUTPUTS, FIXTURE_DIR);
    return all;
}

const std::vector<Behaviour>& CorpusBehaviours() {
    static const std::vector<Behaviour> all = ReadBehaviours(CORPUS_OUTPUTS, CORPUS_DIR);
    return all;
}

#ifdef PASCAL_DIR
// The entries come with the default build "C", so they are relabelled before the list becomes
// constant.
const std::vector<Behaviour>& PascalBehaviours() {
    static const std::vector<Behaviour> all = [] {
        std::vector<Behaviour> programs = ReadBehaviours(PASCAL_EXPECTED, PASCAL_DIR);
        for (Behaviour& b : programs)
            b.build = "P";
        return programs;
    }();
    return all;
}
#endif

namespace {

// The programs of base as they were built into dir.
std::vector<Behaviour> BuiltInto(const std::vector<Behaviour>& base, const std::string& dir,
                                 const std::string& build) {
    // Entries are copied with their expected outputs, since another build must print the same.
    // Programs whose file cannot be opened in dir are left out.
    std::vector<Behaviour> programs;
    for (Behaviour b : base) {
        b.dir = dir;
        b.build = build;
        if (std::ifstream(ProgramPath(b)))
            programs.push_back(b);
    }
    return programs;
}

// The two must be different vectors, because inserting a vector's own range into itself is not
// allowed.
void Append(std::vector<Behaviour>& to, const std::vector<Behaviour>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

std::vector<Behaviour> CompiledPrograms(bool variants) {
    std::vector<Behaviour> programs;
    if (CORPUS_BUILT) {
        programs = CorpusBehaviours();
        if (variants)
            Append(programs, BuiltInto(CorpusBehaviours(), CORPUS_VARIANT_DIR, "C -O"));
    }
#ifdef PASCAL_DIR
    Append(programs, PascalBehaviours());
    std::istringstream dirs(PASCAL_VARIANT_DIRS);
    for (std::string dir; variants && std::getline(dirs, dir, '|');) {
        // programs-o, programs-cp80286: the option the folder is named after.
        const std::string option = dir.substr(dir.rfind('-') + 1);
        // The text after the last hyphen is the option: "programs-cp80286" gives "P -cp80286",
        // while "programs-o" is spelled "P -O-".
        Append(programs, BuiltInto(PascalBehaviours(), dir, option == "o" ? "P -O-" : "P -" + option));
    }
#endif
    return programs;
}

std::string ProgramPath(const Behaviour& b) {
    return b.dir + "/" + b.fixture;
}

// Pads to 24 characters, but a longer name still gets one blank, so it never runs into the first
// mark.
std::string TableName(const Behaviour& b) {
    std::string name = b.build + " " + b.fixture;
    name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
    return name;
}

std::vector<std::string> RightOutputs(const Behaviour& b) {
    std::vector<std::string> right;
    for (const std::string& r : b.right)
        right.push_back(r + "\r\n");
    return right;
}

const char* GradeName(Grade g) {
    switch (g) {
    case Grade::Right:
        return "right";
    case Grade::Repaired:
        return "repaired";
    case Grade::Partly:
        return "partly";
    case Grade::Unchanged:
        return "unchanged";
    case Grade::Worse:
        return "worse";
    }
    return "?";
}

// One date that turns from right to wrong decides the grade at once, whatever was mended
// elsewhere. If just the first date was right and the fix mends the second alone, the grade is
// Partly. The first two lists must be at least as long as right.
Grade GradeOf(const std::vector<std::string>& original, const std::vector<std::string>& fixed,
              const std::vector<std::string>& right) {
    bool broken = false, mended = false, allRight = true;
    for (std::size_t i = 0; i < right.size(); ++i) {
        if (original[i] == right[i] && fixed[i] != right[i])
            return Grade::Worse;
        broken = broken || original[i] != right[i];
        mended = mended || (original[i] != right[i] && fixed[i] == right[i]);
        allRight = allRight && fixed[i] == right[i];
    }
    if (!broken)
        return Grade::Right;
    // A full repair also sets mended, so allRight has to be asked first.
    return allRight ? Grade::Repaired : mended ? Grade::Partly : Grade::Unchanged;
}

std::string GradeHeader() {
    return "program                 " + DateText(Dates[0]) + " " + DateText(Dates[1]) + " " +
           DateText(Dates[2]) + " " + DateText(Dates[3]) + "  grade\n";
}

// The loop runs over Dates, so the three lists need an entry for each date. The grade is printed
// as given and not worked out again here.
std::string GradeRow(const Behaviour& b, const std::vector<std::string>& before,
                     const std::vector<std::string>& after, const std::vector<std::string>& right,
                     Grade g) {
    std::string row = TableName(b);
    for (std::size_t i = 0; i < std::size(Dates); ++i) {
        const char* mark = before[i] == right[i]  ? (after[i] == right[i] ? "ok" : "WORSE")
                           : after[i] == right[i] ? "mended"
                                                  : "wrong";
        std::string cell = mark;
        // Eleven is a date's ten characters and a blank, which keeps the marks under the dates of
        // GradeHeader.
        cell.resize(11, ' ');
        row += cell;
    }
    return row + GradeName(g) + "\n";
}

} // namespace dw::remedy
