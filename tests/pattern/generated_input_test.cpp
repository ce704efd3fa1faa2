// Generated input for the compilers, the header reader, the matcher and the loader: any bytes, any
// length up to past the line limit, from a fixed seed and a bounded count. Under the sanitizer
// build this shows that no input reads or writes outside its buffers; the checks below show that
// the optimised matcher finds what the plain rules of matching find.

#include "pattern/patterns.h"
#include "run/output.h"
#include "scan/krvseek.h"
#include "support/tempdir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace dw {
namespace {

using testing::Compiled;
using testing::TempDir;
using testing::WriteBytes;

// One engine serves every draw, so the order of calls decides what each round holds. Adding or
// removing a draw shifts all the cases after it, and the minimum counts checked at the end of some
// tests then have to be met by different input.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    // The result lies in 0..n-1, so n must be positive; n of 0 would divide by zero. The remainder
    // is taken unsigned, so it cannot come out negative.
    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }

    // Mostly pattern characters, the rest any byte; now and then longer than a line may be.
    std::string Text() {
        static constexpr std::string_view alphabet = "0123456789ABCDEFabcdef??%%**[]] ;,GZqz\t.";
        // Nine times in ten the length is 0..39, otherwise 0..399, so both empty texts and texts
        // past 255 characters turn up.
        const int length = OneIn(10) ? Below(400) : Below(40);
        std::string text;
        for (int i = 0; i < length; ++i) {
            // A quarter of the characters may be any byte, including NUL and line ends. They are
            // appended to a std::string, so a NUL does not end the text.
            text +=
                OneIn(4)
                    ? static_cast<char>(Below(256))
                    : alphabet[static_cast<std::size_t>(Below(static_cast<int>(alphabet.size())))];
        }
        return text;
    }

    // Random bytes with, often, an instance of the pattern's find positions inside.
    std::vector<std::uint8_t> DataFor(const TMMatch& m) {
        std::vector<std::uint8_t> data;
        const auto noise = [&](int n) {
            for (int i = 0; i < n; ++i) {
                // Two thirds of the noise is 0..3. Few distinct values make repeats common, which
                // is what a variable read twice needs in order to match by chance.
                data.push_back(OneIn(3) ? static_cast<std::uint8_t>(Below(256))
                                        : static_cast<std::uint8_t>(Below(4)));
            }
        };
        noise(Below(16));
        // One time in four nothing is planted and the data is at most 15 + 15 noise bytes,
        // possibly none at all.
        if (!OneIn(4)) {
            for (std::size_t i = 0; i < m.FindBytes.size(); ++i) {
                const auto byte = static_cast<std::uint8_t>(m.FindBytes[i]);
                // A gap's find byte is its greatest length. The draw stays within that and the
                // remainder keeps it short: a byte of 3 gives 0..3 noise bytes, a byte of FF gives
                // 0..7.
                if (m.FindKind(i) == ElementKind::Gap) {
                    noise(Below(byte + 1) % 8);
                } else if (m.FindKind(i) == ElementKind::AnyByte || OneIn(8)) {
                    // One in eight of the other positions is spoiled with a noise byte as well,
                    // which makes near misses.
                    noise(1);
                } else {
                    // A variable is planted as its own index, so two uses of it agree. A set
                    // plants one byte per member while matching takes one byte for the whole set,
                    // so a planted run is not always an instance.
                    data.push_back(byte);
                }
            }
        }
        noise(Below(16));
        return data;
    }

    // Returned by reference so that code wanting a bare engine goes on in the same seeded sequence
    // instead of a copy of it.
    std::mt19937& Random() { return random_; }

private:
    std::mt19937 random_;
};

// The rules of matching written plainly: every start, every gap length, no shortcuts.
class PlainMatcher {
public:
    // Holds a reference, so the pattern must outlive the matcher.
    explicit PlainMatcher(const TMMatch& m) : m_(m) {}

