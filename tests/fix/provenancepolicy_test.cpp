// A judge that answered ahead, through an open of its own, gives the answer of a judge that reads
// the file as it is when asked: the same where nothing changed, the new file's where it did.

#include "fix/provenancepolicy.h"
#include "platform/files.h"
#include "support/dosimage.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace dw::fix {
namespace {

using dw::testing::Century19Program;
using dw::testing::TempDir;
using dw::testing::WriteBytes;

const std::string SubFound("\x2d\x6c\x07", 3); // SUB AX,1900 at offset 6
const std::string SubCandidate("\xcd\x81\x90", 3);

// The same program printing the two digits without a literal 19: proven by another rule.
std::string TwoDigitsProgram() {
    std::string program = Century19Program();
    program.replace(program.find("19%02d"), 6, "%02d\0\0", 6);
    return program;
}

struct Asked {
    File file;
    std::int64_t size;
    ExeImage image;
};

Asked Open(const std::string& path) {
    File file = File::Open(path, File::Mode::Read);
    const std::int64_t size = file.OpenedSize();
    ExeImage image = ExeImage::Read(file, size, path);
    return {std::move(file), size, std::move(image)};
}

Evidence Fresh(const std::string& path) {
    Asked now = Open(path);
    return MakeProvenancePolicy()->ForFile()->Judge(now.file, now.size, now.image, 6, SubFound,
                                                    SubCandidate);
}

void ExpectSame(const Evidence& got, const Evidence& want, const char* what) {
    EXPECT_EQ(got.Proven, want.Proven) << what;
    EXPECT_EQ(got.Reason, want.Reason) << what;
    EXPECT_EQ(got.Summary, want.Summary) << what;
    EXPECT_EQ(got.Rewrite, want.Rewrite) << what;
    EXPECT_EQ(got.Partner.has_value(), want.Partner.has_value()) << what;
}

TEST(ProvenancePolicy, AnAnswerMadeAheadHoldsOnlyForTheCodeItWasMadeFrom) {
    const struct {
        const char* what;
        std::string then, now;
    } cases[] = {
        {"unchanged", Century19Program(), Century19Program()},
        {"the format changed between", Century19Program(), TwoDigitsProgram()},
        {"the other way", TwoDigitsProgram(), Century19Program()},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "Y.COM";
        WriteBytes(path, c.then);
        const std::unique_ptr<FileJudge> judge = MakeProvenancePolicy()->ForFile();
        {
            Asked ahead = Open(path);
            EXPECT_EQ(judge->JudgeAhead(ahead.file, ahead.size, ahead.image,
                                        {{6, SubFound, SubCandidate}}),
                      static_cast<std::int64_t>(c.then.size()))
                << c.what;
        }
        const Evidence before = Fresh(path);
        WriteBytes(path, c.now);
        Asked now = Open(path);
        const Evidence got = judge->Judge(now.file, now.size, now.image, 6, SubFound, SubCandidate);
        ExpectSame(got, Fresh(path), c.what);
        if (c.then != c.now) {
            EXPECT_NE(got.Rewrite, before.Rewrite) << c.what << ": the cases differ";
        }
    }
}

} // namespace
} // namespace dw::fix
