// Splitting a callee or method name written with explicit generic
// arguments (first<String>, zolv.collections.ArrayList<Int>).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// Base<A, B, ...> with at least one argument: the base (blanks trimmed) and
// the arguments cut at top-level commas, each trimmed (an empty one kept,
// except after a last comma with nothing behind it). A cast name
// ("__zolv_cast__...") is never generic. With requireQualifiedBase a base
// without '.' is refused. False, outputs untouched, otherwise.
bool splitGenericTypeName(std::string_view name, std::string &base, std::vector<std::string> &arguments,
                          bool requireQualifiedBase);

} // namespace zolv::compiler
