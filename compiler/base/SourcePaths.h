// Path rules shared by every diagnostic: how a source path is shown to users.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::compiler {

// True for the source names of the interactive loop's units ("<REPL>.zv",
// "<REPL-" number ">.zv"), whatever directory precedes them.
bool isReplUnitPath(std::string_view sourceName);

// The one rule by which every diagnostic shows a source path.
std::string displaySourcePath(const std::string &sourceName);

// Lexically relative path of path against base: "." when equal, ".." steps
// where path leaves base, empty when the two cannot be related.
std::filesystem::path lexicallyRelativeLongPathAware(const std::filesystem::path &path,
                                                     const std::filesystem::path &base);

// Whether a canonical source path names an evaluation unit ("zolv_eval.zv" or
// "zolv_eval_*.zv"), which has no cached object.
bool isEvalUnitPath(const std::filesystem::path &source);

} // namespace zolv::compiler