    // Left public for the tests to read after Find. A value means something only where its bound
    // flag is set; the values themselves are not cleared between starts.
    std::array<std::uint8_t, VariableCount> values{};
    std::array<bool, VariableCount> bound{};

    int Find(const std::vector<std::uint8_t>& data) {
        const int length = static_cast<int>(data.size());
        // Without this check a record with no find bytes would match at 0, because At returns true
        // when no position is left. A lone "]" counts an element but has no find byte, so both
        // conditions are asked.
        if (m_.ElementCount == 0 || m_.FindBytes.empty()) {
            return -1;
        }
        for (int start = 0; start < length; ++start) {
            // Bindings from a failed start must not reach the next one. With "%1 %1 07" over 41 41
            // 00 42 42 07, start 0 binds 41 and fails at 00; if that stayed bound, start 3 would
            // refuse 42.
            bound.fill(false);
            if (At(data, 0, start)) {
                return start;
            }
        }
        return -1;
    }

private:
    // Matches find positions from i on against data from j on. Simple positions are walked in the
    // loop; a gap hands the rest of the pattern to a recursive call for each length. Reaching the
    // end of the find bytes is success, wherever j stands.
    bool At(const std::vector<std::uint8_t>& data, std::size_t i, int j) {
        const int length = static_cast<int>(data.size());
        for (; i < m_.FindBytes.size(); ++i, ++j) {
            // This comes before the switch, so it holds for a gap too: "B8 *04" over a lone B8
            // fails although the gap could be empty, while over B8 00 it matches with length 0.
            if (j >= length) {
                return false;
            }
            const auto expected = static_cast<std::uint8_t>(m_.FindBytes[i]);
            const std::uint8_t byte = data[static_cast<std::size_t>(j)];
            switch (m_.FindKind(i)) {
            case ElementKind::Literal:
                if (byte != expected) {
                    return false;
                }
                break;
            case ElementKind::AnyByte:
                break;
            case ElementKind::Variable:
                // Such an index would read and write past both arrays, so the position counts as a
                // mismatch.
                if (expected >= VariableCount) {
                    return false;
                }
                // The first use takes whatever byte is there; later uses must find the same byte
                // again.
                if (!bound[expected]) {
                    bound[expected] = true;
                    values[expected] = byte;
                } else if (values[expected] != byte) {
                    return false;
                }
                break;
            case ElementKind::SetMember: {
                bool member = false;
                // Members of a set lie in consecutive find positions but share one data byte. The
                // walk leaves i on the last member, and the outer loop then steps i and j once.
                // Adjacent sets run together here: "[30][31]" accepts either byte.
                for (;; ++i) {
                    member = member || static_cast<std::uint8_t>(m_.FindBytes[i]) == byte;
                    // The end is tested first, since FindKind must not be asked for the position
                    // after the last.
                    if (i + 1 == m_.FindBytes.size() ||
                        m_.FindKind(i + 1) != ElementKind::SetMember) {
                        break;
                    }
                }
                if (!member) {
                    return false;
                }
                break;
            }
            case ElementKind::Gap:
                // Both ends count: a gap byte of 2 tries lengths 0, 1 and 2, shortest first.
                for (int k = 0; k <= expected; ++k) {
                    // A failed try may have bound variables that were free before the gap. For "B8
                    // *02 %1 3D %1" over B8 41 42 3D 42, length 0 binds 41 and fails; unless that
                    // is undone, length 1 would refuse 42. Restoring the flags is enough, because
                    // a free variable's value is not read.
                    const auto noted = bound;
                    if (At(data, i + 1, j + k)) {
                        return true;
                    }
                    bound = noted;
                }
                // The recursive calls have already tried everything after the gap, so the outer
                // loop must not go on from here.
                return false;
            }
        }
        return true;
    }

    const TMMatch& m_;
};

