#include "runtime/core/frames/CallFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <type_traits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "compiler/base/CallFrameLayout.h"
#include "compiler/base/SourcePaths.h"
#include "platform/StackSpace.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/TypeNames.h"

namespace zolv::runtime {

class CallLocalTable {
public:
  using Map = std::unordered_map<std::string, CallLocal, std::hash<std::string>, std::equal_to<std::string>,
                                 RootedAllocator<std::pair<const std::string, CallLocal>>>;
  Map locals;
};

namespace frames_detail {

struct CallFrame {
  const char *functionName;
  const char *sourcePath;
  std::int32_t line;
  std::int32_t column;
  CallLocalTable *locals;
};
static_assert(std::is_trivially_default_constructible_v<CallFrame> && std::is_trivially_destructible_v<CallFrame>,
              "call frames live in calloc'd memory");
// Compiled code stores call-site positions at these offsets (see
// CallFrameLayout.h).
static_assert(offsetof(CallFrame, sourcePath) == call_frame_layout::kFrameSourcePathOffset);
static_assert(offsetof(CallFrame, line) == call_frame_layout::kFrameLineOffset);
static_assert(offsetof(CallFrame, column) == call_frame_layout::kFrameColumnOffset);
static_assert(offsetof(CallFrame, functionName) == call_frame_layout::kFrameFunctionNameOffset);
static_assert(offsetof(CallFrame, locals) == call_frame_layout::kFrameLocalsOffset);
static_assert(sizeof(CallFrame) == call_frame_layout::kFrameBytes);

// The thread's frame stack lives in its pending-word block (PendingErrors.h):
// plain data, so push and pop reach it without a thread-local
// initialisation guard, and compiled code reaches it from the pending word's
// address. The frames (kCallStackCapacity of them) are allocated by the
// thread's first call, not kept in every thread's static thread-local block,
// which each new thread (the collector's markers too) would clear; until
// then the limit is 0, so compiled code asks Zolv_enterFrame. The frames and
// the tables still owned when the thread ends are freed by LocalTablesAtExit.
static_assert(offsetof(errors_detail::PendingWordBlock, stackFloor) == call_frame_layout::kStackFloorOffset);
static_assert(offsetof(errors_detail::PendingWordBlock, callDepth) == call_frame_layout::kCallDepthOffset);
static_assert(offsetof(errors_detail::PendingWordBlock, callLimit) == call_frame_layout::kCallLimitOffset);
static_assert(offsetof(errors_detail::PendingWordBlock, callFrames) == call_frame_layout::kCallFramesOffset);
using CallStack = errors_detail::PendingWordBlock;
inline CallStack &callStack() { return errors_detail::pendingBlock; }
thread_local constinit std::int64_t touchCount = 0;

// What a thread keeps below its floor: enough for raising the error (a trace
// of up to 1,024 frames), the natives a leaf function may call and the exit
// path's flushing, and never more than a quarter of a small stack.
inline constexpr std::size_t stackReserveBytes = 256 * 1024;

// The machine stack: a call whose frame lies at or below the thread's floor
// (beside its pending word) is the language's stack overflow, raised as a
// pending error while enough stack remains for the handlers and the
// writers' flush.
//
// True when the caller (whose frame is at `here`) is below the floor. The
// first question of a thread reads its stack's bounds; when they cannot be
// read, the floor is 0 and no call is refused.
[[gnu::noinline]] bool belowStackFloor(std::uintptr_t here) {
  std::uintptr_t &floor = errors_detail::pendingBlock.stackFloor;
  if (floor == errors_detail::stackFloorUnread) {
    const std::size_t remaining = platform::remainingStackBytes();
    const std::size_t size = platform::threadStackBytes();
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (remaining == std::numeric_limits<std::size_t>::max() || size == 0 || remaining > frame) {
      floor = 0;
    } else {
      floor = frame - remaining + std::min(stackReserveBytes, size / 4);
    }
  }
  return here <= floor;
}

// False, with a stack overflow pending (reported once), when the caller's
// frame lies below the floor.
inline bool stackSpaceLeft() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here > errors_detail::pendingBlock.stackFloor) [[likely]]
    return true;
  if (!belowStackFloor(here)) return true;
  if (Zolv_hasPendingError() == 0) reportStackOverflow();
  return false;
}

