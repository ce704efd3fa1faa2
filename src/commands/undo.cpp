#include "commands/undo.h"

#include "log/logfile.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/fixing.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace dw {

namespace {

// Ends the work on a file with a line that names it and the system's reason: the run is
// incomplete.
void ReportFailure(TKRVSeek& seek, std::string_view what, const std::string& path, int error) {
    MessageLine(seek, "File \"%s\" %s: %s", path, what, SystemReason(error != 0 ? error : EIO));
    ++seek.Tally.UnreadableEntries;
}

// Puts back attributes and time stamp, through the open file, and closes it, however UndoFile
// leaves. Finish tells what failed; the destructor, on the way out of an error, only tries.
class UndoFileGuard {
public:
    UndoFileGuard(const FileInfo& restore, File& file, TKRVSeek& seek)
        : restore_(restore), file_(file), seek_(seek) {}
    UndoFileGuard(const UndoFileGuard&) = delete;
    UndoFileGuard& operator=(const UndoFileGuard&) = delete;
    ~UndoFileGuard() {
        if (!finished_) {
            file_.SetMode(restore_);
            file_.SetTime(restore_.Time);
            file_.Close();
        }
    }
    // True when the mode and time are back and the file closed without an error.
    bool Finish(const std::string& path) {
        finished_ = true;
        const std::int32_t before = seek_.Tally.UnreadableEntries;
        if (changed) {
            ++seek_.Tally.FilesModified;
        }
        if (written && !file_.Sync()) {
            ReportFailure(seek_, "can not be written to the disk", path, file_.LastError());
        }
        if (!file_.SetMode(restore_)) {
            ReportFailure(seek_, "can not get its mode back", path, file_.LastError());
        }
        if (!file_.SetTime(restore_.Time)) {
            ReportFailure(seek_, "can not get its time stamp back", path, file_.LastError());
        }
        if (!file_.Close()) {
            ReportFailure(seek_, "can not be closed", path, file_.LastError());
        }
        return seek_.Tally.UnreadableEntries == before;
    }
    bool changed = false;
    bool written = false;

private:
    const FileInfo& restore_;
    File& file_;
    TKRVSeek& seek_;
    bool finished_ = false;
};

// The message line of a record and its report to the display.
bool TellRestore(const RunContext& run, const std::string& path, const TFindRec& rec, bool restored,
                 std::string_view format, std::string_view reason) {
    MessageLine(run, format, path, rec.FindPosition);
    ReportRestore(run, {path, rec.FindPosition, restored, std::string(reason)});
    return restored;
}

// The mode and time the file is to get back: as the walk found it, or, after a Fix that was killed
// while it worked on the file, as the log's companion recorded them before that Fix (the claims
// kept are those the log bears out, attrjournal.h).
FileInfo RestoredEntry(TKRVSeek& seek, const FileInfo& entry, const std::string& path,
                       const std::string& key) {
    FileInfo restore = entry;
    const auto found = seek.Logged.InterruptedFiles.find(key);
    if (found == seek.Logged.InterruptedFiles.end()) {
        return restore;
    }
    const InterruptedFile& claim = found->second;
    if (claim.Identity.Inode != 0 && claim.Identity != entry.Identity) {
        MessageLine(seek, "File \"%s\" is not the file its Fix began on, its mode and time stay",
                    path);
        return restore;
    }
    constexpr std::uint32_t SpecialBits = 07000; // set-user-ID, set-group-ID, sticky
    constexpr std::uint32_t OwnerWrite = 0200;
    if (claim.WritePermissionOnly) {
        restore.HostMode &= ~(OwnerWrite & ~claim.HostMode);
        restore.Attr |= (restore.HostMode & OwnerWrite) == 0 ? faReadOnly : 0;
        return restore;
    }
    std::uint32_t mode = claim.HostMode & 07777;
    if (claim.Identity.Inode == 0) {
        mode = (mode & ~SpecialBits) | (mode & entry.HostMode & SpecialBits);
    }
    restore.HostMode = mode;
    restore.Attr = static_cast<std::uint8_t>((restore.Attr & ~faReadOnly) |
                                             ((mode & OwnerWrite) == 0 ? faReadOnly : 0));
    restore.Time = claim.Time;
    return restore;
}

enum class Restored { Yes, No, Failed };

// Restores one record. Failed: a read or write failed, the file's work ends.
Restored RestoreRecord(TKRVSeek& seek, File& file, const std::string& path, const TFindRec& rec) {
    const std::size_t length = rec.ReplBytes.size();
    std::vector<char> now(length);
    const auto wanted = static_cast<std::int64_t>(length);
    const std::int64_t got = file.Seek(rec.Position) ? file.Read(now.data(), wanted) : -1;
    if (got < 0) {
        TellRestore(seek, path, rec, false, "File \"%s\" can not be changed back at position %d",
                    "read error");
        ReportFailure(seek, "can not be read", path, file.LastError());
        return Restored::Failed;
    }
    const auto size = static_cast<std::int64_t>(rec.FoundBytes.size());
    if (got != wanted || SameBytes(now.data(), rec.ReplBytes.data(), length) != 0) {
        // A second Undo of the same log finds the former bytes back: nothing is left to do.
        std::vector<char> former(rec.FoundBytes.size());
        if (file.Seek(rec.Position) && file.Read(former.data(), size) == size &&
            SameBytes(former.data(), rec.FoundBytes.data(), former.size()) == 0) {
            TellRestore(seek, path, rec, true, "File \"%s\" is already restored at position %d",
                        "already restored");
            return Restored::No; // nothing written: neither the record nor its file counts
        }
        TellRestore(seek, path, rec, false, "File \"%s\" has been modified at position %d",
                    "bytes differ from the log");
        return Restored::No;
    }
    if (!file.Seek(rec.Position) || file.Write(rec.FoundBytes.data(), size) != size) {
        TellRestore(seek, path, rec, false, "File \"%s\" can not be changed back at position %d",
                    "write error");
        ReportFailure(seek, "can not be written", path, file.LastError());
        return Restored::Failed;
    }
    TellRestore(seek, path, rec, true, "File \"%s\" is changed back at position %d", "");
    return Restored::Yes;
}

// Every record of the file failed to be restored, for the display.
void ReportSkippedRecords(const RunContext& run, const std::string& key,
                          const std::vector<const TFindRec*>* records, std::string_view reason) {
    if (records != nullptr) {
        for (const TFindRec* rec : *records) {
            ReportRestore(run, {key, rec->FindPosition, false, std::string(reason)});
        }
    }
}

// The file locked against another run that would change it meanwhile (a Fix or Undo of another
// log); its entry as it is once the lock is held. False, said, when another run holds it.
bool LockForUndo(TKRVSeek& seek, const std::string& fullName, FileInfo& entry, File& lock) {
    lock = OpenInTree(entry, fullName, File::Mode::Read);
    if (!lock.IsOpen()) {
        return true; // the open for writing asks what to do
    }
    if (!lock.TryLock(File::Lock::Exclusive)) {
        MessageLine(seek, "File \"%s\" is being changed by another run, not changed", fullName);
        ++seek.Tally.UnreadableEntries;
        return false;
    }
    if (auto now = lock.Describe(entry.Name); now && now->Identity == entry.Identity) {
        now->Dir = entry.Dir;
        entry = std::move(*now);
    }
    return true;
}

std::int64_t UndoIndexedFile(const std::string& fullName, const FileInfo& found, TKRVSeek& seek,
                             const FindRecIndex& index) {
    ++seek.Tally.FilesSearched;
    if (found.Size < 8) {
        return 0;
    }
    seek.CurrentQuestions().ProcessMessages();
    const std::string key = FindRecKey(fullName);
    const auto listed = index.find(key);
    const std::vector<const TFindRec*>* records = listed == index.end() ? nullptr : &listed->second;
    if (records == nullptr && !seek.Logged.InterruptedFiles.contains(key)) {
        return 0;
    }
    FileInfo entry = found;
    File lock;
    if (!LockForUndo(seek, fullName, entry, lock)) {
        ReportSkippedRecords(seek, key, records, "used by another run");
        return 0;
    }
    // What the file is to get back goes into the companion before its mode or a byte changes, for
    // the file's records (offset 0): should a call fail or the run be killed, the next Undo
    // still puts it back.
    const FileInfo restore = RestoredEntry(seek, entry, fullName, key);
    seek.Outputs.Attributes.FileState(fullName, restore, 0);
    File file;
    if (!OpenForUndo(seek, fullName, entry, file)) {
        ++seek.Tally.UnreadableEntries;
        ReportSkippedRecords(seek, key, records, "file skipped");
        seek.Outputs.Attributes.FileDone(fullName); // left as it was found
        return 0;
    }
    UndoFileGuard guard(restore, file, seek);
    if (records != nullptr) {
        for (const TFindRec* rec : *records) {
            const Restored done = RestoreRecord(seek, file, key, *rec);
            if (done == Restored::Failed) {
                break;
            }
            if (done == Restored::Yes) {
                guard.changed = true;
                guard.written = true;
                ++seek.Tally.InstancesModified;
            }
        }
    }
    if (guard.Finish(fullName)) {
        seek.Outputs.Attributes.FileDone(fullName);
    }
    return 0;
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
        errno = 0;
        if (readOnly && !ClearReadOnly(fullName, entry)) {
            MessageLine(run, "File \"%s\" can not be made writable: %s", fullName,
                        SystemReason(errno != 0 ? errno : EIO));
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
            MessageLine(run, "File \"%s\" can not be opened for writing: %s", fullName,
                        SystemReason(file.LastError()));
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
    return UndoIndexedFile(fullName, entry, seek, IndexFindRecs(seek.Logged.FindRecList));
}

std::int64_t UndoAll(const std::string& path, TKRVSeek& seek) {
    seek.Tally.ZeroCounters();
    MessageLine(seek, "There is %d Modified Record(s)", seek.Logged.FindRecList.size());
    if (seek.Logged.FindRecList.empty() && seek.Logged.InterruptedFiles.empty()) {
        MessageLine(seek, "No one file need to be undo fix");
        return 0;
    }
    const FindRecIndex index = IndexFindRecs(seek.Logged.FindRecList);
    std::unordered_set<std::string> visited;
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
            [&seek, &visited, &index](const std::string& fullName, const FileInfo& entry) {
                std::string key = FindRecKey(fullName);
                if (index.contains(key)) {
                    visited.insert(std::move(key));
                }
                return UndoIndexedFile(fullName, entry, seek, index);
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
