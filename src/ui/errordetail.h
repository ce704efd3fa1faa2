#pragma once

// Some engine errors leave out which file failed and why; the window knows the file and can ask
// the system. Other messages pass unchanged.

#include <string>

namespace dw::ui {

// "Log File  Write Error" becomes "Log File <logFile> Write Error (<reason>)".
std::string ExplainedError(const std::string& message, const std::string& logFile);

// Why path cannot be written now, as the system says it; empty when it can.
std::string WriteFailureReason(const std::string& path);

} // namespace dw::ui