struct LocalTablesAtExit {
  bool armed = false;
  ~LocalTablesAtExit() {
    CallStack &stack = callStack();
    if (stack.callFrames == nullptr) return;
    for (std::int32_t i = 0; i < kCallStackCapacity; ++i) delete stack.callFrames[i].locals;
    std::free(stack.callFrames);
    stack.callFrames = nullptr;
    stack.callDepth = 0;
    stack.callLimit = 0;
  }
};
thread_local LocalTablesAtExit localTablesAtExit;

// False, with an out-of-memory error pending, when the frames cannot be had.
// Zeroed by calloc, which leaves fresh pages untouched until a call as deep
// as they are.
bool allocateCallFrames(CallStack &stack) {
  stack.callFrames = static_cast<CallFrame *>(std::calloc(kCallStackCapacity, sizeof(CallFrame)));
  if (stack.callFrames == nullptr) {
    raiseOutOfMemoryError();
    return false;
  }
  localTablesAtExit.armed = true;
  stack.callLimit = kCallStackCapacity;
  return true;
}

thread_local std::vector<SourceLocation> callSiteStack;
// The path text of the site popped last, kept for the next push to reuse.
thread_local std::string spareCallSitePath;

struct EvalUnitOrigins {
  std::mutex mutex;
  std::unordered_map<std::string, SourceLocation> origins;
};

EvalUnitOrigins &evalUnitOrigins() {
  static EvalUnitOrigins origins;
  return origins;
}

void dropLocals(CallFrame &frame) {
  delete frame.locals;
  frame.locals = nullptr;
}

// Inserts or overwrites the innermost frame's binding of the name; nothing
// without an open frame or a name.
template <class Store>
void bindLocal(const char *name, std::int32_t kind, const char *declaredType, std::int32_t readonly, Store store) {
  if (callStack().callDepth == 0 || name == nullptr || *name == '\0') return;
  try {
    CallLocal &local = currentCallLocalTable()->locals[name];
    local = CallLocal{};
    local.kind = kind;
    local.declaredType = declaredType == nullptr ? "" : declaredType;
    local.readonly = readonly != 0;
    store(local);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  }
}

// How each source path is shown, remembered per thread while the current
// directory stays the same (traces are captured on every raise).
struct ShownPaths {
  std::string currentDirectory;
  std::unordered_map<std::string, std::string> shown;
};
thread_local ShownPaths shownPaths;

void refreshShownPaths() {
  std::error_code error;
  std::string current = std::filesystem::current_path(error).native();
  if (current != shownPaths.currentDirectory) {
    shownPaths.shown.clear();
    shownPaths.currentDirectory = std::move(current);
  }
}

