// Fuzzes the reader of reviewed plans: whatever a plan file holds (a hand-edited line, a cut
// escape, nested evidence, numbers past 64 bits), every record it yields can be applied as it
// says (found and candidate of one length, an offset in a file), and written back it reads as
// the same record.

#include "commands/plan.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const dw::Plan plan = dw::ParsePlan(text);
    for (const dw::PlanRecord& record : plan.Records) {
        if (record.Path.empty() || record.Offset < 0 || record.Found.empty() ||
            record.Found.size() != record.Candidate.size() || record.Found == record.Candidate) {
            std::abort();
        }
        const dw::Plan again = dw::ParsePlan(dw::PlanLine(record));
        if (again.Records.size() != 1 || !again.Errors.empty() ||
            again.Records[0].Path != record.Path || again.Records[0].Offset != record.Offset ||
            again.Records[0].Found != record.Found ||
            again.Records[0].Candidate != record.Candidate) {
            std::abort();
        }
    }
    return 0;
}
