// The names of units: the entry symbol of a unit, and the tests that tell
// the transient units of the interactive loop and of run-time evaluation
// apart. (Whether a unit is an eval unit: isEvalUnitPath in
// driver/CacheLocations.h; a REPL unit: isReplUnitPath in SourcePaths.h.)
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// The entry function the file-level generator defines for the unit: the
// module identifier of its canonical key (moduleIdentifierForFile) + "_main".
std::string entrySymbolName(const std::string &sourcePath);

// True when the last component (after the last '/' or '\') is "repl_chunk_"
// followed by one or more decimal digits and nothing else.
bool isReplChunkPath(std::string_view path);

// True when the file name is "zolv_eval.zv" or begins with "zolv_eval_" or
// "zolv_compile_": a run-time evaluation or compile snippet.
bool isSnippetUnitPath(std::string_view path);

// A unit of the interactive loop (isReplUnitPath, isReplChunkPath), an eval
// unit, or a compile snippet "zolv_compile_*.zv". False for an empty path.
bool isTransientUnitPath(const std::string &path);

} // namespace zolv::compiler
