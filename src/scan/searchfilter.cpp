/*
 * Wraps ExecFilter in a closure that reports some of its refusals; the verdict itself stays
 * ExecFilter's. The closure holds seek by reference, so seek must outlive it.
 */
#include "scan/searchfilter.h"

#include "scan/krvseek.h"
#include "scan/skipreport.h"

namespace dw {

namespace {

constexpr std::int64_t ShortestSearched = 8; // ExecFilter's floor

} // namespace

WalkAccept SearchFilterOf(TKRVSeek& seek, const std::string& path) {
    // A file named alone is the only file its walk can meet by that name.
    const std::string named = FileExists(ExpandPath(path)) ? ExpandPath(path) : std::string();
    return [&seek, named](const std::string& fullName, const FileInfo& entry) -> std::int64_t {
        const std::int64_t accepted = ExecFilter(fullName, entry, seek.Options.AllFiles);
        if (accepted > 0) {
            return accepted;
        }
        // Asking again with the size raised to the floor tells the refusals apart: a 5-byte A.EXE
        // now passes, so only its size kept it out; A.TXT fails again unless AllFiles is set.
        FileInfo longEnough = entry;
        longEnough.Size = ShortestSearched;
        if (ExecFilter(fullName, longEnough, seek.Options.AllFiles) > 0) {
            ReportNotSearched(seek, "File \"%s\" is not searched: it is shorter than %d bytes",
                              fullName, ShortestSearched);
        } else if (fullName == named) {
            ReportNotSearched(seek, "File \"%s\" is not searched: not a program file type",
                              fullName);
        }
        return 0;
    };
}

} // namespace dw
