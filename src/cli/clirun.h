#pragma once

#include <string>
#include <vector>

namespace dw::cli {

// The whole companion run: parses args (without the program name), runs the command on the
// engine for each target and returns the exit status (see the usage text).
int RunCli(const std::vector<std::string>& args, const std::string& homeDir);

} // namespace dw::cli
