/*
 * Applies a plan to a throwaway copy of a program's folder and leaves the originals alone. The
 * constructor checks the program and the records' folders, copies the files, points the records at
 * the copies and hands them to ApplyPlan with log and batch output discarded. It ends with the
 * plan applied or throws after trying to remove the copy. The copy lasts as long as the object, so
 * a run of Program() must end before the object goes.
 */
#include "commands/plancopy.h"

#include "commands/dosrun.h"
#include "log/outputslots.h"
#include "platform/files.h"
#include "run/output.h"
#include "scan/krvseek.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace dw {

namespace {

namespace fs = std::filesystem;

// A DOS program's folder is small; a larger one is no folder to copy for a trial run.
constexpr std::uintmax_t MaxFolderBytes = 64u * 1024 * 1024;

[[noreturn]] void Refuse(const std::string& why) {
    throw EDosRunError(EDosRunError::Reason::Failed, why);
}

// Lines of the plan's work to the caller, nothing else.
class LineDisplay final : public Display {
public:
    explicit LineDisplay(const PlannedCopy::ShowLine& show) : show_(show) {}
    void ShowStatus(const std::string&) override {}
    void AppendMessage(const std::string& line) override {
        if (show_) {
            show_(line);
        }
    }
    void ClearMessageArea() override {}
    void ShowGauge(int) override {}

private:
    // A reference, not a copy: the display must not outlive the function it was given.
    const PlannedCopy::ShowLine& show_;
};

std::string Directory(const std::string& path) {
    return fs::path(ExpandPath(path)).parent_path().string();
}

} // namespace

std::vector<PlanRecord> RecordsBeside(const std::string& program,
                                      const std::vector<PlanRecord>& records) {
    const std::string folder = Directory(program);
    std::vector<PlanRecord> beside;
    for (const PlanRecord& record : records) {
        if (Directory(record.Path) == folder) {
            beside.push_back(record);
        }
    }
    return beside;
}

PlannedCopy::PlannedCopy(const std::string& program, const std::vector<PlanRecord>& records,
                         const ShowLine& show) {
    if (!FileExists(program)) {
        throw EDosRunError(EDosRunError::Reason::NotFound, "program \"" + program + "\" not found");
    }
    const std::string source = Directory(program);
    std::vector<PlanRecord> mapped;
    for (const PlanRecord& record : records) {
        // Checked before anything is created, so this refusal leaves no folder to remove.
        if (Directory(record.Path) != source) {
            Refuse("the plan names \"" + record.Path + "\", which is not in the folder of \"" +
                   program + "\"");
        }
        mapped.push_back(record);
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so afterwards pattern
    // holds the folder's real name.
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/datewise-plan-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Refuse("cannot create a folder for the copy");
    }
    folder_ = pattern;
    try {
        std::uintmax_t total = 0;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
            // Subfolders and links are left out, so the copy is flat and a file name alone finds a
            // file in it.
            if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
                continue;
            }
            total += entry.file_size(error);
            // Tested before the copying, so the file that would pass the limit is not written;
            // exactly 64 MiB is still accepted.
            if (total > MaxFolderBytes) {
                Refuse("the folder of \"" + program + "\" is too large to copy for a trial run");
            }
            const fs::path to = fs::path(folder_) / entry.path().filename();
            fs::copy_file(entry.path(), to, error);
            if (error) {
                Refuse("cannot copy \"" + entry.path().string() + "\": " + error.message());
            }
            // copy_file carries the permission bits over, so the copy of a read-only file would be
            // read-only too and the plan could not be written to it.
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, error);
        }
        if (error) {
            Refuse("cannot read the folder of \"" + program + "\": " + error.message());
        }
        program_ = (fs::path(folder_) / fs::path(program).filename()).string();
        for (PlanRecord& record : mapped) {
            record.Path = (fs::path(folder_) / fs::path(record.Path).filename()).string();
        }
        LineDisplay display(show);
        TKRVSeek seek(&display, nullptr);
        seek.Outputs.DiscardOutput(LogSlot);
        seek.Outputs.DiscardOutput(CopyBatchSlot);
        seek.Options.BackupFiles = false; // the copy goes with the run
        ApplyPlan(seek, mapped);
        // With 5 records and 4 instances modified, missed is 1 and the copy is refused.
        const auto missed = static_cast<std::int64_t>(mapped.size()) - seek.Tally.InstancesModified;
        if (missed > 0) {
            Refuse(std::to_string(missed) + " record(s) of the plan could not be applied to the " +
                   "copy");
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the folder is removed here,
        // after a Refuse above as after an error from ApplyPlan.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

PlannedCopy::~PlannedCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

} // namespace dw
