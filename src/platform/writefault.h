#pragma once

// Test hooks: writes to one path come up short, as on a full disk, reads of one path fail part
// way, as on a bad sector, or a path cannot be opened for writing, as a running program. Only tests
// call them; with nothing set, reads and writes are untouched.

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

} // namespace dw::testhooks
