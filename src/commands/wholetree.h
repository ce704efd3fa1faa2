#pragma once

// Targets that stand for far more than a user means to search at one click: the root of a file
// system (the whole system, other users' files included) or the user's whole home folder. The
// window asks once before a command walks one of them.

#include <string>

namespace dw {

enum class WholeTree { None, FileSystemRoot, HomeFolder };

// What folder is, compared lexically with homeDir (trailing separators ignored); a folder is a
// file system's root when it is "/" or lies on another device than its parent.
WholeTree WholeTreeKind(const std::string& folder, const std::string& homeDir);

} // namespace dw
