#pragma once

// JSON texts for the companion's NDJSON records, built without a JSON library.

#include <cstdint>
#include <string>
#include <string_view>

namespace dw::cli {

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// A quoted JSON string of bytes. Well-formed UTF-8 goes as it is, with the escapes JSON requires;
// every other byte becomes \u00XX, the code point of the same number. That alone is ambiguous
// (the byte E9 and the letter U+00E9 read alike), so a record adds the bytes in hex wherever
// IsUtf8 is false: see JsonBytesField.
std::string JsonString(std::string_view bytes);

// Two lower-case hex digits a byte.
std::string HexBytes(std::string_view bytes);

// Builds one JSON object, field by field, in the order given.
class JsonObject {
public:
    JsonObject& Text(std::string_view name, std::string_view bytes);
    // The text, and when it is not UTF-8 also name + "_bytes" with its bytes in hex.
    JsonObject& ExactText(std::string_view name, std::string_view bytes);
    JsonObject& Hex(std::string_view name, std::string_view bytes);
    JsonObject& Number(std::string_view name, std::int64_t value);
    JsonObject& Boolean(std::string_view name, bool value);
    JsonObject& Null(std::string_view name);
    // A value that is JSON already: an object or an array built elsewhere.
    JsonObject& Json(std::string_view name, std::string_view json);
    std::string Finish() const { return body_.empty() ? "{}" : body_ + "}"; }

private:
    std::string& Field(std::string_view name);
    std::string body_;
};

} // namespace dw::cli
