#include "scan/walk.h"

#include "app/output.h"
#include "platform/asciicase.h"
#include "platform/dirhandle.h"
#include "platform/ownfiles.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"

namespace dw {

namespace {

// The counting walk goes over the same tree just before the search: one line per failure is
// enough, and the search writes it.
enum class Failures { Quiet, Report };

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

std::int64_t WalkHandle(const DirHandle& dir, std::string_view mask, const WalkVisit& visit,
                        const WalkAccept& accept, Failures failures) {
    if (StopRequested) {
        return 0;
    }
    const auto reportDirectory = [&](const std::string& path, const std::string& reason) {
        if (failures == Failures::Report) {
            ReportSkipped("Directory \"%s\" can not be read: %s", path, reason);
        }
    };
    std::int64_t sum = 0;
    int error = 0;
    const std::vector<FileInfo> files = dir.List(mask, faAnyFile, error);
    if (error != 0) {
        reportDirectory(dir.Path(), SystemReason(error));
    }
    for (const FileInfo& entry : files) {
        if (IsExcludedFromWalk(entry.Identity)) {
            continue;
        }
        const std::string fullName = dir.Path() + entry.Name;
        if (accept(fullName, entry) > 0) {
            StatusText("File \"%s\"", fullName);
            sum += visit(fullName, entry);
            GaugeAdvance(entry.Size / 1024);
        }
        if (StopRequested) {
            break;
        }
    }
    for (const FileInfo& entry : dir.List("*.*", faDirectory, error)) {
        if ((entry.Attr & faDirectory) != 0 && !entry.Name.starts_with('.')) {
            const std::string subdirectory = dir.Path() + entry.Name + PathDelim;
            StatusText("Directory \"%s\"", subdirectory);
            const auto sub = dir.OpenSub(entry.Name, error);
            if (!sub) {
                reportDirectory(subdirectory, SystemReason(error));
            } else if (sub->Identity() != entry.Identity) {
                reportDirectory(subdirectory, "it was replaced during the run");
            } else {
                sum += WalkHandle(*sub, mask, visit, accept, failures);
            }
        }
        if (StopRequested) {
            break;
        }
    }
    return sum;
}

std::int64_t WalkTree(const std::string& path, const WalkVisit& visit, const WalkAccept& accept,
                      Failures failures) {
    std::string full = ExpandPath(path);
    if (DirectoryExists(full)) {
        if (EndsWith(full, PathDelim)) {
            full += "*.*";
        } else if (!EndsWith(full, '*')) {
            full += PathDelim;
            full += "*.*";
        }
    }
    StopRequested = false;
    const auto split = full.rfind(PathDelim) + 1; // ExpandPath always gives an absolute path
    const std::string directory = full.substr(0, split);
    int error = 0;
    const auto dir = DirHandle::Open(directory, error);
    if (!dir) {
        RaiseUserError("Path \"%s\" can not be searched: %s", directory, SystemReason(error));
    }
    return WalkHandle(*dir, std::string_view(full).substr(split), visit, accept, failures);
}

} // namespace

std::int64_t Walk(const std::string& path, const WalkVisit& visit, const WalkAccept& accept) {
    return WalkTree(path, visit, accept, Failures::Report);
}

std::int64_t WalkDir(const std::string& directory, std::string_view mask, const WalkVisit& visit,
                     const WalkAccept& accept) {
    int error = 0;
    const auto dir = DirHandle::Open(directory, error);
    if (!dir) {
        ReportSkipped("Directory \"%s\" can not be read: %s", directory, SystemReason(error));
        return 0;
    }
    return WalkHandle(*dir, mask, visit, accept, Failures::Report);
}

FileCount CountFiles(const std::string& path) {
    CountedFiles = 0;
    FileCount count;
    count.Kilobytes = WalkTree(path, CountVisit, ExecFilter, Failures::Quiet);
    count.Files = CountedFiles;
    return count;
}

std::int64_t CountVisit(const std::string&, const FileInfo& entry) {
    ++CountedFiles;
    return entry.Size / 1024;
}

std::int64_t ExecFilter(const std::string& fullName, const FileInfo& entry) {
    const std::string_view extension = ExtensionOf(fullName);
    if (extension.starts_with(BackupMarker) || extension.starts_with(TemporaryMarker)) {
        return 0;
    }
    if (!AllFiles) {
        const std::string key = UpperAscii(extension) + '.';
        if (ExecExtensions.find(key) == std::string_view::npos) {
            return 0;
        }
    }
    return entry.Size < 8 ? 0 : 1;
}

std::int64_t AcceptAll(const std::string&, const FileInfo&) {
    return 1;
}

std::string_view ExtensionOf(std::string_view path) {
    const auto slash = path.rfind(PathDelim);
    const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart) {
        return {};
    }
    return path.substr(dot);
}

} // namespace dw
