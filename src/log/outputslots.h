#pragma once

// Three program-wide output files written line by line: slot 0 the log, slot 1 COPYFILE.BAT.

#include "platform/format.h"

#include <string>
#include <string_view>

namespace dw {

inline constexpr int LogSlot = 0;
inline constexpr int CopyBatchSlot = 1;
inline constexpr int OutputSlotCount = 3;

// Lines: appends, creates a missing file. Journal (the log): also locked for the run, cut back to
// its last complete record, with its companion of modes and times (log/journal.h).
enum class OutputKind { Lines, Journal };

void OpenOutput(int slot, const std::string& path, OutputKind kind = OutputKind::Lines);
void CloseOutput(int slot);
// One whole record, already ending in its line ends, in one write; on a journal it is on the
// disk when this returns. "Log File %s Write Error" when it cannot be written.
void WriteOutputRecord(int slot, std::string_view record);
void WriteOutputLine(int slot, std::string_view text); // "File %s Write Error" on a short write
void WriteOutputText(int slot, std::string_view formattedText); // "Log File %s Write Error"
bool OutputWritten(int slot);

template <class... Args>
void WriteOutputFmt(int slot, std::string_view format, const Args&... args) {
    WriteOutputText(slot, Format(format, {FmtArg(args)...}));
}

} // namespace dw