// A failed ASSERT leaves this helper but not the test that called it. The size checks are ASSERTs
// because the later checks make sense only if they hold.
void ExpectWellFormed(const TMMatch& m) {
    ASSERT_EQ(m.FindBytes.size(), m.FindKinds.size());
    EXPECT_LE(m.FindBytes.size(), 255U);
    EXPECT_LE(m.ElementCount, 255);
    // Gaps are left out of the element count and can only widen the span, so the two are equal at
    // the least.
    EXPECT_GE(m.MaxSpan, m.ElementCount);
    ASSERT_EQ(m.ReplaceBytes.size(), static_cast<std::size_t>(m.ElementCount));
    ASSERT_EQ(m.ReplaceKinds.size(), static_cast<std::size_t>(m.ElementCount));
    for (const char k : m.FindKinds) {
        // The kinds are compared as numbers, with Gap as the highest allowed in a find text and
        // Variable in a replacement. Reordering ElementKind would change what these checks accept.
        EXPECT_LE(static_cast<int>(k), static_cast<int>(ElementKind::Gap));
    }
    for (const char k : m.ReplaceKinds) {
        EXPECT_LE(static_cast<int>(k), static_cast<int>(ElementKind::Variable));
    }
}

int GapCount(const TMMatch& m) {
    return static_cast<int>(
        std::count(m.FindKinds.begin(), m.FindKinds.end(), static_cast<char>(ElementKind::Gap)));
}

TEST(GeneratedInput, CompilersKeepTheirInvariantsAndTheCanonicalTextsReadBack) {
    Generator gen(20000101);
    for (int round = 0; round < 4000; ++round) {
        const std::string find = gen.Text();
        const std::string replace = gen.Text();
        SCOPED_TRACE(::testing::PrintToString(find) + " / " + ::testing::PrintToString(replace));
        const TMMatch m = Compiled(find, replace);
        ExpectWellFormed(m);
        // Every find position has a canonical form, so the find bytes and kinds come back; only
        // the count may differ (stray "]", adjacent sets). A record without counted elements
        // matches nothing and has no text.
        const std::string text = m.FindText();
        if (m.ElementCount == 0) {
            EXPECT_EQ(text, "");
        } else if (text.size() <= 255) {
            const TMMatch again = Compiled(text, m.ReplaceText());
            EXPECT_EQ(again.FindBytes, m.FindBytes);
            EXPECT_EQ(again.FindKinds, m.FindKinds);
            // The replacement holds one entry per counted element, so with different counts the
            // two could not be equal even if both texts were read correctly.
            if (again.ElementCount == m.ElementCount && m.ReplaceText().size() <= 255) {
                EXPECT_EQ(again.ReplaceBytes, m.ReplaceBytes);
                EXPECT_EQ(again.ReplaceKinds, m.ReplaceKinds);
            }
        }
        TMMatch header;
        // Random text is rarely a proper header, so these three exceptions are accepted endings.
        // Any other exception leaves the test body and fails it.
        try {
            header.ParseHeader(find);
            EXPECT_LE(header.Name.size(), 255U);
        } catch (const TUserException&) {
        } catch (const EConvertError&) {
        } catch (const ERangeError&) {
        }
    }
}

