// Stand-ins of the class loader that parse-only tools (benchmarks, fuzz
// targets) link in place of the product's: it answers every name as itself
// and loads only the classes the tool names. The tools link the stand-ins of
// the parse-time checks (ParseTimeCheckStandIns.cpp) with it.
#pragma once

#include <string>

namespace zolv::compiler {

// Defined by each tool: whether ClassLoader::ensureClassLoaded knows the class.
bool standInLoadsClass(const std::string &typeName);

} // namespace zolv::compiler
