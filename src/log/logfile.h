#pragma once

// The log: writing one instance, rendering bytes as hex text, reading the records back.

#include <cstdint>
#include <string>
#include <string_view>

namespace dw {

class OutputSlots;
class RunContext;
class TMMatch;
struct LoggedChanges;
class TextReader;
struct TFindRec;

// Hex text of min(count, available) bytes: "8B 46 " ..., CR LF before every 17th, 33rd ... byte.
std::string HexDump(const std::uint8_t* bytes, std::int64_t count, std::int64_t available);
std::string HexToBytes(const std::string& text);

// One message-area line of run, numbered number, and one record in the log slot of outputs for
// an instance; replacement empty when the instance was not rewritten. The note ends the line of
// an instance that was not rewritten.
void LogInstance(const std::string& path, std::int64_t position, const std::string& found,
                 const std::string& replacement, const TMMatch& match, const RunContext& run,
                 OutputSlots& outputs, std::int32_t number, std::string_view note = {});

// How a path is kept in FindRecList and compared there: upper case where the file system ignores
// letter case (Windows), the exact path elsewhere, so no record is applied to another file.
std::string FindRecKey(const std::string& path);

// Reads the log's changed records into logged.FindRecList, showing progress through run; returns
// their number.
int LoadFindRecs(const RunContext& run, LoggedChanges& logged, const std::string& logPath);

// Reads one record, showing its first line on run's status line; returns its file path, empty
// at the end of the log. complete: whether the record ended with its empty line (the last one of
// a cut-off log does not).
std::string ReadFindRec(const RunContext& run, TextReader& reader, TFindRec& rec,
                        const std::string& logPath, bool* complete = nullptr);

} // namespace dw
