#pragma once

// Faults put into the engine's file calls: writes to one path come up short, as on a full disk,
// reads of one path fail part way, as on a bad sector, opens of one path fail, a path cannot be
// opened for writing, as a running program, or the process dies after a number of written bytes,
// as with kill -9. The first call puts a faulty file system in the engine's place for the rest of
// the test program; with nothing set it does what the host does.

#include <cstdint>
#include <string>

namespace dw::testhooks {

// Files opened on path (compared after ExpandPath) may write `bytes` more bytes in total; a write
// beyond that writes what still fits, and the following ones fail with ENOSPC.
void LimitWrites(const std::string& path, std::int64_t bytes);
void ClearWriteLimits();

// Files opened on path read `bytes` more bytes in total; the read that would go beyond gives what
// still fits, and the following ones fail with EIO.
void FailReadsAfter(const std::string& path, std::int64_t bytes);
void ClearReadFaults();

// Opening path (compared after ExpandPath) for reading and writing fails with ETXTBSY. A program
// that really runs is an ELF file here, which a Fix never changes; this stands in for a busy
// DOS program.
void MarkBusy(const std::string& path);
void ClearBusy();

// Opens of path (the file or directory itself, not a creation) fail with error.
void FailOpens(const std::string& path, int error);
void ClearOpenFaults();

// The process raises SIGKILL once all its file writes together have written `bytes` more bytes
// (the write that crosses the mark writes only up to it). Negative: never.
void KillAfterWrittenBytes(std::int64_t bytes);
std::int64_t BytesLeftBeforeKill(); // what a run left of that allowance

} // namespace dw::testhooks
