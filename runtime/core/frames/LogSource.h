// Log source capture: the position of the nearest call frame that is neither
// part of the logging library nor eval machinery, taken on demand by the
// logger and handed out one part at a time. The capture is the calling
// thread's own.
#pragma once

#include <cstdint>

#include "runtime/core/frames/CallFrames.h"

extern "C" {
void zolv_logging_LogSource__capturePending();
char *zolv_logging_LogSource__pendingFile();
std::int64_t zolv_logging_LogSource__pendingLine();
std::int64_t zolv_logging_LogSource__pendingColumn();
char *zolv_logging_LogSource__pendingFunction();
char *zolv_logging_LogSource__pendingTypeName();
}

namespace zolv::runtime {

SourceLocation findLogSourceLocation();

} // namespace zolv::runtime
