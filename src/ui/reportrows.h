#pragma once

// The engine's account of each instance and each restored record, as the window shows it: a row
// of the results table, the details of the modification box.

#include "ui/infobox.h"
#include "ui/resultrow.h"
#include "run/report.h"

namespace dw::ui {

ResultRow ToResultRow(const InstanceReport& report);
ResultRow ToResultRow(const RestoreReport& report);
ModifyDetails ToModifyDetails(const InstanceReport& report);

} // namespace dw::ui
