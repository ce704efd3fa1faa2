#include "scan/walk.h"

#include "platform/asciicase.h"
#include "run/output.h"
#include "run/runcontext.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"

namespace dw {

namespace {

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

} // namespace

std::int64_t Walk(RunContext& run, const std::string& path, const WalkVisit& visit,
                  const WalkAccept& accept) {
    std::string full = ExpandPath(path);
    if (DirectoryExists(full)) {
        if (EndsWith(full, PathDelim)) {
            full += "*.*";
        } else if (!EndsWith(full, '*')) {
            full += PathDelim;
            full += "*.*";
        }
    }
    run.ClearStop();
    const auto split = full.rfind(PathDelim) + 1; // ExpandPath always gives an absolute path
    return WalkDir(run, full.substr(0, split), std::string_view(full).substr(split), visit, accept);
}

std::int64_t WalkDir(RunContext& run, const std::string& directory, std::string_view mask,
                     const WalkVisit& visit, const WalkAccept& accept) {
    if (run.StopRequested()) {
        return 0;
    }
    std::int64_t sum = 0;
    for (const FileInfo& entry : FindEntries(directory, mask, faAnyFile)) {
        const std::string fullName = directory + entry.Name;
        if (accept(fullName, entry) > 0) {
            if (run.StatusDue()) {
                StatusText(run, "File \"%s\"", fullName);
            }
            sum += visit(fullName, entry);
            GaugeAdvance(run, entry.Size / 1024);
        }
        if (run.StopRequested()) {
            break;
        }
    }
    for (const FileInfo& entry : FindEntries(directory, "*.*", faDirectory)) {
        if ((entry.Attr & faDirectory) != 0 && !entry.Name.starts_with('.')) {
            const std::string subdirectory = directory + entry.Name + PathDelim;
            if (run.StatusDue()) {
                StatusText(run, "Directory \"%s\"", subdirectory);
            }
            sum += WalkDir(run, subdirectory, mask, visit, accept);
        }
        if (run.StopRequested()) {
            break;
        }
    }
    return sum;
}

FileCount CountFiles(TKRVSeek& seek, const std::string& path) {
    seek.CountedFiles = 0;
    FileCount count;
    count.Kilobytes = Walk(
        seek, path,
        [&seek](const std::string&, const FileInfo& entry) { return CountVisit(seek, entry); },
        ExecFilterOf(seek));
    count.Files = seek.CountedFiles;
    return count;
}

std::int64_t CountVisit(TKRVSeek& seek, const FileInfo& entry) {
    ++seek.CountedFiles;
    return entry.Size / 1024;
}

WalkAccept ExecFilterOf(const TKRVSeek& seek) {
    return [&seek](const std::string& fullName, const FileInfo& entry) {
        return ExecFilter(fullName, entry, seek.AllFiles);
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
