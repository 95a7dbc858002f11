// Call frames, call locals and stack traces.
//
// Every compiled function pushes a frame (name, source path, line, column)
// on entry, moves its position before calls, may bind its locals into the
// frame by name, and pops it on every exit. The stack holds 1,024 frames per
// thread; a push beyond it is the language's stack overflow. Push, pop and
// position updates index a fixed thread-local array and allocate nothing.
//
// A frame's locals live in a table created on the first bind; its nodes sit in
// rooted memory, so pointer locals stay reachable (the collector scans
// neither the ordinary heap nor thread-local storage).
//
// Shared state: `evalUnitOrigins` (eval unit path -> position of the eval or
// compile call that made it) under its own mutex. Everything else here is the
// calling thread's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

extern "C" {
std::int32_t Zolv_enterCall(const char *functionName, const char *sourcePath, std::int64_t line, std::int64_t column);
// Zolv_enterCall that gives the entered frame's address (null when the call
// is refused); it stays valid until the frame is left. Compiled code stores
// its call sites' positions into it (compiler/base/CallFrameLayout.h).
void *Zolv_enterFrame(const char *functionName, const char *sourcePath, std::int64_t line, std::int64_t column);
void Zolv_exitCall();
// 1 while the calling thread's machine stack has room for another call; 0,
// with the stack overflow pending, when it has not. A function without a
// call frame that may recurse compares its frame with the thread's stack
// floor on entry (PendingErrors.h) and asks this when it lies below it.
std::int32_t Zolv_checkStack();
// Zeroes the dead stack just below the caller's frame: the words that the
// frames of its finished calls left there, from the top down, until 16
// words in a row are zero already, 2 KiB are done or the thread's stack
// floor is reached (nothing before the thread has read it). The collector scans a
// stack conservatively, and a frame made later in that place keeps whatever
// its own code has not yet written over: an object address that a finished
// call left there would keep the object, and all it refers to, reachable.
// Compiled code calls it at each step of a loop whose body calls.
void Zolv_clearDeadStack();
void Zolv_updateCurrentCallSite(const char *sourcePath, std::int64_t line, std::int64_t column);
void Zolv_touchCall();
void Zolv_bindCallLocal_i64(const char *name, const char *declaredType, std::int32_t readonly, std::int64_t value);
void Zolv_bindCallLocal_double(const char *name, const char *declaredType, std::int32_t readonly, double value);
void Zolv_bindCallLocal_i1(const char *name, const char *declaredType, std::int32_t readonly, std::int32_t value);
void Zolv_bindCallLocal_ptr(const char *name, const char *declaredType, std::int32_t readonly, void *value);
std::int64_t Zolv_getCallLocal_i64(const char *name);
double Zolv_getCallLocal_double(const char *name);
std::int32_t Zolv_getCallLocal_i1(const char *name);
void *Zolv_getCallLocal_ptr(const char *name);
}

namespace zolv::runtime {

inline constexpr std::int32_t kCallStackCapacity = 1024;
inline constexpr const char *kStackOverflowMessage = "StackOverflowError: Stack overflow";

struct SourceLocation {
  std::string path;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string functionName;
};

struct CallLocal {
  std::int32_t kind = 0;  // 1 i64, 2 double, 3 i1, 4 pointer
  std::string declaredType;
  bool readonly = false;
  std::int64_t intWord = 0;
  double doubleWord = 0.0;
  void *pointerWord = nullptr;
};

class CallLocalTable;

// A copy of one open frame, for callers outside this file.
struct CallFrameView {
  const char *functionName;
  const char *sourcePath;
  std::int32_t line;
  std::int32_t column;
};

std::int32_t callDepth();
// Frame `index` counted from the outermost (0) to the innermost (depth - 1).
CallFrameView callFrameAt(std::int32_t index);
// Moves frame `index` (as for callFrameAt) to the line and column, as its
// own code moves it before a call; false when there is no such frame.
bool moveCallFrameTo(std::int32_t index, std::int32_t line, std::int32_t column);
std::int64_t callTouchCount();

std::string captureStackTrace();
// One frame of a trace as it stood when an error was raised, an eval
// position already put in place of the eval unit's; the texts are interned,
// so the record outlives the module whose code pushed the frame.
struct CapturedFrame {
  const std::string *functionName;
  const std::string *path;
  std::int32_t line;
  std::int32_t column;
};
// The frames of the calling thread, innermost first, into out (cleared
// first). The text is made only when someone reads it: formatting shows each
// path relative to the current directory, which costs a system call.
void captureStackFrames(std::vector<CapturedFrame> &out);
std::string formatStackFrames(const std::vector<CapturedFrame> &frames);
std::string formatStackFrameLine(const char *functionName, std::string_view path, std::int32_t line,
                                 std::int32_t column);
bool isEvalOrSupportSource(std::string_view path);
SourceLocation displaySourceLocation(std::string_view path);
std::string prependCallSiteFrame(const std::string &trace, const SourceLocation &location);
CallLocalTable *currentCallLocalTable();
const CallLocal *findCallLocal(const char *name);
// Copies of the innermost frame's locals in its table's order (none without
// a frame or a table). A pointer local's value is a copy, not a root.
std::vector<std::pair<std::string, CallLocal>> innermostFrameCallLocals();
void reportStackOverflow();

// The thread's call-site stack (pushed by reflective and eval calls).
void pushCallSite(SourceLocation location);
// The same for a site without a function name; the path's text is copied
// into storage the thread keeps between calls (no allocation per call).
void pushCallSite(const std::string &path, std::int32_t line, std::int32_t column);
void popCallSite();
bool callSiteStackEmpty();
SourceLocation topCallSite();

// The process-wide origins of eval units.
void recordEvalUnitOrigin(const std::string &unitPath, SourceLocation origin);
bool findEvalUnitOrigin(std::string_view unitPath, SourceLocation &origin);

} // namespace zolv::runtime
