#include "scan/walk.h"

#include "platform/asciicase.h"
#include "platform/dirhandle.h"
#include "platform/pseudofs.h"
#include "run/output.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dw {

namespace {

// The counting walk says nothing: the search walk after it reports what it cannot read.
enum class Failures { Report, Quiet };

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

// A few threads that read folders ahead of the walk, made at the first subdirectory.
class FolderReaders {
public:
    FolderReaders() = default;
    FolderReaders(const FolderReaders&) = delete;
    FolderReaders& operator=(const FolderReaders&) = delete;
    ~FolderReaders() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    template <class Task> auto Run(Task task) {
        using Result = decltype(task());
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        auto future = packaged->get_future();
        {
            const std::lock_guard lock(mutex_);
            if (threads_.empty()) {
                for (std::size_t i = 0; i < Threads; ++i) {
                    threads_.emplace_back([this] { Work(); });
                }
            }
            tasks_.push_back([packaged] { (*packaged)(); });
        }
        wake_.notify_one();
        return future;
    }

private:
    static constexpr std::size_t Threads = 4;

    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// What every level of one walk shares.
struct WalkContext {
    TKRVSeek& seek;
    std::string_view mask;
    const WalkVisit& visit;
    const WalkAccept& accept;
    Failures failures;
    PseudoFileSystems pseudo;
    FolderReaders readers;
};

// A subdirectory opened and read ahead of the walk, on a thread of its own: reading folders is
// the walk's cost (a look at each file), and the next folders' reading overlaps this one's files.
struct ReadAhead {
    std::shared_ptr<const DirHandle> sub;
    int openError = 0;
    bool replaced = false;
    bool pseudo = false;
    DirHandle::Listing listing;
    int listError = 0;
};

// Subdirectories read ahead at once, per folder.
constexpr std::size_t ReadAheadFolders = 8;

ReadAhead ReadSub(const WalkContext& walk, const DirHandle& dir,
                  const DirHandle::Subdirectory& entry) {
    ReadAhead ahead;
    ahead.sub = dir.OpenSub(entry.Name, ahead.openError);
    if (!ahead.sub) {
        return ahead;
    }
    ahead.replaced = entry.Identity && ahead.sub->Identity() != entry.Identity;
    // Never a listing of a pseudo file system, not even one read ahead.
    ahead.pseudo = !ahead.replaced && walk.pseudo.Holds(*ahead.sub, dir.Device());
    if (!ahead.replaced && !ahead.pseudo) {
        ahead.listing = ahead.sub->ListOnce(walk.mask, ahead.listError);
    }
    return ahead;
}

// levels: how many levels of subdirectories to enter; negative: all. Each directory is read
// once, for its files and its subdirectories together; listing is dir's.
std::int64_t WalkHandle(WalkContext& walk, const DirHandle& dir, int levels,
                        const DirHandle::Listing& listing, int error) {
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
    if (error != 0) {
        reportDirectory(dir.Path(), SystemReason(error));
    }
    std::vector<const DirHandle::Subdirectory*> subs;
    if (levels != 0) {
        for (const DirHandle::Subdirectory& entry : listing.Subdirectories) {
            if (!entry.Name.starts_with('.')) {
                subs.push_back(&entry);
            }
        }
    }
    // The first subdirectories are read while this folder's files are visited.
    std::vector<std::future<ReadAhead>> ahead(subs.size());
    // However the level ends (a stop, an error of a visit), nothing read ahead outlives it.
    struct WaitForAll {
        std::vector<std::future<ReadAhead>>& ahead;
        ~WaitForAll() {
            for (auto& future : ahead) {
                if (future.valid()) {
                    future.wait();
                }
            }
        }
    } waitForAll{ahead};
    const auto start = [&](std::size_t i) {
        if (i < subs.size()) {
            const DirHandle::Subdirectory& entry = *subs[i];
            ahead[i] =
                walk.readers.Run([&walk, &dir, &entry] { return ReadSub(walk, dir, entry); });
        }
    };
    for (std::size_t i = 0; i < ReadAheadFolders; ++i) {
        start(i);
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
    for (std::size_t i = 0; i < subs.size(); ++i) {
        const std::string subdirectory = dir.Path() + subs[i]->Name + PathDelim;
        if (seek.StatusDue()) {
            StatusText(seek, "Directory \"%s\"", subdirectory);
        }
        ReadAhead read = ahead[i].get();
        start(i + ReadAheadFolders);
        if (!read.sub) {
            reportDirectory(subdirectory, SystemReason(read.openError));
        } else if (read.replaced) {
            reportDirectory(subdirectory, "it was replaced during the run");
        } else if (!read.pseudo) {
            sum += WalkHandle(walk, *read.sub, levels < 0 ? levels : levels - 1, read.listing,
                              read.listError);
            dir.ReturnFrom(*read.sub);
        }
        if (seek.StopRequested()) {
            break;
        }
    }
    return sum;
}

std::int64_t WalkHandle(WalkContext& walk, const DirHandle& dir, int levels) {
    int error = 0;
    const DirHandle::Listing listing = dir.ListOnce(walk.mask, error);
    return WalkHandle(walk, dir, levels, listing, error);
}

std::int64_t WalkFrom(TKRVSeek& seek, const DirHandle& dir, std::string_view mask,
                      const WalkVisit& visit, const WalkAccept& accept, Failures failures,
                      int levels) {
    WalkContext walk{seek, mask, visit, accept, failures, PseudoFileSystems(), {}};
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
        // Nor is the directory listed for it: a long list of names in one folder would cost
        // the square of its length.
        const auto entry = dir->Describe(std::string(mask));
        if (!entry || (entry->Attr & faDirectory) != 0 ||
            seek.Outputs.Own.IsExcluded(entry->Identity) || accept(full, *entry) <= 0) {
            return 0;
        }
        const std::int64_t sum = visit(full, *entry);
        GaugeAdvance(seek, entry->Size / 1024);
        return sum;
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

FileCount CountFiles(TKRVSeek& seek, const std::string& path, const WalkAccept& accept) {
    seek.Tally.CountedFiles = 0;
    FileCount count;
    count.Kilobytes = WalkTree(
        seek, path,
        [&seek](const std::string&, const FileInfo& entry) { return CountVisit(seek, entry); },
        accept ? accept : ExecFilterOf(seek), Failures::Quiet);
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
