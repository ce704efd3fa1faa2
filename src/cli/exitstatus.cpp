/*
 * Turns the totals into one status by precedence: a signal outranks a failure, and a failure
 * outranks what the command found.
 */
#include "cli/exitstatus.h"

namespace dw::cli {

int ExitStatus(ScanCommand command, const RunTotals& totals) {
    if (totals.Signal != 0) {
        return 128 + totals.Signal;
    }
    if (totals.Failed || totals.Unreadable > 0 || totals.Stale > 0) {
        return 2;
    }
    switch (command) {
    case ScanCommand::Search:
    case ScanCommand::WideSearch:
        return totals.InstancesFound > 0 ? 1 : 0;
    case ScanCommand::Fix:
        // With 5 found and 3 modified, 3 < 5 gives 1.
        return totals.InstancesModified < totals.InstancesFound ? 1 : 0;
    case ScanCommand::Undo:
        return totals.NotRestored > 0 ? 1 : 0;
    }
    return 2;
}

} // namespace dw::cli
