/*
 * Checks, logs, writes and, after a failure, restores a second byte range that changes together
 * with a matched instance. PartnerRefusal must pass first, because logging and restoring both rely
 * on Found and Written having equal length. Nothing is kept between calls, and file access seeks
 * first, so the position left behind does not matter.
 */
#include "scan/partnerwrite.h"

#include "exe/exeimage.h"
#include "fix/fixguard.h"
#include "log/logfile.h"
#include "platform/files.h"
#include "scan/krvseek.h"

#include <vector>

namespace dw {

namespace {

std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

std::string PartnerRefusal(File& file, std::int64_t fileSize, const ExeImage& image,
                           const PartnerRewrite& partner) {
    const auto length = static_cast<std::int64_t>(partner.Found.size());
    // The range may end exactly at the file's end: 4 bytes at offset 100 fit a size of 104, not
    // 103.
    if (partner.Offset < 0 || partner.Offset + length > fileSize ||
        partner.Written.size() != partner.Found.size()) {
        return "the format it needs is not in the file";
    }
    std::string now(partner.Found.size(), '\0');
    if (!file.Seek(partner.Offset) || file.Read(now.data(), length) != length ||
        now != partner.Found) {
        return "the format it needs changed since its search";
    }
    const std::vector<std::uint8_t> found = BytesOf(partner.Found);
    const std::vector<std::uint8_t> written = BytesOf(partner.Written);
    const FixRefusal refusal = CheckFix(image, partner.Offset, found, written);
    return std::string(RefusalReason(refusal));
}

void LogPartner(const std::string& path, const PartnerRewrite& partner, const TMMatch& match,
                TKRVSeek& seek, int number) {
    const auto* found = reinterpret_cast<const std::uint8_t*>(partner.Found.data());
    const auto* written = reinterpret_cast<const std::uint8_t*>(partner.Written.data());
    // One length serves both dumps, so a shorter Written would be read past its end.
    const auto length = static_cast<std::int64_t>(partner.Found.size());
    LogInstance(path, partner.Offset, HexDump(found, length, length),
                HexDump(written, length, length), match, seek, seek.Outputs, number);
}

// False can still leave some bytes changed, so callers must restore the range.
bool WriteAt(File& file, std::int64_t offset, const std::string& bytes) {
    const auto length = static_cast<std::int64_t>(bytes.size());
    return file.Seek(offset) && file.Write(bytes.data(), length) == length;
}

bool PutBothBack(File& file, std::int64_t offset, const std::string& before,
                 const PartnerRewrite& partner) {
    // Kept in a variable so that a failure here does not skip the partner's restore.
    const bool instance = WriteAt(file, offset, before);
    return WriteAt(file, partner.Offset, partner.Found) && instance;
}

} // namespace dw
