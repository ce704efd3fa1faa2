/*
 * Puts files back to the bytes they held before their replacements, from the records in
 * FindRecList, which must be filled before UndoAll starts. UndoAll hands the files that the walk
 * finds to UndoFile, which looks for records under the file's key, opens the file through
 * OpenForUndo and lets RestoreRecord write them back one at a time. Counters and records are
 * shared through the one TKRVSeek.
 */
#include "log/undo.h"

#include "log/logfile.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

#include <cstring>
#include <vector>

namespace dw {

namespace {

// Puts back attributes and time stamp and closes the file, however UndoFile leaves.
class UndoFileGuard {
public:
    // Holds references only, so the name, entry, file and seek must outlive the guard; in UndoFile
    // they are parameters or declared before it.
    UndoFileGuard(const std::string& fullName, const FileInfo& entry, File& file, TKRVSeek& seek)
        : fullName_(fullName), entry_(entry), file_(file), seek_(seek) {}
    UndoFileGuard(const UndoFileGuard&) = delete;
    UndoFileGuard& operator=(const UndoFileGuard&) = delete;
    ~UndoFileGuard() {
        // A file counts once, however many of its records were restored.
        if (changed) {
            ++seek_.FilesModified;
        }
        RestoreAttributes(fullName_, entry_);
        // The time is set after the last write, since a write would give the file a new one, and
        // before Close, since it goes through the open file.
        file_.SetTime(entry_.Time);
        file_.Close();
    }
    bool changed = false;

private:
    const std::string& fullName_;
    const FileInfo& entry_;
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

// Restores one record; returns whether its former bytes are back in full.
bool RestoreRecord(const RunContext& run, File& file, const std::string& path,
                   const TFindRec& rec) {
    // The file must still hold what the replacement wrote. With three bytes in ReplBytes at
    // position 100, bytes 100 to 102 are compared, and one difference leaves that place unwritten.
    const std::size_t length = rec.ReplBytes.size();
    std::vector<char> now(length);
    const bool readAll =
        file.Seek(rec.Position) && file.Read(now.data(), static_cast<std::int64_t>(length)) ==
                                       static_cast<std::int64_t>(length);
    // readAll is tested first, so a short read never reaches the comparison.
    if (!readAll || SameBytes(now.data(), rec.ReplBytes.data(), length) != 0) {
        return TellRestore(run, path, rec, false, "File \"%s\" has been modified at position %d",
                           "bytes differ from the log");
    }
    const auto size = static_cast<std::int64_t>(rec.FoundBytes.size());
    // The read moved the file position past the record, so the write needs a Seek of its own. A
    // short write counts as a failure.
    if (!file.Seek(rec.Position) || file.Write(rec.FoundBytes.data(), size) != size) {
        return TellRestore(run, path, rec, false,
                           "File \"%s\" can not be changed back at position %d", "write error");
    }
    return TellRestore(run, path, rec, true, "File \"%s\" is changed back at position %d", "");
}

} // namespace

int SameBytes(const void* first, const void* second, std::size_t length) {
    // memcmp must not be given a null pointer even for length 0, and data() of an empty vector may
    // be null.
    return length == 0 ? 0 : std::memcmp(first, second, length);
}

// Returns true with the file open and false when the answer is Ignore; an answer other than Retry
// or Ignore raises a user error.
bool OpenForUndo(const RunContext& run, const std::string& fullName, const FileInfo& entry,
                 File& file) {
    const bool readOnly = (entry.Attr & faReadOnly) != 0;
    for (;;) {
        std::string message;
        // Each Retry comes through here again, so the attribute is cleared anew before the next
        // open.
        if (readOnly && !ClearReadOnly(fullName, entry)) {
            message = FormatShort("Undo file \"%s\", but it is Readonly and It's attribute can not "
                                  "be modified,Go on Searching?",
                                  {fullName});
        }
        if (message.empty()) {
            // Never through a link put in the file's place after the walk found it.
            file = File::Open(fullName, File::Mode::ReadWrite, File::Links::Refuse);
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
    // Counted before the checks, so the total of files searched takes in those too small or
    // without a record.
    ++seek.FilesSearched;
    if (entry.Size < 8) {
        return 0;
    }
    seek.CurrentQuestions().ProcessMessages();
    const std::string key = FindRecKey(fullName);
    auto& records = seek.FindRecList;
    // A file without records is left before it is opened or its attributes are touched.
    bool named = false;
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
        ++seek.UnreadableEntries;
        // One skipped file may stand for several records, and each is reported as not restored.
        for (const auto& record : records) {
            if (record.first == key) {
                ReportRestore(seek, {record.first, record.second->Position, false, "file skipped"});
            }
        }
        return 0;
    }
    // Made only once the file is open; OpenForUndo puts the attributes back itself when it gives
    // up.
    UndoFileGuard guard(fullName, entry, file, seek);
    const std::size_t count = records.size();
    // A record that fails does not stop the next. With three records of which one differs from the
    // file, InstancesModified grows by 2 and FilesModified by 1.
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i].first != key) {
            continue;
        }
        if (RestoreRecord(seek, file, records[i].first, *records[i].second)) {
            guard.changed = true;
            ++seek.InstancesModified;
        }
    }
    return 0;
}

std::int64_t UndoAll(const std::string& path, TKRVSeek& seek) {
    seek.ZeroCounters();
    MessageLine(seek, "There is %d Modified Record(s)", seek.FindRecList.size());
    if (seek.FindRecList.empty()) {
        MessageLine(seek, "No one file need to be undo fix");
        return 0;
    }
    // Shared by the normal end and the catch block, so a canceled undo still tells how far it got
    // before the exception goes on.
    const auto writeTotals = [&seek] {
        MessageLine(seek, "%d File(s) searched %d instance(s) undo in %d File(s)",
                    seek.FilesSearched, seek.InstancesModified, seek.FilesModified);
    };
    std::int64_t total = 0;
    try {
        total = Walk(
            seek, path,
            [&seek](const std::string& fullName, const FileInfo& entry) {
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
