#pragma once

// The targets of one invocation: from the command line and from a --files-from list.

#include <istream>
#include <string>
#include <vector>

namespace dw::cli {

// The names of a list: each ended by a line break, or by NUL when nullSeparated (then a name may
// hold line breaks). Empty names are skipped; the last name needs no end.
std::vector<std::string> ReadNames(std::istream& in, bool nullSeparated);

// Why target cannot be searched, as the system says it ("No such file or directory"); empty when
// it can: an existing file or directory, or a mask (* or ? in its last part) in an existing
// directory.
std::string TargetProblem(const std::string& target);

// Whether target names a directory (after links), not a file or a mask.
bool NamesDirectory(const std::string& target);

} // namespace dw::cli
