#include "scan/fixing.h"

#include "log/outputslots.h"
#include "run/output.h"
#include "run/questions.h"
#include "scan/krvseek.h"
#include "scan/walk.h"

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
bool CopyToFreeName(const TKRVSeek& seek, SearchState& state, std::string_view marker,
                    std::string& copyName) {
    for (;;) {
        copyName = seek.MakeBackupName(state.FileName, marker);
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
    state.Handle = OpenInTree(state.FileName, File::Mode::Read);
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
    state.Handle = OpenInTree(temporaryName, File::Mode::ReadWrite);
    state.FileName = temporaryName;
    return true;
}

} // namespace

File OpenInTree(const std::string& path, File::Mode mode) {
    return File::Open(path, mode, File::Links::Refuse);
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
    if (!AskEach) {
        if (ModifyAll) {
            return true;
        }
        return DeclinedAll ? refused(InstanceOutcome::AnsweredNo, "answered No All")
                           : refused(InstanceOutcome::Reported, "search only");
    }
    const ModalResult answer = CurrentQuestions().AskModifyBox(
        Format("Found in file %s at position %d,Do you want to modify now?", {fileName, position}),
        details != nullptr ? *details : InstanceReport{});
    switch (answer) {
    case ModalResult::Yes:
        return true;
    case ModalResult::OK: // Yes all
        ModifyAll = true;
        AskEach = false;
        return true;
    case ModalResult::Ignore: // No All
        ModifyAll = false;
        AskEach = false;
        DeclinedAll = true;
        return refused(InstanceOutcome::AnsweredNo, "answered No All");
    case ModalResult::No:
        return refused(InstanceOutcome::AnsweredNo, "answered No");
    default:
        return refused(InstanceOutcome::AnsweredNo, "box closed");
    }
}

std::string TKRVSeek::MakeBackupName(const std::string& fileName, std::string_view marker) const {
    const std::string base = BaseOf(fileName) + std::string(marker);
    for (const char suffix : SuffixCharacters) {
        std::string candidate = base + suffix;
        if (!EntryExists(candidate)) {
            return candidate;
        }
    }
    return {}; // all taken: the caller shows the copy failure
}

bool CopyFileTo(const RunContext& run, File& source, const std::string& sourceName,
                const FileInfo& entry, const std::string& destName) {
    File dest;
    for (;;) {
        // Never through a link that appeared at the free name: it would write into another file.
        dest = File::Create(destName, File::Links::Refuse);
        if (dest.IsOpen()) {
            break;
        }
        if (!RetryCopy(run, sourceName, destName)) {
            return false;
        }
    }
    bool complete = source.IsOpen() && source.Seek(0);
    char block[CopyBlockSize];
    while (complete) {
        const std::int64_t got = source.Read(block, CopyBlockSize);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        complete = dest.Write(block, got) == got;
    }
    if (!complete) {
        // A partial copy must not be taken for a real backup or a real temporary copy.
        dest.Close();
        DeleteFile(destName);
        return false;
    }
    dest.SetOwner(entry); // where it cannot be given, the copy gets no set-ID bits
    dest.SetTime(entry.Time);
    RestoreAttributes(destName, entry);
    dest.Close();
    return true;
}

bool PrepareWrite(TKRVSeek& seek, SearchState& state) {
    if (state.Writable) {
        return true;
    }
    state.NotWritableReason.clear();
    state.Handle.Close();
    bool inUse = (state.Entry.Attr & faReadOnly) != 0 && !ClearReadOnlyOf(state, state.FileName);
    if (!inUse) {
        state.Handle = OpenInTree(state.FileName, File::Mode::ReadWrite);
        inUse = !state.Handle.IsOpen();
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
            state.Handle = OpenInTree(state.FileName, File::Mode::Read);
            state.NotWritableReason = "in use, skipped";
            return false;
        } else {
            RaiseUserError("File %s can not be modified,Search is canceled", state.FileName);
        }
    }
    if (!seek.BackupFiles) {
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
