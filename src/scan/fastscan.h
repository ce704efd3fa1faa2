#pragma once

// The fast path of the search of one file. It gives exactly what the plain window loop
// (FileSearch in searchfile.cpp, the reference) gives, for a search that changes nothing.
//
// Why it can: whether a window yields an instance depends only on its bytes, and a window yields
// none unless some anchor stands whole in it, because each match record is tried only for an
// anchor found in the window. Where the windows lie depends only on the file's length and on the
// instances taken: pieces of 1024 bytes are read at the window's end while fewer than the refill
// threshold remain, a window without an instance advances to keep its last span - 1 bytes, and
// one with an instance advances past it.
//
// So the fast path reads the file in large blocks, finds every anchor in a block in one vector
// pass (AnchorScan), and walks the same windows by arithmetic alone, over the block in place.
// Only a window in which an anchor stands whole is searched, by the same FindNextInstance as the
// plain loop, told where each anchor first stands instead of looking for it again.
//
// Worked example, span 20, threshold 256: the first window is [0, 1024); without an anchor in it
// it advances by 1005 and keeps [1005, 1024); a piece makes it [1005, 2048), and so on by 1024.
// An anchor at 1010..1012 lies in both of the first two windows; the first window finds the
// instance, if there is one, and the second window starts past it.
//
// A read that fails midway is left to the plain loop, which decides what such a file shows.

// A large file is cut into pieces that several workers search at once (PieceScan). A piece's
// search starts from the window a run without an instance just before the piece would have:
// [piece start - span + 1, ...). Where the true run enters the piece with another window (an
// instance was taken near the boundary), the two runs meet again as soon as they stand on the
// same window: from then on they take the same instances. The piece records its first windows,
// and whoever joins the pieces in file order continues the true run from its window until it
// meets one of them (usually at once, or after a window or two).

#include "platform/files.h"
#include "scan/anchorscan.h"
#include "scan/foundinstance.h"
#include "scan/prepared.h"
#include "scan/windowrules.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dw {

class RunContext;
class TKRVSeek;

// A window at the top of the search loop, before it is refilled: everything that decides the
// rest of the search of a file.
struct WindowState {
    std::int64_t Start = 0; // file offset of window byte 0
    int Valid = 0;          // bytes held
    bool operator==(const WindowState&) const = default;
};

// A window a piece's search stood on, and how many instances it had found before it.
struct VisitedWindow {
    WindowState State;
    std::size_t InstancesBefore = 0;
};

// A part of a file's search: from a window to the first window that starts at or after StopAt.
struct SearchRange {
    WindowState First;
    std::int64_t StopAt = -1;  // -1: to the end of the file
    std::int64_t FileEnd = -1; // the size the file was cut at; -1: as it is when opened
    bool RecordWindows = false;
    // Ends the search at the first of these windows it stands on (they rise): a join.
    const std::vector<VisitedWindow>* JoinAt = nullptr;
};

// What the fast path found in one file or range.
struct FileScan {
    std::vector<FoundInstance> Instances; // in the order the plain loop finds them
    std::string FileFormat;               // of a file with instances, as the report names it
    bool HasCode16 = false;               // of a file with instances: it holds 16-bit code
    bool Unreadable = false;              // could not be opened
    int Error = 0;                        // why, when it could not
    bool Stopped = false;                 // the run's stop request ended the file early
    bool NeedsReference = false;          // a read failed: the plain loop must search the file
    bool Cut = false;                     // the sink wanted no more instances
    // Of a range: the first windows it stood on (at most MaxVisitedWindows), the window it ended
    // at, and which of JoinAt it met (-1: none).
    std::vector<VisitedWindow> Visited;
    WindowState End;
    std::ptrdiff_t Joined = -1;
    std::size_t Delivered = 0; // instances handed to the sink before those in Instances
    PreparedFile Prepared;     // by the worker that found the instances
};

inline constexpr std::size_t MaxVisitedWindows = 512;

// Takes instances as they are found, batch by batch: the batch is partial.Instances (with the
// file's format and the windows visited so far), which the sink moves out. False: no more are
// wanted and the search ends.
using InstanceSink = std::function<bool(FileScan& partial)>;

// The window a search without instances stands on just before it reads the piece at offset.
WindowState WindowBefore(std::int64_t offset, int span);

class FastScan {
public:
    // Shares seek's patterns: they are only read, so every scanner (one per worker thread) works
    // on the same set.
    explicit FastScan(const TKRVSeek& seek);

    // run: only its stop request is read, so a worker thread may call this; abandoned, when
    // given, ends the file as a stop does. range: a part of the file, else all of it. sink: takes
    // the instances in batches of batchSize instead of holding them all.
    FileScan Scan(const std::string& path, const FileInfo& entry, const RunContext& run,
                  const std::atomic<bool>* abandoned = nullptr, const SearchRange* range = nullptr,
                  const InstanceSink* sink = nullptr, std::size_t batchSize = 1024);

    int Span() const { return span_; }

private:
    class Pass;

    std::shared_ptr<const PatternSet> patterns_;
    int span_ = 0;
    int refillThreshold_ = 0;
    AnchorScan anchors_;
    std::vector<int> anchorOfScheme_; // -1: the scheme record can lead to no instance
    std::vector<std::uint8_t> buffer_;
};

} // namespace dw
