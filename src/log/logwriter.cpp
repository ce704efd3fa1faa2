#include "log/logfile.h"
#include "pattern/mmatch.h"
#include "platform/hex.h"
#include "run/output.h"
#include "scan/krvseek.h"

namespace dw {

std::string HexDump(const std::uint8_t* bytes, std::int64_t count, std::int64_t available) {
    const std::int64_t total = count < available ? count : available;
    std::string text;
    if (total <= 0) {
        return text;
    }
    text.reserve(static_cast<std::size_t>(total) * 3 + static_cast<std::size_t>(total / 16) * 2);
    for (std::int64_t i = 0; i < total; ++i) {
        if (i > 0 && i % 16 == 0) {
            text += "\r\n";
        }
        AppendHexByte(text, bytes[i]);
        text += ' ';
    }
    return text;
}

void LogInstance(const std::string& path, std::int64_t position, const std::string& found,
                 const std::string& replacement, const TMMatch& match, TKRVSeek& seek,
                 std::string_view note) {
    if (!replacement.empty()) {
        MessageLine(seek, "%3d %s,%4d Modified", seek.InstancesFound, path, position);
    } else {
        MessageLine(seek, "%3d %s,%d%s", seek.InstancesFound, path, position, note);
    }
    // The record goes out in one write: it lands whole or the run ends with the error, never
    // half a record followed by the next.
    std::string record = Format("Find In %s at %d, (%s)", {path, position, match.Name});
    record.append("\r\n").append(found).append("\r\n");
    if (!replacement.empty()) {
        record.append("Repl With \r\n").append(replacement).append("\r\n");
    }
    seek.Outputs.WriteOutputText(LogSlot, record); // ends it with the empty line's CR LF
}

} // namespace dw
