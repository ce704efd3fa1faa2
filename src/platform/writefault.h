#pragma once

// Test hook: makes writes to one path come up short, as on a full disk. Only tests call it; with
// no limit set, writes are untouched.

#include <cstdint>
#include <string>

namespace dw::testhooks {

// Files opened on path (compared after ExpandPath) may write `bytes` more bytes in total; a write
// beyond that writes what still fits, and the following ones fail with ENOSPC.
void LimitWrites(const std::string& path, std::int64_t bytes);
void ClearWriteLimits();

} // namespace dw::testhooks
