// The source archive (ZAR): the project's whole tree minus build artefacts,
// after every source passed the package layout check.
#pragma once

#include <string>

namespace zolv::compiler {

// Writes the archive of the project directory (the argument as given) to
// the output option, or beside the project when that is empty; returns the
// archive's path. Throws std::runtime_error; an archive already at the path
// stays as it was unless the new one is complete.
std::string buildSourceArchive(const std::string &directory, const std::string &output);

} // namespace zolv::compiler
