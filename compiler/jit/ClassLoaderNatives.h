// The natives behind the library's `ClassLoader` and `SystemClassLoader`:
// the system class loader, types by name, class-path roots, plug-in entry
// types, precompilation, the object ABI number and packages.
//
// Loading into the running program needs the pipeline's loading into the
// active JIT, which this build lacks: where a native would load, it raises
// "Exception" "loading into the running program is not available in this
// build" after every check that comes before the load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zolv::compiler {

// The registered type a plug-in entry or type name names: a dotted name by
// full name, a simple one by name or by the simple form of the full name.
// Throws std::runtime_error when a simple name matches two types.
std::optional<std::string> resolveRegisteredTypeName(const std::string &name);

} // namespace zolv::compiler

extern "C" {
void *zolv_ClassLoader_getSystem() noexcept;
void *zolv_ClassLoader_getTypeByName(const char *name) noexcept;
bool zolv_ClassLoader_addSourceRoot(const char *path) noexcept;
void *zolv_ClassLoader_loadSourceClass(const char *sourceFile, const char *entryType) noexcept;
void *zolv_ClassLoader_loadObjectBundle(void *objectPaths, void *sourceIdentities, const char *entryType) noexcept;
void zolv_ClassLoader_precompileSources(void *sourceFiles) noexcept;
std::int64_t zolv_ClassLoader_objectAbiVersion() noexcept;
void *zolv_SystemClassLoader_loadClass(void *receiver, const char *name) noexcept;
void zolv_SystemClassLoader_loadPackageTypes(void *receiver, const char *packageName) noexcept;
}
