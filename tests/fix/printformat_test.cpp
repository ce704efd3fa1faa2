// How a printf format shows each argument word: the conversions counted by the words they take,
// two digits told from a whole number and from two digits behind a literal century.

#include "fix/printformat.h"

#include <gtest/gtest.h>

namespace dw::fix {
namespace {

TEST(PrintFormat, EachWordMeetsItsConversion) {
    const struct {
        const char* format;
        std::size_t word;
        std::optional<Shown> how; // nullopt: no conversion takes the word
        const char* conversion;
    } cases[] = {
        {"TODAY %02d/%02d/%02d", 2, Shown::TwoDigits, "%02d"},
        {"%2d", 0, Shown::TwoDigits, "%2d"},
        {"%.2d", 0, Shown::TwoDigits, "%.2d"},
        {"REPORT OF %02d.%02d.19%02d\n", 2, Shown::AfterCentury, "%02d"},
        {"SINCE %d", 0, Shown::InFull, "%d"},
        {"%4d", 0, Shown::InFull, "%4d"},
        {"%-3u", 0, Shown::InFull, "%-3u"},
        {"DAYS %ld YEAR %02d", 2, Shown::TwoDigits, "%02d"}, // a long takes two words
        {"DAYS %ld YEAR %02d", 1, Shown::Other, "%ld"},
        {"%*d %02d", 0, Shown::Other, "%*d"}, // the width's word
        {"%*d %02d", 1, Shown::InFull, "%*d"},
        {"%*d %02d", 2, Shown::TwoDigits, "%02d"},
        {"100%% %02d", 0, Shown::TwoDigits, "%02d"},
        {"%5.2f %02d", 4, Shown::TwoDigits, "%02d"}, // a double takes four words
        {"%s %c %x", 2, Shown::Other, "%x"},
        {"%02d", 1, std::nullopt, ""},
        {"%q %02d", 1, std::nullopt, ""}, // a conversion not read: nothing behind it is told
    };
    for (const auto& c : cases) {
        const std::optional<FormatUse> use = ConversionOfWord(c.format, c.word);
        ASSERT_EQ(use.has_value(), c.how.has_value()) << c.format << " word " << c.word;
        if (use) {
            EXPECT_EQ(use->How, *c.how) << c.format << " word " << c.word;
            EXPECT_EQ(use->Conversion, c.conversion) << c.format << " word " << c.word;
        }
    }
}

TEST(PrintFormat, OnlyPrintableTextWithAConversionEndedByZeroIsAFormat) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::size_t at;
        std::optional<std::string> text;
    } cases[] = {
        {"xx%02d\n\0"s, 2, "%02d\n"},
        {"TODAY\0"s, 0, std::nullopt},              // no conversion
        {"%d\x01\x02\0"s, 0, std::nullopt},          // code bytes
        {"%02d"s, 0, std::nullopt},                  // no end in the image
        {"%d\0"s, 9, std::nullopt},                  // beyond the image
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.bytes, c.at), c.text) << c.bytes;
    }
}

} // namespace
} // namespace dw::fix