const std::string &shownPath(std::string_view path) {
  auto found = shownPaths.shown.find(std::string(path));
  if (found != shownPaths.shown.end()) return found->second;
  if (shownPaths.shown.size() > 4096) shownPaths.shown.clear();
  return shownPaths.shown.emplace(std::string(path), compiler::displaySourcePath(std::string(path))).first->second;
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace frames_detail

std::int32_t callDepth() { return frames_detail::callStack().callDepth; }

CallFrameView callFrameAt(std::int32_t index) {
  const frames_detail::CallFrame &frame = frames_detail::callStack().callFrames[index];
  return {frame.functionName, frame.sourcePath, frame.line, frame.column};
}

bool moveCallFrameTo(std::int32_t index, std::int32_t line, std::int32_t column) {
  frames_detail::CallStack &stack = frames_detail::callStack();
  if (index < 0 || index >= stack.callDepth || line <= 0 || column <= 0) return false;
  frames_detail::CallFrame &frame = stack.callFrames[index];
  frame.line = line;
  frame.column = column;
  return true;
}

std::int64_t callTouchCount() { return frames_detail::touchCount; }

CallLocalTable *currentCallLocalTable() {
  frames_detail::CallStack &stack = frames_detail::callStack();
  if (stack.callDepth == 0) return nullptr;
  frames_detail::CallFrame &frame = stack.callFrames[stack.callDepth - 1];
  if (frame.locals == nullptr) {
    frames_detail::localTablesAtExit.armed = true;
    frame.locals = new CallLocalTable();
  }
  return frame.locals;
}

std::vector<std::pair<std::string, CallLocal>> innermostFrameCallLocals() {
  std::vector<std::pair<std::string, CallLocal>> locals;
  frames_detail::CallStack &stack = frames_detail::callStack();
  if (stack.callDepth == 0) return locals;
  const CallLocalTable *table = stack.callFrames[stack.callDepth - 1].locals;
  if (table == nullptr) return locals;
  for (const auto &[name, local] : table->locals) locals.emplace_back(name, local);
  return locals;
}

const CallLocal *findCallLocal(const char *name) {
  frames_detail::CallStack &stack = frames_detail::callStack();
  if (name == nullptr || *name == '\0') return nullptr;
  const std::string key(name);
  for (std::int32_t i = stack.callDepth - 1; i >= 0; --i) {
    const CallLocalTable *table = stack.callFrames[i].locals;
    if (table == nullptr) continue;
    auto found = table->locals.find(key);
    if (found != table->locals.end()) return &found->second;
  }
  return nullptr;
}

bool isEvalOrSupportSource(std::string_view path) {
  if (path.empty() || path == "/tmp/zolv_eval.zv") return true;
  const std::string_view file = frames_detail::fileNameOf(path);
  if (file == "zolv_eval.zv") return true;
  if (file.starts_with("zolv_eval_") && file.ends_with(".zv")) return true;
  static constexpr std::string_view supportSuffixes[] = {
      "/lib/zolv/Application.zv",           "/lib/zolv/reflection/EvalFunctionWrapper.zv",
      "/lib/zolv/reflection/InvocationSupport.zv", "\\lib\\zolv\\Application.zv",
      "\\lib\\zolv\\reflection\\EvalFunctionWrapper.zv", "\\lib\\zolv\\reflection\\InvocationSupport.zv"};
  for (std::string_view suffix : supportSuffixes)
    if (path.ends_with(suffix)) return true;
  return false;
}

SourceLocation displaySourceLocation(std::string_view path) {
  if (path.empty() || !isEvalOrSupportSource(path)) return {};
  if (!frames_detail::callSiteStack.empty()) return frames_detail::callSiteStack.back();
  SourceLocation origin;
  findEvalUnitOrigin(path, origin);
  return origin;
}

namespace frames_detail {

// One trace line for a path already in its shown form.
std::string frameLine(const char *functionName, const std::string &pathText, std::int32_t line, std::int32_t column) {
  // A method of a script's class is shown as the program names it, without
  // the file key of its registered class name.
  const std::string name = functionName == nullptr || *functionName == '\0' ? std::string("<anonymous>")
                                                                            : withoutFileKeys(functionName);
  std::string out;
  if (line > 0 && column > 0) {
    out.append("    at ").append(name).append("(").append(pathText.empty() ? "<unknown>" : pathText);
    out.append(" [column ").append(std::to_string(column)).append(", line ").append(std::to_string(line));
    out.append("])\n");
    return out;
  }
  out.append("    while ").append(name);
  if (!pathText.empty()) out.append("(").append(pathText).append(")");
  out.append("\n");
  return out;
}

} // namespace frames_detail

std::string formatStackFrameLine(const char *functionName, std::string_view path, std::int32_t line,
                                 std::int32_t column) {
  const std::string pathText = path.empty() ? std::string() : compiler::displaySourcePath(std::string(path));
  return frames_detail::frameLine(functionName, pathText, line, column);
}

std::string captureStackTrace() {
  std::vector<CapturedFrame> frames;
  captureStackFrames(frames);
  return formatStackFrames(frames);
}

void captureStackFrames(std::vector<CapturedFrame> &out) {
  out.clear();
  const frames_detail::CallStack &stack = frames_detail::callStack();
  for (std::int32_t i = stack.callDepth - 1; i >= 0; --i) {
    const frames_detail::CallFrame &frame = stack.callFrames[i];
    const std::string_view path = frame.sourcePath == nullptr ? std::string_view() : frame.sourcePath;
    const SourceLocation location = displaySourceLocation(path);
    const std::string_view framePath = location.path.empty() ? path : std::string_view(location.path);
    out.push_back({internName(frame.functionName == nullptr ? std::string_view() : frame.functionName),
                   internName(framePath), location.line > 0 ? location.line : frame.line,
                   location.column > 0 ? location.column : frame.column});
  }
}

std::string formatStackFrames(const std::vector<CapturedFrame> &frames) {
  if (frames.empty()) return {};
  frames_detail::refreshShownPaths();
  std::string trace;
  for (const CapturedFrame &frame : frames)
    trace += frames_detail::frameLine(frame.functionName->c_str(),
                                      frame.path->empty() ? std::string() : frames_detail::shownPath(*frame.path),
                                      frame.line, frame.column);
  return trace;
}

std::string prependCallSiteFrame(const std::string &trace, const SourceLocation &location) {
  if (location.path.empty()) return trace;
  const char *name = location.functionName.empty() ? "eval" : location.functionName.c_str();
  return formatStackFrameLine(name, location.path, location.line, location.column) + trace;
}

void reportStackOverflow() {
  setPendingRuntimeError(kOtherErrorKind, kStackOverflowMessage);
  std::fputs(kStackOverflowMessage, stderr);
  std::fputc('\n', stderr);
  const std::string trace = pendingStackTrace();
  if (!trace.empty()) std::fwrite(trace.data(), 1, trace.size(), stderr);
  std::fflush(stderr);
}

void pushCallSite(SourceLocation location) { frames_detail::callSiteStack.push_back(std::move(location)); }

void pushCallSite(const std::string &path, std::int32_t line, std::int32_t column) {
  SourceLocation location;
  location.path = std::move(frames_detail::spareCallSitePath);
  location.path.assign(path);
  location.line = line;
  location.column = column;
  frames_detail::callSiteStack.push_back(std::move(location));
}

void popCallSite() {
  if (frames_detail::callSiteStack.empty()) return;
  frames_detail::spareCallSitePath = std::move(frames_detail::callSiteStack.back().path);
  frames_detail::callSiteStack.pop_back();
}

bool callSiteStackEmpty() { return frames_detail::callSiteStack.empty(); }

SourceLocation topCallSite() {
  return frames_detail::callSiteStack.empty() ? SourceLocation{} : frames_detail::callSiteStack.back();
}

void recordEvalUnitOrigin(const std::string &unitPath, SourceLocation origin) {
  frames_detail::EvalUnitOrigins &origins = frames_detail::evalUnitOrigins();
  std::lock_guard lock(origins.mutex);
  origins.origins[unitPath] = std::move(origin);
}

bool findEvalUnitOrigin(std::string_view unitPath, SourceLocation &origin) {
  frames_detail::EvalUnitOrigins &origins = frames_detail::evalUnitOrigins();
  std::lock_guard lock(origins.mutex);
  auto found = origins.origins.find(std::string(unitPath));
  if (found == origins.origins.end()) return false;
  origin = found->second;
  return true;
}

} // namespace zolv::runtime

