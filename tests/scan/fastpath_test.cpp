// The fast path and the parallel writer against the plain window loop: the same message-area
// lines, instance reports, log records and, for a Fix, the same bytes in the files, on generated
// patterns and trees and on a sample of the machine's own binaries.

#include "commands/rundriver.h"
#include "pattern/patterns.h"
#include "platform/files.h"
#include "scan/krvseek.h"
#include "support/recordingdisplay.h"
#include "support/scriptedquestions.h"
#include "support/tempdir.h"
#include "support/writefault.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace dw {
namespace {

using testing::ReadBytes;
using testing::RecordingDisplay;
using testing::ScriptedQuestions;
using testing::TempDir;
using testing::WriteBytes;

using Tree = std::map<std::string, std::string>; // name below the tree -> bytes

// Everything a run shows or leaves behind, with the tree's own path taken out.
struct Outcome {
    std::vector<std::string> messages;
    std::vector<std::string> reports;
    std::string log;
    Tree after;
    std::string error;
    std::vector<std::string> questions;
    bool operator==(const Outcome&) const = default;
};

std::string Unrooted(const std::string& text, const std::string& root) {
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(root); at != std::string::npos; at = text.find(root, from)) {
        out.append(text, from, at - from).append("<tree>");
        from = at + root.size();
    }
    return out.append(text, from);
}

std::string Described(const InstanceReport& r, const std::string& root) {
    std::ostringstream out;
    out << Unrooted(r.Path, root) << ' ' << r.MatchOffset << ' ' << r.ContextPosition << ' '
        << r.MatchIndex << ' ' << r.MatchName << ' ' << testing::Hex(r.FoundBytes) << ' '
        << testing::Hex(r.WrittenBytes) << ' ' << r.FileFormat << ' ' << static_cast<int>(r.Outcome)
        << ' ' << r.Reason;
    return out.str();
}

struct Mode {
    const char* name;
    bool reference;
    int jobs;
    std::int64_t pieceSize = 4 * 1024 * 1024;
    bool log = true; // a log of tens of thousands of records takes its time
};
const Mode Reference{"reference", true, 1};
const Mode Modes[] = {{"fast -j 1", false, 1},
                      {"fast -j 4", false, 4},
                      {"fast -j 15", false, 15},
                      {"fast -j 3, pieces of 2 KiB", false, 3, 2048}};

using Script = std::function<void(ScriptedQuestions&, TKRVSeek&)>;

