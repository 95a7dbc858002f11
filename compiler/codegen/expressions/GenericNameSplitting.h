// Splitting a callee or method name written with explicit generic
// arguments (first<String>, zolv.collections.ArrayList<Int>), and the
// compile-time removal of logging calls below the configured level.
#pragma once

#include <cstdint>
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

// The level of a logging method: "trace" 0, "debug" 1, "info" 2, "warning"
// 3, "error" 4, "fatal" 5 (exact names); -1 for any other.
std::int32_t logLevelOfMethodName(std::string_view methodName);
// A logging call of that method is below the compile-time minimum level;
// false while no minimum is set.
bool isLogLevelSuppressed(std::string_view methodName);

} // namespace zolv::compiler
