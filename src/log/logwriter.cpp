/*
 * Renders bytes as hex text and reports one found instance twice: as a line in the message area
 * and as a record in the log slot, laid out the way ReadFindRec parses it.
 */
#include "log/logfile.h"
#include "pattern/mmatch.h"
#include "platform/hex.h"
#include "run/output.h"
#include "log/outputslots.h"

namespace dw {

std::string HexDump(const std::uint8_t* bytes, std::int64_t count, std::int64_t available) {
    const std::int64_t total = count < available ? count : available;
    std::string text;
    if (total <= 0) {
        return text;
    }
    // Three characters for a byte and two for a line break: 17 bytes take 51 + 2 = 53. A multiple
    // of 16 reserves one break more than it uses.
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
                 const std::string& replacement, const TMMatch& match, const RunContext& run,
                 OutputSlots& outputs, std::int32_t number, std::string_view note) {
    if (!replacement.empty()) {
        MessageLine(run, "%3d %s,%4d Modified", number, path, position);
    } else {
        MessageLine(run, "%3d %s,%d%s", number, path, position, note);
    }
    // One write for the whole record: a killed run leaves a record whole or cut at the end,
    // never one run into another.
    std::string record = Format("Find In %s at %d, (%s)", {path, position, match.Name});
    record += "\r\n";
    record += found;
    record += "\r\n";
    // The reader sets IsModified by this part alone, and LoadFindRecs keeps no record without it.
    if (!replacement.empty()) {
        record += "Repl With \r\n";
        record += replacement;
        record += "\r\n";
    }
    // The empty line that marks the record as complete for the reader.
    record += "\r\n";
    outputs.WriteOutputRecord(LogSlot, record);
}

} // namespace dw