// Runs command over a fresh copy of tree with patterns; a Fix answers Yes all unless setup
// scripts other answers.
Outcome RunOn(ScanCommand command, const std::string& patterns, const Tree& tree, Mode mode,
              const std::vector<std::string>& unreadable = {}, const Script& setup = {}) {
    TempDir home;
    TempDir root;
    WriteBytes(home / "Pattern.KRV", patterns);
    for (const auto& [name, bytes] : tree) {
        std::filesystem::create_directories(std::filesystem::path(root / name).parent_path());
        WriteBytes(root / name, bytes);
    }
    for (const std::string& name : unreadable) {
        testhooks::FailReadsAfter(root / name, 0); // every read fails, as on a bad disk
    }
    RunOptions options;
    options.HomeDir = home.Path();
    options.PatternFile = home / "Pattern.KRV";
    options.SearchPatternFile = options.PatternFile;
    options.LogFile = mode.log ? home / "KRVFind.Log" : std::string();
    options.OnlyExecFiles = false;
    options.BackupModified = false;
    options.Reference = mode.reference;
    options.Jobs = mode.jobs;
    options.PieceSize = mode.pieceSize;
    RecordingDisplay display;
    ScriptedQuestions questions;
    questions.ModifyAnswers = {ModalResult::OK};
    TKRVSeek seek(&display, &questions);
    seek.ProgressInterval = {};
    if (setup) {
        setup(questions, seek);
    }
    Outcome outcome;
    try {
        RunCommand(command, seek, options, root.Path(), {});
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    testhooks::ClearReadFaults();
    for (const std::string& line : display.Messages) {
        outcome.messages.push_back(Unrooted(line, root.Path()));
    }
    for (const std::string& question : questions.ModifyQuestions) {
        outcome.questions.push_back(Unrooted(question, root.Path()));
    }
    for (const InstanceReport& report : display.Instances) {
        outcome.reports.push_back(Described(report, root.Path()));
    }
    outcome.log = Unrooted(ReadBytes(home / "KRVFind.Log"), root.Path());
    for (const auto& [name, bytes] : tree) {
        outcome.after[name] = ReadBytes(root / name);
    }
    return outcome;
}

// The instances the reference found, for a test to show it compared something.
std::size_t ExpectSameAsReference(ScanCommand command, const std::string& patterns,
                                  const Tree& tree) {
    const Outcome expected = RunOn(command, patterns, tree, Reference);
    for (const Mode& mode : Modes) {
        SCOPED_TRACE(mode.name);
        const Outcome got = RunOn(command, patterns, tree, mode);
        EXPECT_EQ(got.messages, expected.messages);
        EXPECT_EQ(got.reports, expected.reports);
        EXPECT_EQ(got.log, expected.log);
        EXPECT_EQ(got.after, expected.after);
        EXPECT_EQ(got.error, expected.error);
    }
    if (expected.reports.empty()) {
        ADD_FAILURE() << patterns << "\n" << expected.error;
    }
    return expected.reports.size();
}

std::string PatternFile(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Anchors, match records with wildcards, sets, variables and gaps, and data full of near misses,
// all from a few byte values so that instances overlap and crowd the window's edges.
class Generated {
public:
    explicit Generated(std::uint32_t seed) : random_(seed) {}

    std::string Patterns() {
        std::vector<std::string> lines;
        const int anchors = 1 + Below(4);
        for (int a = 0; a < anchors; ++a) {
            anchors_.push_back(Run(2 + Below(2)));
            lines.push_back("@ A" + std::to_string(a));
            lines.push_back(Hex(anchors_.back()));
        }
        const int records = 1 + Below(6);
        for (int m = 0; m < records; ++m) {
            std::string find;
            int elements = 0;
            const auto token = [&](const std::string& text, int counted) {
                find += (find.empty() ? "" : " ") + text;
                elements += counted;
            };
            // A line that begins with "*" is a comment, so no gap leads.
            for (int t = Below(3); t > 0; --t) {
                Wildcard(token, find.empty());
            }
            token(Hex(anchors_[static_cast<std::size_t>(Below(anchors))]), 0);
            elements += static_cast<int>(anchors_.back().size()); // only a rough count
            for (int t = Below(4); t > 0; --t) {
                Wildcard(token, false);
            }
            lines.push_back("# M" + std::to_string(m));
            lines.push_back(find);
            std::string replace;
            for (int i = 0; i < 3; ++i) {
                replace += Below(2) == 0 ? "?? " : "%1 ";
            }
            lines.push_back(replace + "90");
        }
        return PatternFile(lines);
    }

    // size bytes, with anchors and their surroundings planted at and around each offset.
    std::string Data(std::size_t size, const std::vector<std::size_t>& around) {
        std::string data;
        for (std::size_t i = 0; i < size; ++i) {
            data += static_cast<char>(Below(40) == 0 ? Alphabet() : 'A' + Below(26));
        }
        for (const std::size_t at : around) {
            for (int k = 0; k < 3; ++k) {
                const std::string& anchor =
                    anchors_[static_cast<std::size_t>(Below(static_cast<int>(anchors_.size())))];
                const std::size_t shifted = at + static_cast<std::size_t>(Below(9));
                const std::size_t place = shifted >= 4 ? shifted - 4 : 0;
                if (place + anchor.size() <= data.size()) {
                    data.replace(place, anchor.size(), anchor);
                }
            }
        }
        return data;
    }

    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

private:
    char Alphabet() { return "\x10\x20\x30\x40"[Below(4)]; }

    std::string Run(int length) {
        std::string bytes;
        for (int i = 0; i < length; ++i) {
            bytes += Alphabet();
        }
        return bytes;
    }

    template <class Token> void Wildcard(Token& token, bool leading) {
        switch (Below(leading ? 3 : 5)) {
        case 0:
            token("??", 1);
            break;
        case 1:
            token("%" + std::to_string(1 + Below(2)), 1);
            break;
        case 2:
            token("[1030]", 2);
            break;
        case 4:
            token(Hex(Run(1)), 1);
            break;
        default:
            token("*0" + std::to_string(1 + Below(4)), 0);
            break;
        }
    }

    static std::string Hex(const std::string& bytes) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string text;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += (text.empty() ? "" : " ") + std::string{digits[b >> 4], digits[b & 15]};
        }
        return text;
    }

    std::mt19937 random_;
    std::vector<std::string> anchors_;
};