TEST(GeneratedInput, MatcherFindsWhatThePlainRulesFind) {
    Generator gen(1999);
    int found = 0;
    for (int round = 0; round < 6000; ++round) {
        TMMatch m = Compiled(gen.Text(), gen.Text());
        MatchFrame frame;
        auto data = gen.DataFor(m);
        SCOPED_TRACE(m.FindText() + " in " + testing::Hex(data));
        const int length = static_cast<int>(data.size());
        const int at = m.FindMatch(data.data(), length, frame);
        EXPECT_GE(at, -1);
        EXPECT_LT(at, std::max(length, 1));
        if (GapCount(m) <= 3) { // the plain rules take exponential time with many gaps
            PlainMatcher plain(m);
            // An ASSERT, because comparing variable values makes sense only when both matchers
            // stand at the same instance.
            ASSERT_EQ(at, plain.Find(data));
            if (at >= 0) {
                for (std::size_t i = 0; i < m.FindBytes.size(); ++i) {
                    const auto v = static_cast<std::uint8_t>(m.FindBytes[i]);
                    // A full match has passed every find position, so each variable named in the
                    // pattern is bound here and the flags need not be asked.
                    if (m.FindKind(i) == ElementKind::Variable && v < VariableCount) {
                        EXPECT_EQ(frame.Values[v], plain.values[v]) << "variable " << int(v);
                    }
                }
            }
        }
        found += at >= 0 ? 1 : 0;
        // The literal search against a plain comparison at every start.
        const int literal = m.FindLiteral(data.data(), length);
        int expected = -1;
        // A stray "]" raises the count without adding a byte, so the count can exceed the find
        // bytes; the range compared below would then run past their end.
        if (m.ElementCount > 0 && static_cast<std::size_t>(m.ElementCount) <= m.FindBytes.size()) {
            for (int s = 0; s + m.ElementCount <= length && expected < 0; ++s) {
                // The find bytes are char, which may be signed: B8 would then compare as -72
                // against 184 and never be equal without the cast.
                if (std::equal(
                        m.FindBytes.begin(), m.FindBytes.begin() + m.ElementCount, data.begin() + s,
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
                    expected = s;
                }
            }
        }
        EXPECT_EQ(literal, expected);
        // Rewriting at the instance, and anywhere else, stays inside the buffer.
        m.ApplyReplacement(data.data(), length, at, frame);
        // The position runs from -1 to length, so it can fall just outside either end as well as
        // on every byte. Both rewrites change data, which is why they come after the searches.
        m.ApplyReplacement(data.data(), length, gen.Below(length + 2) - 1, frame);
    }
    EXPECT_GT(found, 1000); // the generator does produce instances
}

TEST(GeneratedInput, LongSearchesWithGapsFindWhatThePlainRulesFind) {
    // Long enough searches over data of two byte values, so that the matcher makes many tries
    // and starts remembering the failed ones; each instance after the previous one, as the
    // search loop asks.
    Generator gen(2049);
    // The literals are 00 and 01, the two values the data holds, so partial matches are frequent
    // and the long tails make most of them fail late.
    const char* patterns[] = {"%1 *0F %1 *0F ?? *0F %1 01", "00 *0C %2 *0A %2 %3 *06 %3 01",
                              "[00 01] *0F 01 *0F 00 *0F 00 00 00 00 00 00 01 01 01 01",
                              "%1 *08 %2 *08 %1 *08 %2 *03 01 01 01 01 01 01 01 01"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        TMMatch m = Compiled(pattern);
        MatchFrame frame;
        std::vector<std::uint8_t> data(3000);
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(gen.Below(2));
        }
        int instances = 0;
        // The count goes up in the loop header, which the break below skips, so the final search
        // that finds nothing is not counted.
        for (std::size_t start = 0; start < data.size(); ++instances) {
            // A copy of exactly the remaining bytes lets the sanitizer see a read past the end.
            // Positions found in it are relative to start.
            const std::vector<std::uint8_t> rest(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                 data.end());
            const int at = m.FindMatch(rest.data(), static_cast<int>(rest.size()), frame);
            PlainMatcher plain(m);
            ASSERT_EQ(at, plain.Find(rest)) << "from " << start;
            if (at < 0) {
                break;
            }
            for (int v = 1; v <= 3; ++v) {
                // Not every pattern uses all three variables, and an unbound one has no value
                // worth comparing.
                if (plain.bound[static_cast<std::size_t>(v)]) {
                    EXPECT_EQ(frame.Values[static_cast<std::size_t>(v)],
                              plain.values[static_cast<std::size_t>(v)]);
                }
            }
            // Moves one byte past the start of the instance, not past its end, so overlapping
            // instances are found too. From start 10, an instance at 5 gives 16. The added 1 also
            // ensures progress when the instance is at 0.
            start += static_cast<std::size_t>(at) + 1;
        }
        EXPECT_GT(instances, 0);
    }
}

