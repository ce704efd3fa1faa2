#pragma once

// The second rewrite of a proven fix (run/evidence.h: a printf format changed with the year it
// shows): checked against the file as it is now, logged as its own record before it is written,
// and written only together with its instance.

#include "run/evidence.h"

#include <string>

namespace dw {

class ExeImage;
class File;
class TKRVSeek;
class TMMatch;

// Empty where the partner may be written: the file still holds its found bytes and the rewrite
// keeps to the rules of every Fix; else why not, the words after " not changed: ".
std::string PartnerRefusal(File& file, std::int64_t fileSize, const ExeImage& image,
                           const PartnerRewrite& partner);

// Its record in the log, and its line: numbered as its instance.
void LogPartner(const std::string& path, const PartnerRewrite& partner, const TMMatch& match,
                TKRVSeek& seek, int number);

// Writes bytes at offset; false when the file took fewer.
bool WriteAt(File& file, std::int64_t offset, const std::string& bytes);

// After the partner's write failed: the instance's bytes put back at offset, and the partner's.
// True where both are back, so that their records may go; else the records stay, and Undo puts
// back what is left.
bool PutBothBack(File& file, std::int64_t offset, const std::string& before,
                 const PartnerRewrite& partner);

} // namespace dw
