#include "log/outputslots.h"

#include "run/output.h"

#include <cassert>

namespace dw {

OutputSlots::Slot& OutputSlots::SlotAt(int slot) {
    assert(slot >= 0 && slot < OutputSlotCount);
    return slots_.at(static_cast<std::size_t>(slot));
}

const OutputSlots::Slot& OutputSlots::SlotAt(int slot) const {
    assert(slot >= 0 && slot < OutputSlotCount);
    return slots_.at(static_cast<std::size_t>(slot));
}

// One write call for the whole line, so a record never lands half on disk without an error.
bool OutputSlots::WriteWholeLine(Slot& target, std::string_view text) {
    if (target.discarding) {
        return true;
    }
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

void OutputSlots::OpenOutput(int slot, const std::string& path) {
    CloseOutput(slot);
    Slot& target = SlotAt(slot);
    target.file = FileExists(path) ? File::Open(path, File::Mode::ReadWrite) : File::Create(path);
    if (target.file.IsOpen()) {
        target.file.SeekEnd();
    }
    target.written = false;
}

void OutputSlots::DiscardOutput(int slot) {
    CloseOutput(slot);
    SlotAt(slot).discarding = true;
}

void OutputSlots::CloseOutput(int slot) {
    Slot& target = SlotAt(slot);
    target.file.Close();
    target.written = false;
    target.discarding = false;
}

void OutputSlots::WriteOutputLine(int slot, std::string_view text) {
    if (!WriteWholeLine(SlotAt(slot), text)) {
        RaiseUserError("File %s Write Error", "");
    }
}

void OutputSlots::WriteOutputText(int slot, std::string_view formattedText) {
    if (!WriteWholeLine(SlotAt(slot), formattedText)) {
        RaiseUserError("Log File %s Write Error", "");
    }
}

bool OutputSlots::OutputWritten(int slot) const {
    return SlotAt(slot).written;
}

} // namespace dw
