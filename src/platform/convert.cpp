/*
 * Turns decimal text into 32-bit or 64-bit integers through one template, raising EConvertError
 * for malformed or out-of-range text.
 */
#include "platform/convert.h"

#include "platform/exceptions.h"
#include "platform/format.h"

#include <limits>

namespace dw {

namespace {

[[noreturn]] void RaiseNotAnInteger(std::string_view text) {
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
}

template <class Int>
Int ParseInteger(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        RaiseNotAnInteger(text);
    }
    const bool negative = text[start] == '-';
    if (negative || text[start] == '+') {
        ++start;
    }
    const std::string_view digits = text.substr(start);
    // Rejects a lone sign, and also blanks after the digits.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        RaiseNotAnInteger(text);
    }
    // Read as the negative value so that the smallest value of Int fits as well.
    Int value = 0;
    for (const char digit : digits) {
        const Int d = digit - '0';
        // Tests before multiplying, as signed overflow is undefined. For 32 bits, after 214748364
        // a digit 8 gives the limit -214748364 and passes; a 9 gives -214748363 and raises.
        if (value < (std::numeric_limits<Int>::min() + d) / 10) {
            RaiseNotAnInteger(text);
        }
        value = static_cast<Int>(value * 10 - d);
    }
    if (!negative) {
        // The smallest value has no positive counterpart: "-2147483648" reads as 32 bits,
        // "2147483648" raises.
        if (value == std::numeric_limits<Int>::min()) {
            RaiseNotAnInteger(text);
        }
        value = static_cast<Int>(-value);
    }
    return value;
}

} // namespace

std::int32_t StrToInt(std::string_view text) { return ParseInteger<std::int32_t>(text); }

std::int64_t StrToInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

} // namespace dw
