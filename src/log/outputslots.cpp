/*
 * Keeps the run's output files in numbered slots and turns failed writes into user errors. A slot
 * is opened plain, opened as the journal or set to discard; each of these closes what it held
 * before. Records on a journal slot go through AppendRecord and reach the disk, while other writes
 * are plain appends. Opened files are entered in Own, and the companion in Attributes opens and
 * closes with the journal.
 */
#include "log/outputslots.h"

#include "log/journal.h"
#include "run/output.h"

#include <cassert>
#include <optional>

namespace dw {

OutputSlots::Slot& OutputSlots::SlotAt(int slot) {
    assert(slot >= 0 && slot < OutputSlotCount);
    // Where assert is compiled out, at() still throws on a bad slot; a negative one becomes a huge
    // index.
    return slots_.at(static_cast<std::size_t>(slot));
}

const OutputSlots::Slot& OutputSlots::SlotAt(int slot) const {
    assert(slot >= 0 && slot < OutputSlotCount);
    return slots_.at(static_cast<std::size_t>(slot));
}

// One write call for the whole line, so a record never lands half on disk without an error.
bool OutputSlots::WriteWholeLine(Slot& target, std::string_view text) {
    // Counts as success but leaves written false, so OutputWritten tells that nothing went out.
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

int OutputSlots::ErrorOf(const Slot& target) {
    // A file that never opened has its reason in openError, saved when the open failed.
    return target.file.IsOpen() ? target.file.LastError() : target.openError;
}

void OutputSlots::OpenOutput(int slot, const std::string& path) {
    CloseOutput(slot);
    Slot& target = SlotAt(slot);
    target.file = File::OpenOwn(path, File::OwnAccess::Append);
    target.path = path;
    target.openError = target.file.IsOpen() ? 0 : target.file.LastError();
    Opened(target);
}

void OutputSlots::OpenJournal(int slot, const std::string& path, const RunContext& run) {
    CloseOutput(slot);
    Slot& target = SlotAt(slot);
    target.file = dw::OpenJournal(run, path);
    target.path = path;
    target.openError = 0;
    // Set before the companion opens, since that may raise: CloseOutput then still closes both.
    target.journal = true;
    Attributes.Open(path, Own, target.file);
    Opened(target);
}

void OutputSlots::Opened(Slot& target) {
    if (const auto identity = target.file.IsOpen() ? target.file.Identity() : std::nullopt) {
        Own.Exclude(*identity);
    }
    target.written = false;
}

void OutputSlots::DiscardOutput(int slot) {
    CloseOutput(slot);
    SlotAt(slot).discarding = true;
}

void OutputSlots::CloseOutput(int slot) {
    Slot& target = SlotAt(slot);
    if (target.journal) {
        // The companion goes first because it holds a pointer to this slot's file.
        Attributes.Close();
    }
    target.file.Close();
    target.written = false;
    target.journal = false;
    target.discarding = false;
}

void OutputSlots::WriteOutputRecord(int slot, std::string_view record) {
    Slot& target = SlotAt(slot);
    if (target.discarding) {
        return;
    }
    const auto size = static_cast<std::int64_t>(record.size());
    // AppendRecord syncs, and cuts a short write back off; a plain slot gets neither.
    const bool done = target.journal ? AppendRecord(target.file, record)
                                     : target.file.Write(record.data(), size) == size;
    if (!done) {
        RaiseLogWriteError(target.path, ErrorOf(target));
    }
    target.written = true;
}

void OutputSlots::WriteOutputLine(int slot, std::string_view text) {
    Slot& target = SlotAt(slot);
    if (!WriteWholeLine(target, text)) {
        RaiseOutputWriteError(target.path, ErrorOf(target));
    }
}

void OutputSlots::WriteOutputText(int slot, std::string_view formattedText) {
    Slot& target = SlotAt(slot);
    if (!WriteWholeLine(target, formattedText)) {
        RaiseLogWriteError(target.path, ErrorOf(target));
    }
}

std::int64_t OutputSlots::OutputSize(int slot) const {
    const Slot& target = SlotAt(slot);
    return target.journal && target.file.IsOpen() ? target.file.Size() : -1;
}

void OutputSlots::TakeBackRecord(int slot, std::int64_t size) {
    Slot& target = SlotAt(slot);
    // Only ever shortens the log: with size 500 and a log of 620 bytes the last 120 go, while the
    // -1 that OutputSize gives without a journal changes nothing.
    if (target.journal && size >= 0 && target.file.Size() > size && target.file.Truncate(size)) {
        target.file.Sync();
    }
}

bool OutputSlots::OutputWritten(int slot) const {
    return SlotAt(slot).written;
}

} // namespace dw
