#pragma once

// Undo: puts back, file by file, the bytes that Fix wrote, as the log recorded them.

#include "platform/files.h"

#include <cstdint>
#include <string>

namespace dw {

class RunContext;
class TKRVSeek;

// Walks path with the undo step and writes the Undo lines; the walk's total (not used).
std::int64_t UndoAll(const std::string& path, TKRVSeek& seek);

// The walk's step for one file; always 0.
std::int64_t UndoFile(const std::string& fullName, const FileInfo& entry, TKRVSeek& seek);

// Opens fullName for reading and writing into file, asking Cancel / Retry / Ignore when that is
// not possible. False: the user skipped the file. Cancel raises the user error.
bool OpenForUndo(const RunContext& run, const std::string& fullName, const FileInfo& entry,
                 File& file);

// 0 when the first length bytes of both are equal.
int SameBytes(const void* first, const void* second, std::size_t length);

} // namespace dw