// Sizes around a piece, the refill threshold, the window and a block of the fast path.
const std::vector<std::size_t> Sizes = {8,     9,      200,    255,    256,           1023,
                                        1024,  1025,   1279,   2047,   2048,          5000,
                                        65536, 131071, 131072, 131073, 131072 + 1300, 300000};

std::vector<std::size_t> Edges(std::size_t size) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < size; at += 1024) {
        offsets.push_back(at);
    }
    for (std::size_t at = 131072; at < size; at += 131072) {
        offsets.push_back(at);
    }
    offsets.push_back(size > 8 ? size - 8 : 0);
    return offsets;
}

TEST(FastPath, AgreesWithTheWindowLoopOnGeneratedPatternsAndFiles) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generated generated(seed);
        const std::string patterns = generated.Patterns();
        Tree tree;
        for (const std::size_t size : Sizes) {
            tree["D" + std::to_string(size % 3) + "/F" + std::to_string(size) + ".COM"] =
                generated.Data(size, Edges(size));
        }
        EXPECT_GT(ExpectSameAsReference(ScanCommand::Search, patterns, tree), 10U);
        SCOPED_TRACE("fix");
        const std::size_t reports = ExpectSameAsReference(ScanCommand::Fix, patterns, tree);
        // The small files are programs (COM), so the fix rewrites some of their instances.
        EXPECT_NE(RunOn(ScanCommand::Fix, patterns, tree, Modes[1]).after, tree) << reports;
    }
}

TEST(FastPath, InstancesAtEveryOffsetAroundTheReadSizes) {
    // One file per offset: an instance that crosses a piece, a block, or ends the file.
    const std::string patterns =
        PatternFile({"@ 0", "2D 6C 07", "@ 1", "6C", "# SUB1900", "2D 6C 07", "CD 81 90",
                     "# GAPPED", "B8 *04 6C ?? %1", "90 90 90 90 90"});
    Tree tree;
    for (const std::size_t block : {std::size_t{1024}, std::size_t{131072}}) {
        for (std::size_t at = block - 40; at <= block + 8; ++at) {
            std::string bytes(block + 64, 'A');
            bytes.replace(at, 3, "\x2D\x6C\x07");
            bytes.replace(at - 30, 6, "\xB8\x41\x6C\x33\x41\x41");
            tree["F" + std::to_string(block) + "_" + std::to_string(at)] = bytes;
        }
    }
    tree["SHORT"] = std::string("\x2D\x6C\x07\x2D\x6C\x07\x2D\x6C", 8);
    EXPECT_GT(ExpectSameAsReference(ScanCommand::Search, patterns, tree), 90U);
    ExpectSameAsReference(ScanCommand::Fix, patterns, tree);
}

TEST(FastPath, FilesThatCannotBeReadCountAsTheWindowLoopCountsThem) {
    const std::string patterns =
        PatternFile({"@ 0", "2D 6C 07", "# SUB1900", "2D 6C 07", "CD 81 90"});
    const Tree tree = {{"A.EXE", "AAAA\x2D\x6C\x07"
                                 "AAAA"},
                       {"B.EXE", "\x2D\x6C\x07"
                                 "AAAAAAA"},
                       {"C.EXE", "\x2D\x6C\x07"
                                 "AAAAAAA"}};
    for (const ScanCommand command : {ScanCommand::Search, ScanCommand::Fix}) {
        const Outcome expected = RunOn(command, patterns, tree, Reference, {"B.EXE"});
        ASSERT_EQ(expected.reports.size(), 2U);
        for (const Mode& mode : Modes) {
            SCOPED_TRACE(mode.name);
            EXPECT_EQ(RunOn(command, patterns, tree, mode, {"B.EXE"}), expected);
        }
    }
}

