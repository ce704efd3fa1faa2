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

#include "platform/files.h"
#include "scan/anchorscan.h"
#include "scan/foundinstance.h"
#include "scan/windowrules.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dw {

class RunContext;
class TKRVSeek;

// What the fast path found in one file.
struct FileScan {
    std::vector<FoundInstance> Instances; // in the order the plain loop finds them
    std::string FileFormat;               // of a file with instances, as the report names it
    bool Unreadable = false;              // could not be opened
    int Error = 0;                        // why, when it could not
    bool Stopped = false;                 // the run's stop request ended the file early
    bool NeedsReference = false;          // a read failed: the plain loop must search the file
};

class FastScan {
public:
    // Shares seek's patterns: they are only read, so every scanner (one per worker thread) works
    // on the same set.
    explicit FastScan(const TKRVSeek& seek);

    // run: only its stop request is read, so a worker thread may call this; abandoned, when
    // given, ends the file as a stop does.
    FileScan Scan(const std::string& path, const FileInfo& entry, const RunContext& run,
                  const std::atomic<bool>* abandoned = nullptr);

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