namespace frames = zolv::runtime::frames_detail;

extern "C" {

std::int32_t Zolv_enterCall(const char *functionName, const char *sourcePath, std::int64_t line, std::int64_t column) {
  frames::CallStack &stack = frames::callStack();
  if (stack.callDepth >= zolv::runtime::kCallStackCapacity) {
    if (Zolv_hasPendingError() == 0) zolv::runtime::reportStackOverflow();
    return 0;
  }
  if (!frames::stackSpaceLeft()) return 0;
  if (stack.callFrames == nullptr && !frames::allocateCallFrames(stack)) return 0;
  frames::CallFrame &frame = stack.callFrames[stack.callDepth++];
  frame.functionName = functionName;
  frame.sourcePath = sourcePath;
  frame.line = static_cast<std::int32_t>(line);
  frame.column = static_cast<std::int32_t>(column);
  if (frame.locals != nullptr) frames::dropLocals(frame);
  return 1;
}

void *Zolv_enterFrame(const char *functionName, const char *sourcePath, std::int64_t line, std::int64_t column) {
  if (Zolv_enterCall(functionName, sourcePath, line, column) == 0) return nullptr;
  return &frames::callStack().callFrames[frames::callStack().callDepth - 1];
}

std::int32_t Zolv_checkStack() { return frames::stackSpaceLeft() ? 1 : 0; }

// The words lie in this function's own frame, which starts just below the
// caller's; none at or below the thread's stack floor is touched (nor any
// before the thread has read its floor), so the clearing never reaches past
// the room kept above the end of the stack. They are read and written
// through volatile accesses, as what earlier frames left there.
[[gnu::noinline]] void Zolv_clearDeadStack() {
  constexpr std::size_t kWords = 256;
  constexpr std::size_t kCleanRun = 16;
  volatile std::uint64_t words[kWords];
  std::size_t zeros = 0;
  const std::uintptr_t floor = zolv::runtime::errors_detail::pendingBlock.stackFloor;
  for (std::size_t i = kWords; i-- > 0 && zeros < kCleanRun;) {
    if (reinterpret_cast<std::uintptr_t>(&words[i]) <= floor) break;
    if (words[i] == 0) {
      ++zeros;
    } else {
      words[i] = 0;
      zeros = 0;
    }
  }
}

void Zolv_exitCall() {
  frames::CallStack &stack = frames::callStack();
  if (stack.callDepth == 0) return;
  frames::CallFrame &frame = stack.callFrames[--stack.callDepth];
  if (frame.locals != nullptr) frames::dropLocals(frame);
}

void Zolv_updateCurrentCallSite(const char *sourcePath, std::int64_t line, std::int64_t column) {
  frames::CallStack &stack = frames::callStack();
  if (stack.callDepth == 0) return;
  frames::CallFrame &frame = stack.callFrames[stack.callDepth - 1];
  if (sourcePath != nullptr && *sourcePath != '\0') frame.sourcePath = sourcePath;
  if (line > 0) frame.line = static_cast<std::int32_t>(line);
  if (column > 0) frame.column = static_cast<std::int32_t>(column);
}

void Zolv_touchCall() { ++frames::touchCount; }

void Zolv_bindCallLocal_i64(const char *name, const char *declaredType, std::int32_t readonly, std::int64_t value) {
  frames::bindLocal(name, 1, declaredType, readonly, [&](zolv::runtime::CallLocal &local) { local.intWord = value; });
}

void Zolv_bindCallLocal_double(const char *name, const char *declaredType, std::int32_t readonly, double value) {
  frames::bindLocal(name, 2, declaredType, readonly, [&](zolv::runtime::CallLocal &local) { local.doubleWord = value; });
}

void Zolv_bindCallLocal_i1(const char *name, const char *declaredType, std::int32_t readonly, std::int32_t value) {
  frames::bindLocal(name, 3, declaredType, readonly, [&](zolv::runtime::CallLocal &local) { local.intWord = value != 0 ? 1 : 0; });
}

void Zolv_bindCallLocal_ptr(const char *name, const char *declaredType, std::int32_t readonly, void *value) {
  frames::bindLocal(name, 4, declaredType, readonly, [&](zolv::runtime::CallLocal &local) { local.pointerWord = value; });
}

std::int64_t Zolv_getCallLocal_i64(const char *name) {
  const zolv::runtime::CallLocal *local = zolv::runtime::findCallLocal(name);
  return local == nullptr ? 0 : local->intWord;
}

double Zolv_getCallLocal_double(const char *name) {
  const zolv::runtime::CallLocal *local = zolv::runtime::findCallLocal(name);
  return local == nullptr ? 0.0 : local->doubleWord;
}

std::int32_t Zolv_getCallLocal_i1(const char *name) {
  const zolv::runtime::CallLocal *local = zolv::runtime::findCallLocal(name);
  return local != nullptr && local->intWord != 0 ? 1 : 0;
}

void *Zolv_getCallLocal_ptr(const char *name) {
  const zolv::runtime::CallLocal *local = zolv::runtime::findCallLocal(name);
  return local == nullptr ? nullptr : local->pointerWord;
}

} // extern "C"
