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

// The path's lexically normal form, as path::lexically_normal gives it, in
// time linear in the path's length (the library's own appends element by
// element and parses the whole result again each time).
std::filesystem::path lexicallyNormal(const std::filesystem::path &path);
// The same normal form as text; a path made from it is taken apart into its
// elements only when it is made, so long paths are best kept as text.
std::string lexicallyNormalText(std::string_view text);

// An absolute path whose elements are all names: no empty element (no "//",
// no trailing "/"), no "." and no "..". Such a text is its own lexically
// normal form and its own canonical key, and its elements are the text
// between the "/"; "/" alone is not one.
bool isPlainAbsolutePath(std::string_view path);

// Whether a canonical source path names an evaluation unit ("zolv_eval.zv" or
// "zolv_eval_*.zv"), which has no cached object.
bool isEvalUnitPath(const std::filesystem::path &source);

} // namespace zolv::compiler
