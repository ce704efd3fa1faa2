#pragma once

// Three program-wide output files written line by line: slot 0 the log, slot 1 COPYFILE.BAT.

#include "platform/format.h"

#include <string>
#include <string_view>

namespace dw {

inline constexpr int LogSlot = 0;
inline constexpr int CopyBatchSlot = 1;
inline constexpr int OutputSlotCount = 3;

void OpenOutput(int slot, const std::string& path); // appends; creates a missing file
void CloseOutput(int slot);
void WriteOutputLine(int slot, std::string_view text);         // "File %s Write Error" on a short write
void WriteOutputText(int slot, std::string_view formattedText); // "Log File %s Write Error"
bool OutputWritten(int slot);

template <class... Args>
void WriteOutputFmt(int slot, std::string_view format, const Args&... args) {
    WriteOutputText(slot, Format(format, {FmtArg(args)...}));
}

} // namespace dw
