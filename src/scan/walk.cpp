#include "scan/walk.h"

#include "platform/asciicase.h"
#include "platform/dirhandle.h"
#include "platform/pseudofs.h"
#include "run/output.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"

namespace dw {

namespace {

// The counting walk says nothing: the search walk after it reports what it cannot read.
enum class Failures { Report, Quiet };

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

// What every level of one walk shares.
struct WalkContext {
    TKRVSeek& seek;
    std::string_view mask;
    const WalkVisit& visit;
    const WalkAccept& accept;
    Failures failures;
    PseudoFileSystems pseudo;
};

// levels: how many levels of subdirectories to enter; negative: all. Each directory is read
// once, for its files and its subdirectories together.
std::int64_t WalkHandle(WalkContext& walk, const DirHandle& dir, int levels) {
    TKRVSeek& seek = walk.seek;
    if (seek.StopRequested()) {
        return 0;
    }
    const auto reportDirectory = [&](const std::string& path, const std::string& reason) {
        if (walk.failures == Failures::Report) {
            ReportSkipped(seek, "Directory \"%s\" can not be read: %s", path, reason);
        }
    };
    std::int64_t sum = 0;
    int error = 0;
    const DirHandle::Listing listing = dir.ListOnce(walk.mask, error);
    if (error != 0) {
        reportDirectory(dir.Path(), SystemReason(error));
    }
    for (const FileInfo& entry : listing.Files) {
        if (seek.Outputs.Own.IsExcluded(entry.Identity)) {
            continue;
        }
        const std::string fullName = dir.Path() + entry.Name;
        if (walk.accept(fullName, entry) > 0) {
            if (seek.StatusDue()) {
                StatusText(seek, "File \"%s\"", fullName);
            }
            sum += walk.visit(fullName, entry);
            GaugeAdvance(seek, entry.Size / 1024);
        }
        if (seek.StopRequested()) {
            break;
        }
    }
    if (levels == 0 || seek.StopRequested()) {
        return sum;
    }
    for (const DirHandle::Subdirectory& entry : listing.Subdirectories) {
        if (!entry.Name.starts_with('.')) {
            const std::string subdirectory = dir.Path() + entry.Name + PathDelim;
            if (seek.StatusDue()) {
                StatusText(seek, "Directory \"%s\"", subdirectory);
            }
            const auto sub = dir.OpenSub(entry.Name, error);
            if (!sub) {
                reportDirectory(subdirectory, SystemReason(error));
            } else if (entry.Identity && sub->Identity() != entry.Identity) {
                reportDirectory(subdirectory, "it was replaced during the run");
            } else if (!walk.pseudo.Holds(*sub, dir.Device())) {
                sum += WalkHandle(walk, *sub, levels < 0 ? levels : levels - 1);
                dir.ReturnFrom(*sub);
            }
        }
        if (seek.StopRequested()) {
            break;
        }
    }
    return sum;
}

std::int64_t WalkFrom(TKRVSeek& seek, const DirHandle& dir, std::string_view mask,
                      const WalkVisit& visit, const WalkAccept& accept, Failures failures,
                      int levels) {
    WalkContext walk{seek, mask, visit, accept, failures, PseudoFileSystems()};
    // A target on a pseudo file system is not walked either.
    if (PseudoFileSystems::NamesRunTimeFolder(dir.Path()) || walk.pseudo.Holds(dir)) {
        return 0;
    }
    return WalkHandle(walk, dir, levels);
}

std::int64_t WalkTree(TKRVSeek& seek, const std::string& path, const WalkVisit& visit,
                      const WalkAccept& accept, Failures failures) {
    std::string full = ExpandPath(path);
    const bool fileAlone = seek.Scope.NamedFileAlone && FileExists(full);
    if (!fileAlone && DirectoryExists(full)) {
        if (EndsWith(full, PathDelim)) {
            full += "*.*";
        } else if (!EndsWith(full, '*')) {
            full += PathDelim;
            full += "*.*";
        }
    }
    seek.ClearStop();
    const auto split = full.rfind(PathDelim) + 1; // ExpandPath always gives an absolute path
    const std::string directory = full.substr(0, split);
    int error = 0;
    const auto dir = DirHandle::Open(directory, error);
    if (!dir) {
        RaiseUserError("Path \"%s\" can not be searched: %s", directory, SystemReason(error));
    }
    const std::string_view mask = std::string_view(full).substr(split);
    if (fileAlone) {
        // The name as a mask would also take its namesakes in other letter cases, and a name
        // holding * or ? would match more: only the file itself is accepted.
        const WalkAccept itself = [&](const std::string& fullName, const FileInfo& entry) {
            return fullName == full ? accept(fullName, entry) : 0;
        };
        return WalkFrom(seek, *dir, mask, visit, itself, failures, 0);
    }
    return WalkFrom(seek, *dir, mask, visit, accept, failures, seek.Scope.MaxDepth);
}

} // namespace

std::int64_t Walk(TKRVSeek& seek, const std::string& path, const WalkVisit& visit,
                  const WalkAccept& accept) {
    return WalkTree(seek, path, visit, accept, Failures::Report);
}

std::int64_t WalkDir(TKRVSeek& seek, const std::string& directory, std::string_view mask,
                     const WalkVisit& visit, const WalkAccept& accept, int levels) {
    int error = 0;
    const auto dir = DirHandle::Open(directory, error);
    if (!dir) {
        ReportSkipped(seek, "Directory \"%s\" can not be read: %s", directory, SystemReason(error));
        return 0;
    }
    return WalkFrom(seek, *dir, mask, visit, accept, Failures::Report, levels);
}

FileCount CountFiles(TKRVSeek& seek, const std::string& path) {
    seek.Tally.CountedFiles = 0;
    FileCount count;
    count.Kilobytes = WalkTree(
        seek, path,
        [&seek](const std::string&, const FileInfo& entry) { return CountVisit(seek, entry); },
        ExecFilterOf(seek), Failures::Quiet);
    count.Files = seek.Tally.CountedFiles;
    return count;
}

std::int64_t CountVisit(TKRVSeek& seek, const FileInfo& entry) {
    ++seek.Tally.CountedFiles;
    return entry.Size / 1024;
}

WalkAccept ExecFilterOf(const TKRVSeek& seek) {
    return [&seek](const std::string& fullName, const FileInfo& entry) {
        return ExecFilter(fullName, entry, seek.Options.AllFiles);
    };
}

std::int64_t ExecFilter(const std::string& fullName, const FileInfo& entry, bool allFiles) {
    const std::string_view extension = ExtensionOf(fullName);
    if (extension.starts_with(BackupMarker) || extension.starts_with(TemporaryMarker)) {
        return 0;
    }
    if (!allFiles) {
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
