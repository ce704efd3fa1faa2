#pragma once

#include <cstdint>
#include <string_view>

namespace dw {

// The platform's integer conversion: blanks before, an optional sign, decimal digits. Anything
// else, or a value outside the result's range, raises EConvertError
// "'%s' is not a valid integer value" with the whole text.
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

} // namespace dw
