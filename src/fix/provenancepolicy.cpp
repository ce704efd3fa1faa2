#include "fix/provenancepolicy.h"

#include "fix/comdata.h"
#include "fix/fixrules.h"
#include "fix/provenance.h"
#include "platform/files.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace dw::fix {

namespace {

// The largest stretch of code read into memory for one file; a longer one is read from its start
// to this size around nothing more, and instances behind it stay unproven.
constexpr std::int64_t MaxCodeBytes = 1 << 20;

class ProvenanceJudge : public FileJudge {
public:
    Evidence Judge(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset,
                   std::string_view found, std::string_view candidate) override {
        Code* code = CodeAt(file, size, image, offset, true);
        if (code == nullptr) {
            Evidence e;
            e.Decided = false;
            e.Reason = "code not read";
            return e;
        }
        const auto ahead =
            code->Ahead.find(Question{offset, std::string(found), std::string(candidate)});
        if (ahead != code->Ahead.end()) {
            return ahead->second;
        }
        return Decide(Image(*code, image), offset, found, candidate);
    }

    std::int64_t JudgeAhead(File& file, std::int64_t size, const ExeImage& image,
                            const std::vector<Question>& questions) override {
        for (const Question& q : questions) {
            if (Code* code = CodeAt(file, size, image, q.Offset, false)) {
                code->Ahead.emplace(q, Decide(Image(*code, image), q.Offset, q.Found, q.Candidate));
            }
        }
        // The answers are kept, the decoded code is not: it is many times the size of its bytes,
        // and judges made ahead wait in numbers for the one that asks.
        std::int64_t kept = 0;
        for (auto& [begin, code] : codes_) {
            code.Decoded.reset();
            kept += static_cast<std::int64_t>(code.Bytes ? code.Bytes->size() : 0);
        }
        return kept;
    }

private:
    // One stretch of 16-bit code as it was read, with what was judged on it ahead.
    struct Code {
        std::int64_t Begin = 0;           // its file offset
        std::optional<std::string> Bytes; // none: it could not be read
        std::unique_ptr<CodeImage> Decoded;
        bool Unchecked = false; // read ahead, not yet compared with the file Judge reads
        std::map<Question, Evidence> Ahead;
    };

    // The stretch of code holding offset, read once. check: the file is the one Judge answers
    // for, and code read ahead through another open counts only where it holds the same bytes.
    Code* CodeAt(File& file, std::int64_t size, const ExeImage& image, std::int64_t offset,
                 bool check) {
        for (const ByteRange& r : image.Code16()) {
            if (!r.Contains(offset, 1))
                continue;
            auto it = codes_.find(r.Begin);
            if (it != codes_.end() && check && it->second.Unchecked) {
                std::optional<std::string> now = Read(file, size, r);
                if (now && now == it->second.Bytes) {
                    it->second.Unchecked = false;
                } else {
                    codes_.erase(it);
                    it = codes_.emplace(r.Begin, Stretch(r.Begin, std::move(now), false)).first;
                }
            }
            if (it == codes_.end()) {
                it = codes_.emplace(r.Begin, Stretch(r.Begin, Read(file, size, r), !check)).first;
            }
            const Code& code = it->second;
            const bool holds =
                code.Bytes && offset - code.Begin < static_cast<std::int64_t>(code.Bytes->size());
            return holds ? &it->second : nullptr;
        }
        return nullptr;
    }

    static Code Stretch(std::int64_t begin, std::optional<std::string> bytes, bool unchecked) {
        Code code;
        code.Begin = begin;
        code.Bytes = std::move(bytes);
        code.Unchecked = unchecked;
        return code;
    }

    static std::optional<std::string> Read(File& file, std::int64_t size, const ByteRange& r) {
        const std::int64_t length = std::min({r.End - r.Begin, MaxCodeBytes, size - r.Begin});
        if (length <= 0) {
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(length), '\0');
        if (!file.Seek(r.Begin) || file.Read(bytes.data(), length) != length) {
            return std::nullopt;
        }
        return bytes;
    }

    // The code decoded, once it is needed.
    static CodeImage& Image(Code& code, const ExeImage& image) {
        if (!code.Decoded) {
            const std::string& bytes = *code.Bytes;
            // A COM image's direct addresses name its own bytes; an MZ program's data segment is
            // placed by its start-up code, which is not read.
            const std::optional<std::int64_t> dataAddress =
                image.Format() == ExeFormat::Com && code.Begin == 0 ? ComDataAddress(bytes)
                                                                    : std::nullopt;
            code.Decoded =
                std::make_unique<CodeImage>(bytes, code.Begin, ProvenanceLimits{}, dataAddress);
        }
        return *code.Decoded;
    }

    std::map<std::int64_t, Code> codes_;
};

} // namespace

std::unique_ptr<FileJudge> ProvenancePolicy::ForFile() const {
    return std::make_unique<ProvenanceJudge>();
}

std::shared_ptr<const FixPolicy> MakeProvenancePolicy() {
    return std::make_shared<ProvenancePolicy>();
}

} // namespace dw::fix
