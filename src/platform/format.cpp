#include "platform/format.h"

#include <charconv>
#include <system_error>

namespace dw {

namespace {

// Always with a full stop: the printf family would follow the locale that the desktop program
// takes from the environment, and the texts would then differ from machine to machine.
std::string FormatFloat(double value) {
    char buffer[400]; // the widest double in fixed notation with two decimals fits
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
    out += text;
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<FmtArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        std::size_t width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            width = width * 10 + static_cast<std::size_t>(format[j] - '0');
            ++j;
        }
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char directive = format[j];
        if (directive != 's' && directive != 'd' && directive != 'f') {
            out.append(format.substr(i, j - i + 1));
            i = j;
            continue;
        }
        std::string text;
        if (next != args.end()) {
            const auto& value = next->Value();
            ++next;
            if (directive == 's') {
                if (const auto* s = std::get_if<std::string_view>(&value)) {
                    text = std::string(*s);
                }
            } else if (directive == 'd') {
                if (const auto* n = std::get_if<std::int64_t>(&value)) {
                    text = std::to_string(*n);
                }
            } else if (const auto* d = std::get_if<double>(&value)) {
                text = FormatFloat(*d);
            } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
                text = FormatFloat(static_cast<double>(*n));
            }
        }
        AppendPadded(out, text, width);
        i = j;
    }
    return out;
}

std::string CutShort(std::string_view text) {
    return std::string(text.substr(0, ShortTextLimit));
}

std::string FormatShort(std::string_view format, std::initializer_list<FmtArg> args) {
    std::string text = Format(format, args);
    if (text.size() > ShortTextLimit) {
        text.resize(ShortTextLimit);
    }
    return text;
}

} // namespace dw
