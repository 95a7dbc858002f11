// ClassLoader::sourceFileForSymbol and ClassLoader::registerSymbolSource: the
// source file behind an IR symbol, from the registered symbols, the class
// source maps, or the generated instance sources.
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/SourcePathServices.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace zolv::compiler {

namespace symbol_source_detail {

// The generated instance source of a flattened instance key ("__T_" in it).
std::string instanceSourceOfKey(const std::string &key) {
  const std::size_t marker = key.find("__T_");
  if (marker == std::string::npos) return {};
  // The '_' before the marker that is followed by an upper-case letter splits
  // the package (with '_' for '.') from the instance's simple name.
  std::size_t split = std::string::npos;
  for (std::size_t i = 0; i + 1 < marker; ++i) {
    if (key[i] == '_' && key[i + 1] >= 'A' && key[i + 1] <= 'Z') split = i;
  }
  if (split == std::string::npos) split = key.rfind('_', marker == 0 ? 0 : marker - 1);
  std::vector<std::string> candidates;
  if (split != std::string::npos && split < marker && split > 0) {
    std::string package = key.substr(0, split);
    std::replace(package.begin(), package.end(), '_', '.');
    const std::string rest = key.substr(split + 1);
    candidates.push_back(package + "." + rest);
    candidates.push_back(rest);
  }
  candidates.push_back(key);
  for (const std::string &candidate : candidates) {
    const std::filesystem::path source = concreteGenericSourceFor(candidate, nullptr);
    if (!source.empty()) return canonicalSourcePath(source);
  }
  return {};
}

} // namespace symbol_source_detail

void SourceClassLoader::registerSymbolSource(const std::string &symbol, const std::string &sourcePath) {
  if (symbol.empty() || sourcePath.empty()) return;
  const std::string canonical = canonicalSourcePathString(sourcePath);
  ClassLoaderThreadState &state = classLoaderState();
  state.symbolSourceMap[symbol] = canonical;
  {
    SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
    std::unique_lock lock(shared.lock);
    shared.symbolSourceMap[symbol] = canonical;
  }
  state.classSourceResolutionCache[symbol] = canonical;
}

std::string SourceClassLoader::sourceFileForSymbol(const std::string &symbol) {
  // Registered symbols and earlier answers.
  if (symbol.empty()) return {};
  ClassLoaderThreadState &state = classLoaderState();
  if (const auto hit = state.symbolSourceMap.find(symbol); hit != state.symbolSourceMap.end() && !hit->second.empty()) {
    return hit->second;
  }
  {
    SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
    std::shared_lock lock(shared.lock);
    if (const auto hit = shared.symbolSourceMap.find(symbol); hit != shared.symbolSourceMap.end() &&
                                                              !hit->second.empty()) {
      return hit->second;
    }
  }
  if (const auto hit = state.classSourceResolutionCache.find(symbol); hit != state.classSourceResolutionCache.end()) {
    return hit->second;
  }
  // The owner key after the member prefix.
  static constexpr std::array<std::string_view, 4> prefixes = {"__zolv_ctor_", "__zolv_m_", "__zolv_propget_",
                                                               "__zolv_propset_"};
  std::string rest;
  for (const std::string_view prefix : prefixes) {
    if (symbol.starts_with(prefix)) {
      rest = symbol.substr(prefix.size());
      break;
    }
  }
  if (rest.empty()) return {};
  // The longest prefix of the rest (ending before a '_') that names a class source.
  std::string found;
  for (std::size_t end = rest.size(); end > 0 && found.empty(); end = rest.rfind('_', end - 1)) {
    const std::string key = rest.substr(0, end);
    found = registeredClassSourcePath(key);
    if (found.empty() && key.find("__T_") != std::string::npos) found = symbol_source_detail::instanceSourceOfKey(key);
    if (end == 0 || rest.rfind('_', end - 1) == std::string::npos) break;
  }
  // Remembered when found.
  if (!found.empty()) state.classSourceResolutionCache[symbol] = found;
  return found;
}

} // namespace zolv::compiler
