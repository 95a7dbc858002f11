// The symbol of a unit's entry function. (Whether a unit is an eval unit:
// isEvalUnitPath in driver/CacheLocations.h.)
#pragma once

#include <string>

namespace zolv::compiler {

// The entry function the file-level generator defines for the unit: the
// module identifier of its canonical key (moduleIdentifierForFile) + "_main".
std::string entrySymbolName(const std::string &sourcePath);

} // namespace zolv::compiler
