#pragma once

// datewise-cli run: a DOS program started in DOSBox, at a chosen date, with the date driver
// loaded.

#include <string>
#include <vector>

namespace dw::cli {

// args without "run". Returns the program's exit status, or 125 when the run failed (bad usage,
// DOSBox missing, driver not loaded), 126 when the program cannot run in DOS, 127 when it is not
// there.
int RunDosCommand(const std::vector<std::string>& args, const std::string& homeDir);

std::string RunUsageText();

} // namespace dw::cli
