// Names derived from a unit's source path: whether it is an eval unit, and
// the symbol of its entry function.
#pragma once

#include <filesystem>
#include <string>

namespace zolv::compiler {

// "zolv_eval.zv", or a file name beginning "zolv_eval_" with the extension ".zv".
bool isEvalUnitPath(const std::filesystem::path &path);

// The entry function the file-level generator defines for the unit: the
// module identifier of its canonical key (moduleIdentifierForFile) + "_main".
std::string entrySymbolName(const std::string &sourcePath);

} // namespace zolv::compiler
