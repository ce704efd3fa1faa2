#pragma once

// Search, Wide Search and the search part of Fix over a listed tree, on several threads, with
// the output of a sequential run.
//
// Worker threads search files ahead with the fast path, each with its own copy of the patterns,
// and touch nothing of the run but its stop request. A large file is cut into pieces that
// several workers search at once (fastscan.h says how the pieces are joined again). The calling
// thread is the one writer: it takes the results in the walk's order and numbers, logs, counts
// and shows them, so every line, record and counter is that of a sequential run. A Fix asks,
// rewrites and logs on the writer's side too: a file in which the search ahead found an instance
// is searched once more there, whole, by SearchFile, exactly as a sequential run does; a file
// without one needs no second look. What costs most in that second look, the judging of the
// candidates by the code around them and a Fix's sweep for jump targets, the worker that found
// the instances does ahead (prepared.h); the writer uses it where the file still holds the bytes
// it was made from.
//
// Results are handed on in batches as they are found, never dropped: a worker ahead of the
// writer waits while the results not yet taken hold too many instances, and the worker on the
// writer's own file never waits, so memory stays bounded by the jobs and the batches whatever a
// file holds.
//
// A stop ends every worker at its next piece; the writer reports what came before it in the
// walk's order and nothing after it, so what was reported is a prefix of the sequential output.

#include "platform/files.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dw {

class TKRVSeek;

inline constexpr int AllCores = 0;
// A file of at least two pieces is cut into pieces of this size when several jobs search.
inline constexpr std::int64_t DefaultPieceSize = 4 * 1024 * 1024;

// requested, or the cores available for AllCores (and below 1).
int JobCount(int requested);

// A search over the files a walk hands in, one by one: the workers start on the first file the
// walk finds, while the walk goes on; the writer's part begins once the walk is over and the
// count line is out. The patterns and the run's Fix flags must be set before it is made.
class ListedSearch {
public:
    // pieceSize: rounded down to whole reads; 0: no file is cut.
    ListedSearch(TKRVSeek& seek, int jobs, std::int64_t pieceSize = DefaultPieceSize);
    ~ListedSearch(); // ends the workers
    ListedSearch(const ListedSearch&) = delete;
    ListedSearch& operator=(const ListedSearch&) = delete;

    void Add(const std::string& fullName, const FileInfo& entry);

    // What SearchAll does, over the files added instead of a walk: zeroes the counters, searches,
    // and ends with the summary lines however it ends. The instances found.
    int Run();

private:
    class Writer;
    TKRVSeek& seek_;
    std::unique_ptr<Writer> writer_;
};

} // namespace dw
