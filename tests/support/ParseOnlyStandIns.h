// Stand-ins of the later stages that parse-only tools (benchmarks, fuzz
// targets) install in place of the product's: the class loader answers every
// name as itself and loads only the classes the tool names (with the shared
// stand-ins of ClassLoaderStandIns.h, every request answered); generic calls
// specialise to nothing. Expression typing is the product's own. The tools
// link the stand-ins of the parse-time checks (ParseTimeCheckStandIns.cpp)
// with it.
#pragma once

#include <string>

namespace zolv::compiler {

// Defined by each tool: whether the stand-in's ensureClassLoaded knows the class.
bool standInLoadsClass(const std::string &typeName);

} // namespace zolv::compiler
