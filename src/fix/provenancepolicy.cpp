#include "fix/provenancepolicy.h"

#include "fix/comdata.h"
#include "fix/fixrules.h"
#include "fix/provenance.h"
#include "platform/files.h"

#include <algorithm>
#include <map>

namespace dw::fix {

namespace {

// The largest stretch of code read into memory for one file; a longer one is read from its start
// to this size around nothing more, and instances behind it stay unproven.
constexpr std::int64_t MaxCodeBytes = 1 << 20;

class ProvenanceJudge : public FileJudge {
public:
    Evidence Judge(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset,
                   std::string_view found, std::string_view candidate) override {
        CodeImage* code = CodeAt(file, size, image, offset);
        if (code == nullptr) {
            Evidence e;
            e.Decided = false;
            e.Reason = "code not read";
            return e;
        }
        return Decide(*code, offset, found, candidate);
    }

private:
    CodeImage* CodeAt(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset) {
        for (const ByteRange& r : image.Code16()) {
            if (!r.Contains(offset, 1))
                continue;
            auto it = codes_.find(r.Begin);
            if (it == codes_.end()) {
                const std::int64_t length =
                    std::min({r.End - r.Begin, MaxCodeBytes, size - r.Begin});
                std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)),
                                  '\0');
                const bool read =
                    length > 0 && file.Seek(r.Begin) && file.Read(bytes.data(), length) == length;
                // A COM image's direct addresses name its own bytes; an MZ program's data
                // segment is placed by its start-up code, which is not read.
                const std::optional<std::int64_t> dataAddress =
                    image.Format() == ExeFormat::Com && r.Begin == 0 && read
                        ? ComDataAddress(bytes)
                        : std::nullopt;
                it = codes_
                         .emplace(r.Begin, read ? std::make_unique<CodeImage>(
                                                      bytes, r.Begin, ProvenanceLimits{},
                                                      dataAddress)
                                                : nullptr)
                         .first;
            }
            return it->second && it->second->Holds(offset) ? it->second.get() : nullptr;
        }
        return nullptr;
    }

    std::map<std::int64_t, std::unique_ptr<CodeImage>> codes_;
};

} // namespace

std::unique_ptr<FileJudge> ProvenancePolicy::ForFile() const {
    return std::make_unique<ProvenanceJudge>();
}

std::shared_ptr<const FixPolicy> MakeProvenancePolicy() {
    return std::make_shared<ProvenancePolicy>();
}

} // namespace dw::fix
