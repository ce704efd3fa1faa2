#include "scan/fixing.h"

#include "log/attrjournal.h"
#include "log/outputslots.h"
#include "platform/dirhandle.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/krvseek.h"
#include "scan/skipreport.h"
#include "scan/walk.h"

#include <cerrno>

namespace dw {

namespace {

constexpr std::int64_t CopyBlockSize = 2048;
constexpr std::string_view SuffixCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string BaseOf(const std::string& fileName) {
    return fileName.substr(0, fileName.size() - ExtensionOf(fileName).size());
}

// The copy failure box. True: try again; false: go on without the copy. Cancel raises.
bool RetryCopy(const RunContext& run, const std::string& sourceName, const std::string& destName) {
    const ModalResult answer = run.CurrentQuestions().MessageBox(
        BoxKind::Warning, {ModalResult::Cancel, ModalResult::Retry, ModalResult::Ignore},
        FormatShort("Can not copy file %s to %s,Go on searching", {sourceName, destName}));
    if (answer == ModalResult::Retry) {
        return true;
    }
    if (answer == ModalResult::Ignore) {
        return false;
    }
    RaiseUserError("File %s can not be backuped ,Search is canceled", sourceName);
}

// Copies the open file to the first free copy name with marker. When all names are taken the
// failure box offers to try again (after the user made room) or to go on.
bool CopyToFreeName(TKRVSeek& seek, SearchState& state, std::string_view marker,
                    std::string& copyName) {
    for (;;) {
        copyName = seek.MakeBackupName(state.FileName, marker, state.Entry.Dir.get());
        if (!copyName.empty()) {
            return CopyFileTo(seek, state.Handle, state.FileName, state.Entry, copyName);
        }
        const std::string anyName = BaseOf(state.FileName) + std::string(marker) + "?";
        if (!RetryCopy(seek, state.FileName, anyName)) {
            return false;
        }
    }
}

bool ClearReadOnlyOf(SearchState& state, const std::string& path) {
    // The file itself through the descriptor that holds its lock; a copy by its name.
    bool cleared = false;
    errno = 0;
    if (path == state.LockedName && state.Lock.IsOpen()) {
        FileInfo writable = state.Entry;
        writable.HostMode |= 0200;
        cleared = state.Lock.SetMode(writable);
    } else {
        cleared = ClearReadOnly(path, state.Entry);
    }
    if (!cleared) {
        state.LastError = errno != 0 ? errno : EIO;
        return false;
    }
    state.ReadOnlyCleared.push_back(path);
    return true;
}

// The deferred route for a file in use: patch a temporary copy now, copy it over the file later.
bool ModifyIndirectly(TKRVSeek& seek, SearchState& state) {
    state.Handle = OpenInTree(state.Entry, state.FileName, File::Mode::Read);
    std::string temporaryName;
    if (!CopyToFreeName(seek, state, TemporaryMarker, temporaryName)) {
        return false;
    }
    MessageLine(seek, "copy file \"%s\" to \"%s\"", state.FileName, temporaryName);
    state.Handle.Close();
    seek.Outputs.WriteOutputFmt(CopyBatchSlot, "COPY %s %s", BatchQuoted(temporaryName),
                                BatchQuoted(state.FileName));
    if ((state.Entry.Attr & faReadOnly) != 0) {
        ClearReadOnlyOf(state, temporaryName);
    }
    // Should this open fail, the first write names the temporary copy in its error.
    state.Handle = OpenInTree(state.Entry, temporaryName, File::Mode::ReadWrite);
    state.FileName = temporaryName;
    return true;
}

// True when the name still holds the file whose search began; otherwise the file's work ends.
bool StillTheSearchedFile(TKRVSeek& seek, SearchState& state, const File* opened) {
    std::optional<FileIdentity> now;
    if (opened != nullptr) {
        now = opened->Identity();
    } else if (state.Entry.Dir) {
        const auto info = state.Entry.Dir->Describe(state.Entry.Name);
        now = info ? std::optional<FileIdentity>(info->Identity) : std::nullopt;
    } else {
        return true;
    }
    if (state.Entry.Identity.Inode == 0 || now == state.Entry.Identity) {
        return true;
    }
    ReportSkipped(seek, "File \"%s\" was replaced during its search, not changed", state.FileName);
    state.Ended = true;
    return false;
}

// The copy into the directory dir (empty: it could not be opened, with openError).
bool CopyThroughDirectory(TKRVSeek& seek, File& source, const std::string& sourceName,
                          const FileInfo& entry, const DirHandle* dir, const std::string& destName,
                          int& error) {
    const std::string leaf(BaseName(destName));
    const std::string unfinished = leaf + "~";
    File dest;
    for (;;) {
        if (dir != nullptr && dir->Exists(leaf)) {
            error = EEXIST; // never through a link, nor over a file, that appeared at the name
        } else if (dir != nullptr) {
            // Never a file of that name that this run did not make: it may be the user's own.
            dest = dir->CreateNew(unfinished, UnfinishedCopyName(destName));
            if (dest.IsOpen()) {
                break;
            }
            error = dest.LastError();
            if (error == EEXIST) {
                MessageLine(seek, "The name \"%s\" is taken, the file there is left alone",
                            UnfinishedCopyName(destName));
            }
        }
        // The box has no room for the reason: the line before it tells.
        MessageLine(seek, "Can not copy file %s to %s: %s", sourceName, destName,
                    SystemReason(error != 0 ? error : EIO));
        if (!RetryCopy(seek, sourceName, destName)) {
            return false;
        }
    }
    const std::optional<FileIdentity> made = dest.Identity();
    if (made) {
        seek.Outputs.Own.Exclude(*made);
    }
    bool complete = source.IsOpen() && source.Seek(0);
    error = complete ? 0 : source.LastError();
    char block[CopyBlockSize];
    while (complete) {
        const std::int64_t got = source.Read(block, CopyBlockSize);
        if (got <= 0) {
            complete = got == 0;
            error = complete ? 0 : source.LastError();
            break;
        }
        complete = dest.Write(block, got) == got;
        error = complete ? 0 : dest.LastError();
    }
    if (complete) {
        dest.SetOwner(entry); // where it cannot be given, the copy gets no set-ID bits
        complete = dest.SetTime(entry.Time) && dest.SetMode(entry);
        error = complete ? 0 : dest.LastError();
    }
    if (!dest.Close() && complete) {
        complete = false;
        error = dest.LastError();
    }
    if (complete && dir->MoveToFreeName(unfinished, leaf, error)) {
        return true;
    }
    // Only the copy this run made, should another file have taken the name meanwhile.
    if (const auto there = dir->Describe(unfinished); there && made && there->Identity == *made) {
        dir->Remove(unfinished);
    }
    return false;
}

// The errors of an open for writing that say the file is in use or may not be written now; any
// other is a failure of the call.
bool MeansInUse(int error) {
    return error == ETXTBSY || error == EACCES || error == EPERM || error == EROFS ||
           error == EBUSY;
}

// Takes the file's lock once per file; the entry then is the file as it is now, so a run that
// held it before gives its mode and time to this one, never its own cleared read-only. False,
// said once, when another run holds the lock.
bool LockForChange(TKRVSeek& seek, SearchState& state) {
    if (state.Lock.IsOpen()) {
        return true;
    }
    File lock = OpenInTree(state.Entry, state.FileName, File::Mode::Read);
    if (!lock.IsOpen()) {
        return true; // the open for writing tells what is wrong
    }
    if (!StillTheSearchedFile(seek, state, &lock)) {
        return false;
    }
    if (!lock.TryLock(File::Lock::Exclusive)) {
        MessageLine(seek, "File \"%s\" is being changed by another run, not changed",
                    state.FileName);
        state.LockRefused = true;
        return false;
    }
    if (auto now = lock.Describe(state.Entry.Name); now && now->Identity == state.Entry.Identity) {
        now->Dir = state.Entry.Dir;
        state.Entry = std::move(*now);
    }
    state.Lock = std::move(lock);
    state.LockedName = state.FileName;
    return true;
}

} // namespace

bool RestoreModeOf(SearchState& state, const std::string& path, int& error) {
    if (path == state.LockedName && state.Lock.IsOpen()) {
        if (state.Lock.SetMode(state.Entry)) {
            return true;
        }
        error = state.Lock.LastError();
        return false;
    }
    if (RestoreAttributes(path, state.Entry)) {
        return true;
    }
    error = errno != 0 ? errno : EIO;
    return false;
}

File OpenInTree(const FileInfo& entry, const std::string& path, File::Mode mode) {
    if (entry.Dir) {
        return entry.Dir->OpenEntry(std::string(BaseName(path)), path, mode);
    }
    return File::Open(path, mode, File::Links::Refuse);
}

std::string UnfinishedCopyName(const std::string& destName) {
    return destName + "~";
}

bool TKRVSeek::AskModify(const std::string& fileName, std::int64_t position,
                         InstanceReport* details, bool offeredOnly) {
    const auto refused = [details](InstanceOutcome outcome, std::string_view reason) {
        if (details != nullptr) {
            Decided(*details, outcome, reason);
        }
        return false;
    };
    const auto declineAll = [this, &refused] {
        Options.ModifyAll = false;
        Options.AskEach = false;
        Options.DeclinedAll = true;
        return refused(InstanceOutcome::AnsweredNo, "answered No All");
    };
    if (offeredOnly && !Options.DeclinedAll && (Options.AskEach || Options.ModifyAll)) {
        // Asked every time, also after "Yes all": a person chooses each such candidate.
        const ModalResult answer = CurrentQuestions().AskModifyBox(
            Format("Found in file %s at position %d,Do you want to modify now?",
                   {fileName, position}),
            details != nullptr ? *details : InstanceReport{});
        switch (answer) {
        case ModalResult::Yes:
            return true;
        case ModalResult::OK:
            return refused(InstanceOutcome::AnsweredNo, "Yes all takes no unproven candidate");
        case ModalResult::Ignore:
            return declineAll();
        case ModalResult::No:
            return refused(InstanceOutcome::AnsweredNo, "answered No");
        default:
            return refused(InstanceOutcome::AnsweredNo, "box closed");
        }
    }
    if (!Options.AskEach) {
        if (Options.ModifyAll) {
            return true;
        }
        return Options.DeclinedAll ? refused(InstanceOutcome::AnsweredNo, "answered No All")
                                   : refused(InstanceOutcome::Reported, "search only");
    }
    const ModalResult answer = CurrentQuestions().AskModifyBox(
        Format("Found in file %s at position %d,Do you want to modify now?", {fileName, position}),
        details != nullptr ? *details : InstanceReport{});
    switch (answer) {
    case ModalResult::Yes:
        return true;
    case ModalResult::OK: // Yes all
        Options.ModifyAll = true;
        Options.AskEach = false;
        return true;
    case ModalResult::Ignore: // No All
        return declineAll();
    case ModalResult::No:
        return refused(InstanceOutcome::AnsweredNo, "answered No");
    default:
        return refused(InstanceOutcome::AnsweredNo, "box closed");
    }
}

std::string TKRVSeek::MakeBackupName(const std::string& fileName, std::string_view marker,
                                     const DirHandle* dir) const {
    const std::string base = BaseOf(fileName) + std::string(marker);
    const auto exists = [dir](const std::string& path) {
        return dir != nullptr ? dir->Exists(std::string(BaseName(path))) : EntryExists(path);
    };
    for (const char suffix : SuffixCharacters) {
        std::string candidate = base + suffix;
        if (exists(candidate)) {
            continue;
        }
        // The copy is written under its unfinished name first: a file there (left by a killed
        // run, or the user's own) is never removed, the next name is taken instead.
        if (exists(UnfinishedCopyName(candidate))) {
            MessageLine(*this, "The name \"%s\" is taken, the file there is left alone",
                        UnfinishedCopyName(candidate));
            continue;
        }
        return candidate;
    }
    return {}; // all taken: the caller shows the copy failure
}

bool CopyFileTo(TKRVSeek& seek, File& source, const std::string& sourceName, const FileInfo& entry,
                const std::string& destName) {
    // Copies go beside the file, through its directory's descriptor; another directory is
    // opened by its path.
    int error = 0;
    const std::string destDirectory =
        destName.substr(0, destName.size() - BaseName(destName).size());
    std::shared_ptr<const DirHandle> dir = entry.Dir;
    if (!dir || dir->Path() != destDirectory) {
        dir = DirHandle::Open(destDirectory, error);
    }
    if (CopyThroughDirectory(seek, source, sourceName, entry, dir.get(), destName, error)) {
        return true;
    }
    ReportSkipped(seek, "Can not copy file %s to %s: %s", sourceName, destName,
                  SystemReason(error != 0 ? error : EIO));
    return false;
}

bool PrepareWrite(TKRVSeek& seek, SearchState& state) {
    if (state.Writable) {
        return true;
    }
    state.NotWritableReason.clear();
    if (state.Ended || !StillTheSearchedFile(seek, state, nullptr)) {
        state.NotWritableReason = "replaced during its search";
        return false;
    }
    if (state.LockRefused || !LockForChange(seek, state)) {
        state.NotWritableReason =
            state.Ended ? "replaced during its search" : "used by another run";
        return false;
    }
    state.Handle.Close();
    // Before the mode or a byte changes: what Undo puts back should this run be killed.
    if (!state.Journaled) {
        seek.Outputs.Attributes.FileState(state.FileName, state.Entry);
        state.Journaled = true;
    }
    bool inUse = (state.Entry.Attr & faReadOnly) != 0 && !ClearReadOnlyOf(state, state.FileName);
    if (inUse && !MeansInUse(state.LastError)) {
        ReportSkipped(seek, "File \"%s\" can not be made writable: %s", state.FileName,
                      SystemReason(state.LastError));
        state.NotWritableReason = "can not be made writable";
        state.Ended = true;
        return false;
    }
    if (!inUse) {
        state.Handle = OpenInTree(state.Entry, state.FileName, File::Mode::ReadWrite);
        inUse = !state.Handle.IsOpen();
        if (inUse && !MeansInUse(state.Handle.LastError())) {
            // Not a file in use but a call that failed (no descriptor left, an input/output
            // error): the file's work ends, and it gets its mode back at its end.
            ReportSkipped(seek, "File \"%s\" can not be opened for writing: %s", state.FileName,
                          SystemReason(state.Handle.LastError()));
            state.NotWritableReason = "can not be opened for writing";
            state.Ended = true;
            return false;
        }
        if (!inUse && !StillTheSearchedFile(seek, state, &state.Handle)) {
            state.Handle.Close();
            state.NotWritableReason = "replaced during its search";
            return false;
        }
    }
    if (inUse) {
        const ModalResult answer =
            seek.CurrentQuestions().AskInUseBox(Format("file \"%s\" ", {state.FileName}));
        if (answer == ModalResult::Yes) {
            if (!ModifyIndirectly(seek, state)) {
                state.NotWritableReason = "in use, no temporary copy made";
                return false;
            }
        } else if (answer == ModalResult::No) {
            state.Handle = OpenInTree(state.Entry, state.FileName, File::Mode::Read);
            state.NotWritableReason = "in use, skipped";
            return false;
        } else {
            RaiseUserError("File %s can not be modified,Search is canceled", state.FileName);
        }
    }
    if (!seek.Options.BackupFiles) {
        return true;
    }
    std::string backupName;
    if (!CopyToFreeName(seek, state, BackupMarker, backupName)) {
        state.NotWritableReason = "no backup made";
        return false;
    }
    MessageLine(seek, "Backup file \"%s\" to \"%s\"", state.FileName, backupName);
    return true;
}

std::string BatchQuoted(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

} // namespace dw
