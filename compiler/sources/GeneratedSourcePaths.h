// Predicates over source paths that tell generated sources, shared
// declaration sources and cache-stable sources apart. Internal to the class loader.
#pragma once

#include <filesystem>
#include <string_view>

namespace zolv::compiler {

// A ".zv" file whose stem holds "__T_" or "__GM_" and that lies within the
// standard-library cache directory or the generics cache directory.
bool isGeneratedSourcePath(const std::filesystem::path &path);
// A generated source of a class instance ("__T_" and no "__GM_").
bool isGeneratedClassInstancePath(const std::filesystem::path &path);
// A generated class instance in the standard-library cache, or a standard-library source.
bool isSharedDeclarationSource(const std::filesystem::path &path);
// A source whose cached facts may be reused without date checks: a generated
// source in the cache directories or a standard-library source.
bool isCacheStableSource(const std::filesystem::path &path);
bool isCacheStableSource(std::string_view pathText);

} // namespace zolv::compiler
