#pragma once

// Inside the platform layer: a directory entry from what the host's stat gave.

#include "platform/files.h"

#include <string_view>

struct stat;

namespace dw {

FileIdentity IdentityOf(const struct stat& st);
FileInfo InfoOf(std::string_view name, const struct stat& st);

} // namespace dw
