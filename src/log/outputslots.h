#pragma once

// A run's three output files written line by line: slot 0 the log, slot 1 COPYFILE.BAT.

#include "platform/files.h"
#include "platform/format.h"

#include <array>
#include <string>
#include <string_view>

namespace dw {

inline constexpr int LogSlot = 0;
inline constexpr int CopyBatchSlot = 1;
inline constexpr int OutputSlotCount = 3;

class OutputSlots {
public:
    void OpenOutput(int slot, const std::string& path); // appends; creates a missing file
    // Until the slot is closed, its lines go nowhere, without an error: a run that keeps no log.
    void DiscardOutput(int slot);
    void CloseOutput(int slot);
    void WriteOutputLine(int slot, std::string_view text); // "File %s Write Error" on a short write
    void WriteOutputText(int slot, std::string_view formattedText); // "Log File %s Write Error"
    bool OutputWritten(int slot) const;

    template <class... Args>
    void WriteOutputFmt(int slot, std::string_view format, const Args&... args) {
        WriteOutputText(slot, Format(format, {FmtArg(args)...}));
    }

private:
    struct Slot {
        File file; // not open after a failed open: the first write then fails
        bool written = false;
        bool discarding = false;
    };
    Slot& SlotAt(int slot);
    const Slot& SlotAt(int slot) const;
    static bool WriteWholeLine(Slot& target, std::string_view text);

    std::array<Slot, OutputSlotCount> slots_;
};

} // namespace dw
