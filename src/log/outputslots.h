#pragma once

// A run's three output files written line by line: slot 0 the log, slot 1 COPYFILE.BAT. The run's
// own files are known by identity, so that its walk leaves them out.

#include "log/attrjournal.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/ownfiles.h"

#include <array>
#include <string>
#include <string_view>

namespace dw {

inline constexpr int LogSlot = 0;
inline constexpr int CopyBatchSlot = 1;
inline constexpr int OutputSlotCount = 3;

class RunContext;

class OutputSlots {
public:
    // Appends, creates a missing file (a file of the user's own only: File::OpenOwn).
    void OpenOutput(int slot, const std::string& path);
    // The log: also locked for the run, cut back to its last complete record (said in run's
    // message area), with its companion of modes and times (log/journal.h).
    void OpenJournal(int slot, const std::string& path, const RunContext& run);
    // Until the slot is closed, its lines go nowhere, without an error: a run that keeps no log.
    void DiscardOutput(int slot);
    void CloseOutput(int slot);
    // One whole record, already ending in its line ends, in one write; on a journal it is on the
    // disk when this returns. "Log File %s Write Error" when it cannot be written. Each error
    // goes on with the file and the system's reason (RaiseLogWriteError).
    void WriteOutputRecord(int slot, std::string_view record);
    void WriteOutputLine(int slot, std::string_view text); // "File %s Write Error" on a short write
    void WriteOutputText(int slot, std::string_view formattedText); // "Log File %s Write Error"
    bool OutputWritten(int slot) const;
    int OpenError(int slot) const { return SlotAt(slot).openError; } // 0 when it opened
    // The size of a journal slot's file now (-1 when it has none), and the records after that
    // size taken back out of it: the run holds the log's lock, so they are its own.
    std::int64_t OutputSize(int slot) const;
    void TakeBackRecord(int slot, std::int64_t size);

    template <class... Args>
    void WriteOutputFmt(int slot, std::string_view format, const Args&... args) {
        WriteOutputText(slot, Format(format, {FmtArg(args)...}));
    }

    // The files the run writes itself, and the log's companion of modes and times.
    OwnFiles Own;
    AttrJournal Attributes;

private:
    struct Slot {
        File file; // not open after a failed open: the first write then fails
        std::string path;
        int openError = 0; // why it is not open
        bool written = false;
        bool journal = false;
        bool discarding = false;
    };
    void Opened(Slot& target);
    Slot& SlotAt(int slot);
    const Slot& SlotAt(int slot) const;
    static bool WriteWholeLine(Slot& target, std::string_view text);
    static int ErrorOf(const Slot& target);

    std::array<Slot, OutputSlotCount> slots_;
};

} // namespace dw
