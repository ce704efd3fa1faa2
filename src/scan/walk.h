#pragma once

// The directory walk and the file filters.

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dw {

class TKRVSeek;

using WalkVisit = std::function<std::int64_t(const std::string& fullName, const FileInfo& entry)>;
using WalkAccept = std::function<std::int64_t(const std::string& fullName, const FileInfo& entry)>;

inline constexpr std::string_view ExecExtensions =
    ".EXE.COM.LIB.SYS.VBX.OCX.OBJ.OVL.BIN.386.DLL.ESL.VXD.DRV.DCU.PLB.";

// The walk shows its place on seek's status line and gauge and ends at seek's stop request; it
// keeps to seek's Scope. It goes through directory descriptors, never through a link, leaves
// seek's own output files out, and reports (and counts in seek.Tally.UnreadableEntries) what it
// cannot read. A target that does not exist raises the user error.
std::int64_t Walk(TKRVSeek& seek, const std::string& path, const WalkVisit& visit,
                  const WalkAccept& accept);
// levels: how many levels of subdirectories to enter below directory; negative: all.
std::int64_t WalkDir(TKRVSeek& seek, const std::string& directory, std::string_view mask,
                     const WalkVisit& visit, const WalkAccept& accept, int levels = -1);

struct FileCount {
    std::int32_t Files = 0;
    std::int64_t Kilobytes = 0;
};
// Counts what seek's filter accepts into seek.Tally.CountedFiles; accept, when given, in its
// place (a filter that tells what it leaves out).
FileCount CountFiles(TKRVSeek& seek, const std::string& path, const WalkAccept& accept = {});
std::int64_t CountVisit(TKRVSeek& seek, const FileInfo& entry);
// allFiles: any extension will do.
std::int64_t ExecFilter(const std::string& fullName, const FileInfo& entry, bool allFiles);
// ExecFilter with seek's AllFiles option.
WalkAccept ExecFilterOf(const TKRVSeek& seek);
std::int64_t AcceptAll(const std::string& fullName, const FileInfo& entry);

// The extension of a path: from the last "." after the last separator, dot included; empty if none.
std::string_view ExtensionOf(std::string_view path);

} // namespace dw
