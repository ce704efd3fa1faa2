#pragma once

// Paths the main window and the companion build from the program's home and the target fields.

#include <string>

namespace dw {

// The folder of the program's files (pattern files, help file, driver), without a trailing
// separator: HomeDirBeside of the running program's folder.
std::string ProgramHomeDir();

// The installed data folder programDir/../share/orvane-datewise when it exists, else programDir
// itself, where a build puts the files beside the programs.
std::string HomeDirBeside(const std::string& programDir);

// Where the files the program writes beside itself (the log, COPYFILE.BAT) go: homeDir when it can
// be written, else the per-user data folder (created here). An installed program folder belongs
// to root; the defaults must still work for the user who runs the program.
std::string WritableHomeDir(const std::string& homeDir);

// Everything up to and including the last colon; empty when there is none.
std::string DrivePart(const std::string& text);

// dir + name when dir ends with a separator, else dir + separator + name.
std::string JoinPath(const std::string& dir, const std::string& name);

} // namespace dw
