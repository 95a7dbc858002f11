/*
 * Walks the calling thread's frames from the innermost outward, settles on one position and keeps
 * it in a thread-local record that the extern "C" readers hand out. A capture must come before the
 * reads on the same thread; until the next one, the readers repeat its values. Texts leave as
 * fresh copies, line and column as plain numbers.
 */
#include "runtime/core/frames/LogSource.h"

#include <algorithm>
#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"

namespace zolv::runtime {

namespace logsource_detail {

struct PendingLogSource {
  SourceLocation location;
  std::string methodName;
  std::string typeName;
};
thread_local PendingLogSource pendingLogSource;

// Expects forward slashes. The slash before "lib" in the second test keeps "mylib/zolv/logging/a"
// from matching.
bool isLoggingLibraryPath(const std::string &path) {
  return path.starts_with("lib/zolv/logging/") || path.find("/lib/zolv/logging/") != std::string::npos;
}

char *copyOut(const std::string &text) {
  char *copy = Zolv_gcDuplicateCString(text.c_str());
  // The caller gets null, with an error pending.
  if (copy == nullptr) raiseOutOfMemoryError();
  return copy;
}

} // namespace logsource_detail

SourceLocation findLogSourceLocation() {
  for (std::int32_t i = callDepth() - 1; i >= 0; --i) {
    const CallFrameView frame = callFrameAt(i);
    if (frame.sourcePath == nullptr || *frame.sourcePath == '\0') continue;
    std::string path = frame.sourcePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (logsource_detail::isLoggingLibraryPath(path)) continue;
    if (!isEvalOrSupportSource(path))
      return SourceLocation{path, frame.line, frame.column, frame.functionName == nullptr ? "" : frame.functionName};
    SourceLocation substitute;
    // The thread's call-site stack goes before the recorded eval origin. If neither gives a path,
    // the walk goes on to the next outer frame.
    if (!callSiteStackEmpty()) substitute = topCallSite();
    else findEvalUnitOrigin(path, substitute);
    if (!substitute.path.empty()) return substitute;
  }
  return {};
}

} // namespace zolv::runtime

namespace logsource = zolv::runtime::logsource_detail;

extern "C" {

void zolv_logging_LogSource__capturePending() {
  try {
    logsource::PendingLogSource &pending = logsource::pendingLogSource;
    pending.location = zolv::runtime::findLogSourceLocation();
    pending.methodName = pending.location.functionName;
    pending.typeName.clear();
    // Splits at the last dot: "pkg.Left.run" gives type "pkg.Left" and method "run"; a name
    // without a dot leaves the type empty.
    const std::size_t dot = pending.methodName.rfind('.');
    if (dot != std::string::npos) {
      pending.typeName = pending.methodName.substr(0, dot);
      pending.methodName = pending.methodName.substr(dot + 1);
    }
  } catch (const std::bad_alloc &) {
    // Turns the C++ exception into a pending error, so none leaves through the C interface.
    zolv::runtime::raiseOutOfMemoryError();
  }
}

char *zolv_logging_LogSource__pendingFile() { return logsource::copyOut(logsource::pendingLogSource.location.path); }

std::int64_t zolv_logging_LogSource__pendingLine() { return logsource::pendingLogSource.location.line; }

std::int64_t zolv_logging_LogSource__pendingColumn() { return logsource::pendingLogSource.location.column; }

char *zolv_logging_LogSource__pendingFunction() { return logsource::copyOut(logsource::pendingLogSource.methodName); }

char *zolv_logging_LogSource__pendingTypeName() { return logsource::copyOut(logsource::pendingLogSource.typeName); }

} // extern "C"
