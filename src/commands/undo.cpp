#include "commands/undo.h"

#include "log/logfile.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

#include <cstring>
#include <set>
#include <vector>

namespace dw {

namespace {

// Puts back attributes and time stamp, through the open file, and closes it, however UndoFile
// leaves.
class UndoFileGuard {
public:
    UndoFileGuard(const FileInfo& restore, File& file, TKRVSeek& seek)
        : restore_(restore), file_(file), seek_(seek) {}
    UndoFileGuard(const UndoFileGuard&) = delete;
    UndoFileGuard& operator=(const UndoFileGuard&) = delete;
    ~UndoFileGuard() {
        if (changed) {
            ++seek_.Tally.FilesModified;
        }
        file_.SetMode(restore_);
        file_.SetTime(restore_.Time);
        file_.Close();
    }
    bool changed = false;

private:
    const FileInfo& restore_;
    File& file_;
    TKRVSeek& seek_;
};

// The message line of a record and its report to the display.
bool TellRestore(const RunContext& run, const std::string& path, const TFindRec& rec, bool restored,
                 std::string_view format, std::string_view reason) {
    MessageLine(run, format, path, rec.Position);
    ReportRestore(run, {path, rec.Position, restored, std::string(reason)});
    return restored;
}

// The mode and time the file is to get back: as the walk found it, or, after a Fix that was killed
// while it worked on the file, as the log's companion recorded them before that Fix.
FileInfo RestoredEntry(const FileInfo& entry, const TKRVSeek& seek, const std::string& key) {
    FileInfo restore = entry;
    if (const auto found = seek.Logged.InterruptedFiles.find(key); found != seek.Logged.InterruptedFiles.end()) {
        restore.HostMode = found->second.HostMode;
        restore.Time = found->second.Time;
    }
    return restore;
}

// Restores one record; returns whether it wrote its former bytes back in full.
bool RestoreRecord(const RunContext& run, File& file, const std::string& path,
                   const TFindRec& rec) {
    const std::size_t length = rec.ReplBytes.size();
    std::vector<char> now(length);
    const bool readAll =
        file.Seek(rec.Position) && file.Read(now.data(), static_cast<std::int64_t>(length)) ==
                                       static_cast<std::int64_t>(length);
    const auto size = static_cast<std::int64_t>(rec.FoundBytes.size());
    if (!readAll || SameBytes(now.data(), rec.ReplBytes.data(), length) != 0) {
        // A second Undo of the same log finds the former bytes back: nothing is left to do.
        std::vector<char> former(rec.FoundBytes.size());
        if (file.Seek(rec.Position) && file.Read(former.data(), size) == size &&
            SameBytes(former.data(), rec.FoundBytes.data(), former.size()) == 0) {
            TellRestore(run, path, rec, true, "File \"%s\" is already restored at position %d",
                        "already restored");
            return false; // nothing written: neither the record nor its file counts as undone
        }
        return TellRestore(run, path, rec, false, "File \"%s\" has been modified at position %d",
                           "bytes differ from the log");
    }
    if (!file.Seek(rec.Position) || file.Write(rec.FoundBytes.data(), size) != size) {
        return TellRestore(run, path, rec, false,
                           "File \"%s\" can not be changed back at position %d", "write error");
    }
    return TellRestore(run, path, rec, true, "File \"%s\" is changed back at position %d", "");
}

} // namespace

int SameBytes(const void* first, const void* second, std::size_t length) {
    return length == 0 ? 0 : std::memcmp(first, second, length);
}

bool OpenForUndo(const RunContext& run, const std::string& fullName, const FileInfo& entry,
                 File& file) {
    const bool readOnly = (entry.Attr & faReadOnly) != 0;
    for (;;) {
        std::string message;
        if (readOnly && !ClearReadOnly(fullName, entry)) {
            message = FormatShort("Undo file \"%s\", but it is Readonly and It's attribute can not "
                                  "be modified,Go on Searching?",
                                  {fullName});
        }
        if (message.empty()) {
            // Never through a link put in the file's place, or in a directory's, after the walk
            // found it; and only the file the walk found.
            file = OpenInTree(entry, fullName, File::Mode::ReadWrite);
            if (file.IsOpen() && entry.Identity.Inode != 0 && file.Identity() != entry.Identity) {
                file.Close();
                // The caller counts the file as skipped.
                MessageLine(run, "File \"%s\" was replaced during Undo, not changed", fullName);
                return false;
            }
            if (file.IsOpen()) {
                return true;
            }
            message = FormatShort("Undo file \"%s\",But it can not be Modified,Go On searching",
                                  {fullName});
        }
        const ModalResult answer = run.CurrentQuestions().MessageBox(
            BoxKind::Error, {ModalResult::Cancel, ModalResult::Retry, ModalResult::Ignore},
            message);
        if (answer == ModalResult::Retry) {
            continue;
        }
        // The file stays as it was found, read-only included.
        if (readOnly) {
            RestoreAttributes(fullName, entry);
        }
        if (answer == ModalResult::Ignore) {
            return false;
        }
        RaiseUserError("File %s Can not be Modified,Undo is canceled", fullName);
    }
}

std::int64_t UndoFile(const std::string& fullName, const FileInfo& entry, TKRVSeek& seek) {
    ++seek.Tally.FilesSearched;
    if (entry.Size < 8) {
        return 0;
    }
    seek.CurrentQuestions().ProcessMessages();
    const std::string key = FindRecKey(fullName);
    auto& records = seek.Logged.FindRecList;
    bool named = seek.Logged.InterruptedFiles.contains(key);
    for (const auto& record : records) {
        if (record.first == key) {
            named = true;
            break;
        }
    }
    if (!named) {
        return 0;
    }
    File file;
    if (!OpenForUndo(seek, fullName, entry, file)) {
        ++seek.Tally.UnreadableEntries;
        for (const auto& record : records) {
            if (record.first == key) {
                ReportRestore(seek, {record.first, record.second->Position, false, "file skipped"});
            }
        }
        return 0;
    }
    const FileInfo restore = RestoredEntry(entry, seek, key);
    UndoFileGuard guard(restore, file, seek);
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i].first != key) {
            continue;
        }
        if (RestoreRecord(seek, file, records[i].first, *records[i].second)) {
            guard.changed = true;
            ++seek.Tally.InstancesModified;
        }
    }
    return 0;
}

