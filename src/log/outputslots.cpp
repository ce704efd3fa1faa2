#include "log/outputslots.h"

#include "run/output.h"
#include "platform/files.h"

#include <array>
#include <cassert>

namespace dw {

namespace {

struct OutputSlot {
    File file; // not open after a failed open: the first write then fails
    bool written = false;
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

void OpenOutput(int slot, const std::string& path) {
    CloseOutput(slot);
    OutputSlot& target = SlotAt(slot);
    target.file = FileExists(path) ? File::Open(path, File::Mode::ReadWrite) : File::Create(path);
    if (target.file.IsOpen()) {
        target.file.SeekEnd();
    }
    target.written = false;
}

void CloseOutput(int slot) {
    OutputSlot& target = SlotAt(slot);
    target.file.Close();
    target.written = false;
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