// Files with one, two or no instances, to be searched in parallel.
Tree Crowd(int files) {
    Tree tree;
    for (int i = 0; i < files; ++i) {
        std::string bytes(3000 + static_cast<std::size_t>(i) * 517, 'A');
        for (int k = 0; k < i % 3; ++k) {
            bytes.replace(100 + static_cast<std::size_t>(k) * 1200, 3, "\x2D\x6D\x07");
        }
        tree["D" + std::to_string(i % 4) + "/F" + std::to_string(100 + i) + ".COM"] = bytes;
    }
    return tree;
}

// SUB AX,1901: an idiom no fix rule knows, so the pattern file alone decides, as a user's own
// pattern file does (SUB AX,1900 in code that shows no date call is never proven).
const std::string SubPatterns =
    PatternFile({"@ 0", "2D 6D 07", "# SUB1901", "2D 6D 07", "CD 81 90"});

TEST(ParallelWriter, AFixAsksAndRewritesFileByFileInTheWalksOrder) {
    const Script answers = [](ScriptedQuestions& questions, TKRVSeek&) {
        questions.ModifyAnswers.clear();
        for (int i = 0; i < 40; ++i) {
            questions.ModifyAnswers.push_back(i % 3 == 1 ? ModalResult::No : ModalResult::Yes);
        }
    };
    const Tree tree = Crowd(30);
    const Outcome expected = RunOn(ScanCommand::Fix, SubPatterns, tree, Reference, {}, answers);
    ASSERT_EQ(expected.questions.size(), 30U) << ::testing::PrintToString(expected.messages);
    for (const Mode& mode : Modes) {
        SCOPED_TRACE(mode.name);
        EXPECT_EQ(RunOn(ScanCommand::Fix, SubPatterns, tree, mode, {}, answers), expected);
    }
}

TEST(ParallelWriter, WhatAStoppedRunReportedIsAPrefixOfTheSequentialOutput) {
    const Tree tree = Crowd(40);
    const Outcome whole = RunOn(ScanCommand::Search, SubPatterns, tree, Reference);
    const auto withoutSummary = [](std::vector<std::string> lines) {
        lines.resize(lines.size() - 2);
        return lines;
    };
    const std::vector<std::string> all = withoutSummary(whole.messages);
    for (const int stopAt : {1, 5, 17}) {
        for (const Mode& mode : Modes) {
            SCOPED_TRACE(std::string(mode.name) + ", stop at call " + std::to_string(stopAt));
            const Script stop = [stopAt](ScriptedQuestions& questions, TKRVSeek& seek) {
                questions.OnProcessMessages = [stopAt, &seek](int call) {
                    if (call == stopAt) {
                        seek.Stop();
                    }
                };
            };
            const Outcome stopped = RunOn(ScanCommand::Search, SubPatterns, tree, mode, {}, stop);
            const std::vector<std::string> shown = withoutSummary(stopped.messages);
            ASSERT_LT(shown.size(), all.size());
            EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin()));
            EXPECT_EQ(stopped.reports, std::vector<std::string>(whole.reports.begin(),
                                                                whole.reports.begin() +
                                                                    static_cast<std::ptrdiff_t>(
                                                                        stopped.reports.size())));
            EXPECT_EQ(whole.log.compare(0, stopped.log.size(), stopped.log), 0);
        }
    }
}