std::int64_t UndoAll(const std::string& path, TKRVSeek& seek) {
    seek.Tally.ZeroCounters();
    MessageLine(seek, "There is %d Modified Record(s)", seek.Logged.FindRecList.size());
    if (seek.Logged.FindRecList.empty() && seek.Logged.InterruptedFiles.empty()) {
        MessageLine(seek, "No one file need to be undo fix");
        return 0;
    }
    std::set<std::string> visited;
    const auto writeTotals = [&seek, &visited, &path] {
        MessageLine(seek, "%d File(s) searched %d instance(s) undo in %d File(s)",
                    seek.Tally.FilesSearched.load(), seek.Tally.InstancesModified, seek.Tally.FilesModified);
        // A tree given by another spelling (through a link) must not look like a clean Undo.
        std::int64_t leftAlone = 0;
        for (const auto& record : seek.Logged.FindRecList) {
            leftAlone += visited.contains(record.first) ? 0 : 1;
        }
        if (leftAlone > 0) {
            MessageLine(seek, "%d record(s) left alone: their files are not within \"%s\"",
                        leftAlone, path);
        }
    };
    std::int64_t total = 0;
    try {
        total = Walk(
            seek, path,
            [&seek, &visited](const std::string& fullName, const FileInfo& entry) {
                visited.insert(FindRecKey(fullName));
                return UndoFile(fullName, entry, seek);
            },
            AcceptAll);
    } catch (...) {
        writeTotals();
        throw;
    }
    writeTotals();
    return total;
}

} // namespace dw
