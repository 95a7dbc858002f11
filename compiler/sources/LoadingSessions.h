// Loading sessions and the recording of every source the class loader uses.
// The ClassLoader facade opens and ends sessions and resets the per-thread
// state; these functions record uses. Internal to the class loader.
#pragma once

#include <filesystem>
#include <string_view>

namespace zolv::compiler {

// Notes that the class loader used a source: the simple-name map, the
// generated-instance caches, the overlay of declared types, and (unless a
// nested load suspended recording) every open loading session.
void recordSourceUse(const std::filesystem::path &path);
void recordSourceUseString(std::string_view pathText);
// Records a generated instance source ("__T_" in its stem) under its stem
// and its package-qualified stem, here and in the concrete generic index.
void noteGeneratedInstanceSource(const std::filesystem::path &path);
// The file stem of a used ".zv" source -> its qualified name ("" once ambiguous).
void noteUsedSourceClassName(const std::filesystem::path &path);
// The file's declared types -> its canonical path, in the overlay caches.
void noteDeclaredTypeSources(const std::filesystem::path &path);

} // namespace zolv::compiler
