/*
 * Pins down which texts the integer conversions accept, the limits of their 32-bit and 64-bit
 * ranges, and the exact message of the error thrown for the rest.
 */
#include "platform/convert.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dw {
namespace {

TEST(StrToInt, ReadsWhatThePlatformConversionReads) {
    // Leading blanks and one sign are accepted, a trailing blank is not. Leading zeros do not mean
    // octal: 0195 gives 195.
    const struct {
        const char* text;
        std::optional<std::int64_t> value; // none: the conversion error
    } cases[] = {
        {"0", 0},
        {"1950", 1950},
        {"  42", 42},
        {"+7", 7},
        {"-32768", -32768},
        {"0195", 195},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value) << c.text;
        } else {
            try {
                StrToInt(c.text);
                // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave
                // the test.
                ADD_FAILURE() << "accepted " << c.text;
            } catch (const EConvertError& error) {
                // The message quotes the text unchanged, blanks included.
                EXPECT_EQ(std::string(error.what()),
                          "'" + std::string(c.text) + "' is not a valid integer value");
            }
        }
    }
}

TEST(StrToInt64, ReadsFileOffsetsBeyondThirtyTwoBits) {
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

} // namespace
} // namespace dw