// Several short gaps with variables bound before them and read after them, over data of three
// byte values: the remembered failures must depend on those variables' values, or a try that
// would match with other values is skipped.
std::string GappedPattern(Generator& gen) {
    static const char* pieces[] = {"00", "01", "%1", "%2", "%3", "??", "[00 02]"};
    std::string text = pieces[gen.Below(7)];
    // Two to four gaps, few enough for PlainMatcher to try every combination of lengths.
    const int gaps = 2 + gen.Below(3);
    for (int g = 0; g < gaps; ++g) {
        text += " *0" + std::to_string(gen.Below(6));
        // Counting down to 0 inclusive puts one to three pieces after each gap, so no gap is last
        // and no two gaps touch.
        for (int n = gen.Below(3); n >= 0; --n) {
            text += std::string(" ") + pieces[gen.Below(7)];
        }
    }
    return text;
}

TEST(GeneratedInput, GappedPatternsWithVariablesFindWhatThePlainRulesFind) {
    Generator gen(2000);
    int found = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string pattern = GappedPattern(gen);
        TMMatch m = Compiled(pattern);
        MatchFrame frame;
        std::vector<std::uint8_t> data(static_cast<std::size_t>(20 + gen.Below(120)));
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(gen.Below(3));
        }
        SCOPED_TRACE(pattern + " in " + testing::Hex(data));
        for (std::size_t start = 0; start < data.size();) {
            const std::vector<std::uint8_t> rest(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                 data.end());
            const int at = m.FindMatch(rest.data(), static_cast<int>(rest.size()), frame);
            PlainMatcher plain(m);
            ASSERT_EQ(at, plain.Find(rest)) << "from " << start;
            if (at < 0) {
                break;
            }
            // Counts instances, not rounds; one round may add many.
            ++found;
            for (std::size_t v = 1; v <= 3; ++v) {
                if (plain.bound[v]) {
                    ASSERT_EQ(frame.Values[v], plain.values[v]) << "variable " << v;
                }
            }
            start += static_cast<std::size_t>(at) + 1;
        }
    }
    EXPECT_GT(found, 1000);
}

TEST(GeneratedInput, ManyLongGapsEndWithoutTryingEveryCombination) {
    // Without remembering failed tries this takes about 256^6 steps.
    TMMatch m = Compiled("?? *FF ?? *FF ?? *FF ?? *FF ?? *FF ?? *FF ?? 3D");
    MatchFrame frame;
    // With no 3D in the data the last position can never match, so every start has to be
    // exhausted.
    std::vector<std::uint8_t> data(2000, 0x00);
    EXPECT_EQ(m.FindMatch(data.data(), static_cast<int>(data.size()), frame), -1);
    // Start 0 can just reach this byte: seven single bytes and six gaps must cover the 1500 bytes
    // before it, so the gaps take 1493 of their possible 6 * 255 = 1530.
    data[1500] = 0x3D;
    EXPECT_EQ(m.FindMatch(data.data(), static_cast<int>(data.size()), frame), 0);
}

std::string GeneratedLine(Generator& gen) {
    switch (gen.Below(8)) {
    case 0:
        return "@ " + std::to_string(gen.Below(40));
    case 1:
        return "# F_" + std::to_string(gen.Below(100)) +
               (gen.OneIn(3) ? " " + std::to_string(gen.Below(70000) - 35000) : "");
    case 2:
        return gen.OneIn(2) ? "; comment" : "";
    default:
        return gen.Text();
    }
}

