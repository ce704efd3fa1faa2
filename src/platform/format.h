#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace dw {

// Longest text of a status line, message line, pattern line or user-error message.
inline constexpr std::size_t ShortTextLimit = 255;

// One argument of Format: a text, an integer or a floating-point number.
class FmtArg {
public:
    FmtArg(std::string_view text) : value_(text) {}
    FmtArg(const std::string& text) : value_(std::string_view(text)) {}
    FmtArg(const char* text) : value_(std::string_view(text)) {}
    template <class Int>
        requires std::is_integral_v<Int>
    FmtArg(Int number) : value_(static_cast<std::int64_t>(number)) {}
    FmtArg(double number) : value_(number) {}

    const std::variant<std::string_view, std::int64_t, double>& Value() const { return value_; }

private:
    std::variant<std::string_view, std::int64_t, double> value_;
};

// The format routine: %s text, %d integer (with an optional minimum width, %3d), %f floating point
// with two decimals, %% a percent sign. A directive whose argument is missing or of another type
// is written as an empty text. Nothing is cut.
std::string Format(std::string_view format, std::initializer_list<FmtArg> args);

// Format, cut at ShortTextLimit characters: what the screen and the user errors show.
std::string FormatShort(std::string_view format, std::initializer_list<FmtArg> args);

// A text cut at ShortTextLimit characters.
std::string CutShort(std::string_view text);

} // namespace dw
