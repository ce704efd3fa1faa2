#pragma once

// The directory walk and the file filters.

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dw {

using WalkVisit = std::function<std::int64_t(const std::string& fullName, const FileInfo& entry)>;
using WalkAccept = std::function<std::int64_t(const std::string& fullName, const FileInfo& entry)>;

inline constexpr std::string_view ExecExtensions =
    ".EXE.COM.LIB.SYS.VBX.OCX.OBJ.OVL.BIN.386.DLL.ESL.VXD.DRV.DCU.PLB.";

std::int64_t Walk(const std::string& path, const WalkVisit& visit, const WalkAccept& accept);
std::int64_t WalkDir(const std::string& directory, std::string_view mask, const WalkVisit& visit,
                     const WalkAccept& accept);

struct FileCount {
    std::int32_t Files = 0;
    std::int64_t Kilobytes = 0;
};
FileCount CountFiles(const std::string& path);
std::int64_t CountVisit(const std::string& fullName, const FileInfo& entry);
std::int64_t ExecFilter(const std::string& fullName, const FileInfo& entry);
std::int64_t AcceptAll(const std::string& fullName, const FileInfo& entry);

// The extension of a path: from the last "." after the last separator, dot included; empty if none.
std::string_view ExtensionOf(std::string_view path);

} // namespace dw