// Mostly whole entries, so that many files load; now and then a line of anything in between.
std::string GeneratedFile(Generator& gen) {
    static const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n"};
    // CR LF is taken three times in four, and otherwise one of the four ends by chance, so most
    // files are regular but line ends can still mix within one file.
    const auto end = [&] { return std::string(ends[gen.OneIn(4) ? gen.Below(4) : 0]); };
    std::string file;
    // Three files in four open with this scheme record. The match records below mostly begin with
    // the same three bytes, and a record that contains no scheme's bytes makes the whole load
    // fail.
    if (!gen.OneIn(4)) {
        file += "@ 0" + end() + "B8 6C 07" + end();
    }
    const int entries = gen.Below(12);
    for (int i = 0; i < entries; ++i) {
        if (gen.OneIn(6)) {
            file += GeneratedLine(gen) + end();
        } else if (gen.OneIn(5)) {
            file += "@ " + std::to_string(i) + end() + gen.Text() + end();
        } else {
            file += "# F_" + std::to_string(i) + end() + (gen.OneIn(10) ? "" : "B8 6C 07 ") +
                    gen.Text() + end() + gen.Text() + end();
        }
    }
    if (gen.OneIn(5)) {
        file += gen.Text(); // no end on the last line
    }
    return file;
}

TEST(GeneratedInput, LoaderEndsEveryFileWithRecordsOrItsOwnErrors) {
    Generator gen(1950);
    TempDir dir;
    const std::string path = dir / "Pattern.KRV";
    int loaded = 0;
    for (int round = 0; round < 600; ++round) {
        const std::string file = GeneratedFile(gen);
        WriteBytes(path, file);
        SCOPED_TRACE(::testing::PrintToString(file));
        TKRVSeek seek;
        try {
            seek.LoadPatterns(path);
        } catch (const Exception&) {
            continue; // the loader's own failures; anything else fails the test
        }
        ++loaded;
        for (std::size_t i = 0; i < seek.Patterns->MatchList.size(); ++i) {
            EXPECT_NE(seek.Patterns->MatchList[i]->SchemeMask, 0);
            EXPECT_LE(seek.Patterns->MatchList[i]->ElementCount, seek.Patterns->MaxMatchLength);
            EXPECT_LE(seek.Patterns->MatchList[i]->MaxSpan, seek.Patterns->MaxMatchSpan);
            // Neighbours are compared, so the first record, having none before it, is passed over.
            if (i > 0) {
                EXPECT_GE(seek.Patterns->MatchList[i - 1]->ElementCount, seek.Patterns->MatchList[i]->ElementCount);
            }
        }
        // What loaded, rewritten, loads again with as many records.
        try {
            // The rewrite draws on the generator's own engine, so a failing round can be
            // reproduced from the seed.
            WritePatterns(*seek.Patterns, dir / "Back.KRV", gen.Random());
        } catch (const TUserException&) {
            continue; // a text too long for one line
        }
        TKRVSeek back;
        ASSERT_NO_THROW(back.LoadPatterns(dir / "Back.KRV"));
        EXPECT_EQ(back.Patterns->SchemeList.size(), seek.Patterns->SchemeList.size());
        EXPECT_EQ(back.Patterns->MatchList.size(), seek.Patterns->MatchList.size());
    }
    EXPECT_GT(loaded, 100);
}

TEST(GeneratedInput, LoaderSortsManyRecordsLongestFirstKeepingEachOnce) {
    Generator gen(1900);
    TempDir dir;
    for (int round = 0; round < 20; ++round) {
        std::string file = "@ 0\nB8\n";
        const int count = 1 + gen.Below(300);
        for (int i = 0; i < count; ++i) {
            // Tails of 0 to 11 characters give few distinct lengths for up to 300 records, so the
            // sort meets long runs of ties. The running number keeps the names distinct.
            file += "# r" + std::to_string(i) + "\nB8" +
                    std::string(static_cast<std::size_t>(gen.Below(12)), '?') + "\n??\n";
        }
        WriteBytes(dir / "Many.KRV", file);
        TKRVSeek seek;
        ASSERT_EQ(seek.LoadPatterns(dir / "Many.KRV"), count);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < seek.Patterns->MatchList.size(); ++i) {
            names.push_back(seek.Patterns->MatchList[i]->Name);
            if (i > 0) {
                EXPECT_GE(seek.Patterns->MatchList[i - 1]->ElementCount, seek.Patterns->MatchList[i]->ElementCount);
            }
        }
        // Sorting brings equal names together, so finding no equal neighbours means no record was
        // listed twice.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    }
}

} // namespace
} // namespace dw
