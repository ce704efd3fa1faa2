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
    if (!ClearReadOnly(path, state.Entry)) {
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
            dest = dir->CreateNew(unfinished, UnfinishedCopyName(destName));
            if (!dest.IsOpen() && dest.LastError() == EEXIST && dir->Remove(unfinished)) {
                continue; // left by a run that was killed while it copied
            }
            if (dest.IsOpen()) {
                break;
            }
            error = dest.LastError();
        }
        if (!RetryCopy(seek, sourceName, destName)) {
            return false;
        }
    }
    if (const auto identity = dest.Identity()) {
        seek.Outputs.Own.Exclude(*identity);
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
    dest.Close();
    if (complete && dir->MoveToFreeName(unfinished, leaf, error)) {
        return true;
    }
    dir->Remove(unfinished);
    return false;
}

} // namespace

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
                         InstanceReport* details) {
    const auto refused = [details](InstanceOutcome outcome, std::string_view reason) {
        if (details != nullptr) {
            details->Outcome = outcome;
            details->Reason = reason;
        }
        return false;
    };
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
        Options.ModifyAll = false;
        Options.AskEach = false;
        Options.DeclinedAll = true;
        return refused(InstanceOutcome::AnsweredNo, "answered No All");
    case ModalResult::No:
        return refused(InstanceOutcome::AnsweredNo, "answered No");
    default:
        return refused(InstanceOutcome::AnsweredNo, "box closed");
    }
}

std::string TKRVSeek::MakeBackupName(const std::string& fileName, std::string_view marker,
                                     const DirHandle* dir) const {
    const std::string base = BaseOf(fileName) + std::string(marker);
    for (const char suffix : SuffixCharacters) {
        std::string candidate = base + suffix;
        const bool taken =
            dir != nullptr ? dir->Exists(std::string(BaseName(candidate))) : EntryExists(candidate);
        if (!taken) {
            return candidate;
        }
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
    state.Handle.Close();
    // Before the mode or a byte changes: what Undo puts back should this run be killed.
    if (!state.Journaled) {
        seek.Outputs.Attributes.FileState(state.FileName, state.Entry);
        state.Journaled = true;
    }
    bool inUse = (state.Entry.Attr & faReadOnly) != 0 && !ClearReadOnlyOf(state, state.FileName);
    if (!inUse) {
        state.Handle = OpenInTree(state.Entry, state.FileName, File::Mode::ReadWrite);
        inUse = !state.Handle.IsOpen();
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
