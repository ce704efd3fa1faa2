/*
 * Hands the arguments after argv[0], with the home directory, to RunCli.
 */
#include "commands/paths.h"
#include "cli/clirun.h"

int main(int argc, char** argv) {
    return dw::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), dw::ProgramHomeDir());
}
