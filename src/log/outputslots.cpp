#include "log/outputslots.h"

#include "app/output.h"
#include "log/attrjournal.h"
#include "log/journal.h"
#include "platform/files.h"
#include "platform/ownfiles.h"

#include <array>
#include <cassert>
#include <optional>

namespace dw {

namespace {

struct OutputSlot {
    File file; // not open after a failed open: the first write then fails
    bool written = false;
    OutputKind kind = OutputKind::Lines;
};

std::array<OutputSlot, OutputSlotCount> slots;

OutputSlot& SlotAt(int slot) {
    assert(slot >= 0 && slot < OutputSlotCount);
    return slots.at(static_cast<std::size_t>(slot));
}

// One write call for the whole line, so a record never lands half on disk without an error.
bool WriteWholeLine(OutputSlot& target, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    const auto size = static_cast<std::int64_t>(line.size());
    if (target.file.Write(line.data(), size) != size) {
        return false;
    }
    target.written = true;
    return true;
}

} // namespace

void OpenOutput(int slot, const std::string& path, OutputKind kind) {
    CloseOutput(slot);
    OutputSlot& target = SlotAt(slot);
    if (kind == OutputKind::Journal) {
        target.file = OpenJournal(path);
        target.kind = kind;
        OpenAttrJournal(path);
    } else {
        target.file = File::OpenAppend(path);
    }
    if (const auto identity = target.file.IsOpen() ? target.file.Identity() : std::nullopt) {
        ExcludeFromWalk(*identity);
    }
    target.written = false;
}

void CloseOutput(int slot) {
    OutputSlot& target = SlotAt(slot);
    if (target.kind == OutputKind::Journal) {
        CloseAttrJournal();
    }
    target.file.Close();
    target.written = false;
    target.kind = OutputKind::Lines;
}

void WriteOutputRecord(int slot, std::string_view record) {
    OutputSlot& target = SlotAt(slot);
    const auto size = static_cast<std::int64_t>(record.size());
    const bool done = target.kind == OutputKind::Journal
                          ? AppendRecord(target.file, record)
                          : target.file.Write(record.data(), size) == size;
    if (!done) {
        RaiseUserError("Log File %s Write Error", "");
    }
    target.written = true;
}

void WriteOutputLine(int slot, std::string_view text) {
    if (!WriteWholeLine(SlotAt(slot), text)) {
        RaiseUserError("File %s Write Error", "");
    }
}

void WriteOutputText(int slot, std::string_view formattedText) {
    if (!WriteWholeLine(SlotAt(slot), formattedText)) {
        RaiseUserError("Log File %s Write Error", "");
    }
}

bool OutputWritten(int slot) {
    return SlotAt(slot).written;
}

} // namespace dw
