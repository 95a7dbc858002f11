// The class source maps: which source file declares a class, registered by
// every reading that declares a class header, keyed by classSourceKey. One
// map per thread and one process-wide map (under the class loader's shared
// lock). Internal to the class loader.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// package + "_" + class name (the name alone without a package), every '.'
// replaced by '_'; empty for an empty class name.
std::string classSourceKey(std::string_view package, std::string_view className);
// Records the canonical path of the class's source in both maps.
void registerClassSourcePath(std::string_view package, std::string_view className, std::string_view path);
// The registered canonical path: this thread's map first, then the process-wide one.
std::string registeredClassSourcePath(std::string_view key);
std::string sharedRegisteredClassSourcePath(std::string_view key);
// The source registered for a (possibly qualified) class name.
std::string registeredSourceOfClass(std::string_view name);

} // namespace zolv::compiler