// Large files cut into pieces as small as one read, and a little larger, with instances planted
// around every piece boundary and the windows there: the pieces, joined, give byte for byte what
// the whole-file loop gives, also where an instance taken before a boundary moves the window.
TEST(Pieces, GiveTheOutputOfTheWholeFileLoop) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generated generated(seed);
        const std::string patterns = generated.Patterns();
        const std::int64_t piece = 1024 * (1 + generated.Below(6));
        SCOPED_TRACE("piece " + std::to_string(piece));
        Tree tree;
        for (int f = 0; f < 3; ++f) {
            const auto size =
                static_cast<std::size_t>(piece * (2 + generated.Below(9)) + generated.Below(3000));
            std::vector<std::size_t> around;
            for (std::size_t at = static_cast<std::size_t>(piece); at < size;
                 at += static_cast<std::size_t>(piece)) {
                for (const int shift : {-300, -256, -40, -20, -8, -2, 0, 3, 20, 250}) {
                    if (static_cast<std::int64_t>(at) + shift >= 0) {
                        around.push_back(at + static_cast<std::size_t>(shift));
                    }
                }
            }
            tree["P" + std::to_string(f) + ".COM"] = generated.Data(size, around);
        }
        const Outcome whole = RunOn(ScanCommand::Search, patterns, tree, Modes[0]);
        EXPECT_EQ(RunOn(ScanCommand::Search, patterns, tree, Reference), whole);
        for (const int jobs : {2, 5}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            EXPECT_EQ(RunOn(ScanCommand::Search, patterns, tree, {"pieces", false, jobs, piece}),
                      whole);
        }
        EXPECT_EQ(RunOn(ScanCommand::Fix, patterns, tree, {"pieces", false, 3, piece}),
                  RunOn(ScanCommand::Fix, patterns, tree, Reference));
        EXPECT_GT(whole.reports.size(), 10U);
    }
}

// More instances than the workers may hold ahead of the writer, in one file and in several: every
// one is reported, in order, and the workers ahead wait instead of dropping what they found.
TEST(Pieces, ManyInstancesAreStreamedNotDropped) {
    std::string dense;
    for (int i = 0; i < 30000; ++i) {
        dense += "\x2D\x6D\x07"
                 "A";
    }
    const Tree tree = {
        {"A.COM", dense}, {"B.COM", dense}, {"C.COM", dense.substr(0, 9000)}, {"D.COM", dense}};
    const Outcome whole = RunOn(ScanCommand::Search, SubPatterns, tree, {"j1", false, 1, 0, false});
    ASSERT_EQ(whole.reports.size(), 30000U * 3 + 2250U);
    EXPECT_EQ(RunOn(ScanCommand::Search, SubPatterns, tree, {"j4", false, 4, 0, false}), whole);
    EXPECT_EQ(RunOn(ScanCommand::Search, SubPatterns, tree, {"pieces", false, 4, 8192, false}),
              whole);
}

// The machine's own binaries with the shipped pattern files: a bounded sample, so the suite stays
// quick; every file the sample takes is compared whole.
Tree SampleOfSystemBinaries(std::size_t files, std::uintmax_t maxSize) {
    Tree tree;
    for (const char* dir :
         {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib/i386-linux-gnu/wine"}) {
        std::error_code error;
        std::vector<std::filesystem::path> found;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                it->file_size(error) <= maxSize && it->file_size(error) >= 8) {
                found.push_back(it->path());
            }
        }
        std::sort(found.begin(), found.end());
        const std::size_t step = std::max<std::size_t>(1, found.size() / files);
        for (std::size_t i = 0; i < found.size(); i += step) {
            tree[std::string(dir).substr(1) + found[i].filename().string()] =
                ReadBytes(found[i].string());
        }
    }
    return tree;
}

std::string ShippedPatterns(const char* path) {
    return ReadBytes(path);
}

TEST(FastPath, AgreesWithTheWindowLoopOnTheMachinesOwnBinaries) {
    const Tree tree = SampleOfSystemBinaries(60, 2 << 20);
    ASSERT_FALSE(tree.empty());
    for (const char* patterns : {PATTERN_KRV, SEARCH_KRV}) {
        SCOPED_TRACE(patterns);
        const std::string text = ShippedPatterns(patterns);
        const Outcome expected = RunOn(ScanCommand::Search, text, tree, Reference);
        for (const Mode& mode : {Modes[0], Modes[2]}) {
            SCOPED_TRACE(mode.name);
            const Outcome got = RunOn(ScanCommand::Search, text, tree, mode);
            EXPECT_EQ(got.messages, expected.messages);
            EXPECT_EQ(got.reports, expected.reports);
            EXPECT_EQ(got.log, expected.log);
        }
    }
}

} // namespace
} // namespace dw
