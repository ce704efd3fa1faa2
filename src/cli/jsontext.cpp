/*
 * Builds JSON text by hand from byte strings that need not be valid UTF-8. JsonObject gathers its
 * fields in body_: Field writes the comma and the name, the adder appends its value and returns
 * the object, so chained calls give the order of the fields. JsonString copies well-formed UTF-8
 * as it stands and escapes a byte that belongs to none, so a bad byte does not spoil the record.
 */
#include "cli/jsontext.h"

#include "platform/hex.h"

namespace dw::cli {

namespace {

void AppendEscapedByte(std::string& out, unsigned char byte) {
    out += "\\u00";
    out += LowerHexDigits[byte >> 4];
    out += LowerHexDigits[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence at bytes[at], or 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
    // The lead byte is read before any length check, so at must lie inside bytes; both callers
    // loop only while it does.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so byte(1) is not read past the end: E2 82 closing the text asks
    // for 3 bytes with 2 left and gives 0.
    if (at + length > bytes.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) {
            AppendEscapedByte(out, byte);
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(bytes.substr(at, length));
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendEscapedByte(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
        at += length;
    }
    return out + "\"";
}

std::string HexBytes(std::string_view bytes) {
    return HexText(bytes, "", LowerHexDigits);
}

std::string& JsonObject::Field(std::string_view name) {
    // An empty body_ means this is the first field, which opens the object. The caller must append
    // a value before the next Field.
    body_ += body_.empty() ? "{" : ",";
    body_ += JsonString(name);
    body_ += ':';
    return body_;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view bytes) {
    Field(name) += JsonString(bytes);
    return *this;
}

JsonObject& JsonObject::ExactText(std::string_view name, std::string_view bytes) {
    Text(name, bytes);
    if (!IsUtf8(bytes)) {
        Hex(std::string(name) + "_bytes", bytes);
    }
    return *this;
}

JsonObject& JsonObject::Hex(std::string_view name, std::string_view bytes) {
    Field(name) += '"' + HexBytes(bytes) + '"';
    return *this;
}

JsonObject& JsonObject::Json(std::string_view name, std::string_view json) {
    // Goes in as it stands, without quotes, so json must already be a complete JSON value.
    Field(name) += json;
    return *this;
}

JsonObject& JsonObject::Number(std::string_view name, std::int64_t value) {
    Field(name) += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Boolean(std::string_view name, bool value) {
    Field(name) += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Null(std::string_view name) {
    Field(name) += "null";
    return *this;
}

} // namespace dw::cli
