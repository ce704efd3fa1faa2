#pragma once

#include <string>
#include <vector>

namespace dw::cli {

// The whole companion run: parses args (without the program name), runs the command on the
// engine and returns the exit status (0 done, 1 error or cancelled, 2 bad usage).
int RunCli(const std::vector<std::string>& args, const std::string& homeDir);

} // namespace dw::cli
