/*
 * Maps a method name to its severity number, then uses that number both to recognise logger calls
 * and to compare them with a process-wide threshold.
 */
#include "compiler/codegen/expressions/LogCalls.h"

#include "compiler/base/LogCompileOptions.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

std::int32_t logLevelOfMethod(std::string_view methodName) {
  // The array index is the level itself, so reordering these names changes which calls are
  // removed.
  static constexpr std::string_view levels[] = {"trace", "debug", "info", "warning", "error", "fatal"};
  for (std::size_t level = 0; level < std::size(levels); ++level) {
    if (methodName == levels[level]) return static_cast<std::int32_t>(level);
  }
  return -1;
}

bool isLoggerReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &owner,
                      std::string_view methodName) {
  // The cheap name test comes first, so type resolution runs only for level-method names with an
  // owner.
  if (logLevelOfMethod(methodName) < 0 || owner.empty()) return false;
  constexpr std::string_view logger = "zolv.logging.Logger";
  if (owner == logger) return true;
  // Without a context, only the fully qualified name matches.
  return context && ClassLoader::resolveTypeName(owner, context, token) == logger;
}

bool isLogLevelSuppressed(std::string_view methodName) {
  const std::int32_t level = logLevelOfMethod(methodName);
  const std::int32_t threshold = LogCompileOptions::minimumLevel.load(std::memory_order_relaxed);
  // With threshold 2, "debug" (1) is removed and "info" (2) stays. An unknown name gives -1, which
  // would pass the last test if level >= 0 were not checked. A negative threshold removes nothing.
  return level >= 0 && threshold >= 0 && level < threshold;
}

void markInnermostFlagTrue(std::vector<bool> &flags) {
  // Outer flags stay unchanged; back() on an empty vector would be undefined.
  if (!flags.empty()) flags.back() = true;
}

} // namespace zolv::compiler
