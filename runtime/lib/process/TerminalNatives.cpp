// The natives of zolv.gui.terminal.Terminal: raw input as event texts, raw
// output, and the window size. There is one terminal per process, so the
// state is process-wide (terminalState, guarded by its mutex; the natives
// run on language threads, and a read holds the mutex only around the
// queue, never while it waits).
//
// Input mode puts standard input in raw mode (platform::RawTerminalMode: no
// line editing, echo or signal keys, so Ctrl+C arrives as "QUIT") and turns
// on mouse reports (buttons 1000, all motion 1003, SGR coordinates 1006).
// The end native, and every way the process ends, set the terminal back.
#include "runtime/lib/process/TerminalNatives.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/Interrupts.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/process/TerminalEvents.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace terminal_natives_detail {

constexpr const char *kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char *kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeWaitMilliseconds = 30;

struct TerminalState {
  std::mutex mutex;
  std::unique_ptr<platform::RawTerminalMode> rawMode;
  // A resize interrupts the wait of a read.
  std::unique_ptr<platform::ResizeEndsWaits> resizeEndsWaits;
  bool outputFlushed = false;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::string pending;
  TerminalEventQueue queue;
};

TerminalState &terminalState() {
  static auto *state = new TerminalState();
  return *state;
}

void writeAllBytes(const char *bytes, std::size_t length) {
  const auto done = static_cast<std::size_t>(platform::writeStandardOutput(bytes, length));
  if (done < length) {
    std::fwrite(bytes + done, 1, length - done, stdout);
    std::fflush(stdout);
  }
}

void refreshSize(TerminalState &state) {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  if (!platform::standardTerminalSize(columns, rows)) return;
  if (columns > 0) state.columns = columns;
  if (rows > 0) state.rows = rows;
}

// Mouse reports off when the terminal is set back at the end of the process.
void mouseReportsOffAtExit() {
  TerminalState &state = terminalState();
  if (state.rawMode && state.rawMode->active()) {
    (void)platform::writeStandardOutput(kMouseOff, std::char_traits<char>::length(kMouseOff));
    state.rawMode->restore();
  }
}

bool beginInputMode(TerminalState &state) {
  if (state.rawMode && state.rawMode->active()) return true;
  if (!state.outputFlushed) {
    std::fflush(stdout);
    state.outputFlushed = true;
  }
  auto mode = std::make_unique<platform::RawTerminalMode>();
  if (!mode->active()) return false;
  state.rawMode = std::move(mode);
  state.resizeEndsWaits = std::make_unique<platform::ResizeEndsWaits>();
  static const bool registered = (std::atexit(mouseReportsOffAtExit), true);
  (void)registered;
  writeAllBytes(kMouseOn, std::char_traits<char>::length(kMouseOn));
  state.pending.clear();
  state.queue.clear();
  refreshSize(state);
  return true;
}

void endInputMode(TerminalState &state) {
  if (state.rawMode && state.rawMode->active()) {
    writeAllBytes(kMouseOff, std::char_traits<char>::length(kMouseOff));
    state.resizeEndsWaits.reset();
  }
  state.rawMode.reset();
  state.outputFlushed = false;
  state.columns = state.rows = 0;
  state.pending.clear();
  state.queue.clear();
}

} // namespace terminal_natives_detail

} // namespace zolv::runtime

namespace tnd = zolv::runtime::terminal_natives_detail;
namespace rt = zolv::runtime;

extern "C" {

void zolv_gui_terminal_Terminal__beginInputMode() {
  tnd::TerminalState &state = tnd::terminalState();
  std::lock_guard<std::mutex> lock(state.mutex);
  (void)tnd::beginInputMode(state);
}

void zolv_gui_terminal_Terminal__endInputMode() {
  tnd::TerminalState &state = tnd::terminalState();
  std::lock_guard<std::mutex> lock(state.mutex);
  tnd::endInputMode(state);
}

void *zolv_gui_terminal_Terminal__readEvent(std::int64_t timeoutMilliseconds) {
  tnd::TerminalState &state = tnd::terminalState();
  std::string event;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!tnd::beginInputMode(state)) return rt::newRuntimeString(std::string_view());
    if (state.queue.popInto(event)) return rt::newRuntimeString(event);
  }
  // 0 for a negative time-out, no limit from 4,294,967,295 on.
  const bool unlimited = timeoutMilliseconds >= 4294967295LL;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(unlimited ? 0 : std::max<std::int64_t>(timeoutMilliseconds, 0));
  bool waitAtAll = unlimited || timeoutMilliseconds > 0;
  for (;;) {
    int wait = 0;
    if (waitAtAll && unlimited) {
      wait = -1;
    } else if (waitAtAll) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF));
    }
    // An interrupt ends the wait (with no event): the program's next error
    // test takes it.
    if (zolv::platform::interruptEndsWaitsHere()) return rt::newRuntimeString(std::string_view());
    const zolv::platform::StandardInputWait ready = zolv::platform::waitStandardInputOrInterrupt(wait);
    if (zolv::platform::interruptEndsWaitsHere()) return rt::newRuntimeString(std::string_view());
    std::lock_guard<std::mutex> lock(state.mutex);
    if (ready == zolv::platform::StandardInputWait::Failed) return rt::newRuntimeString(std::string_view());
    if (ready == zolv::platform::StandardInputWait::Signal) {
      tnd::refreshSize(state);  // a resize (SIGWINCH) gives no event
      continue;
    }
    const bool readable = ready == zolv::platform::StandardInputWait::Ready;
    if (readable) {
      char block[256];
      const std::int64_t got = zolv::platform::readStandardInput(block, sizeof block);
      if (got <= 0) return rt::newRuntimeString(std::string_view());
      state.pending.append(block, static_cast<std::size_t>(got));
    }
    // A sequence cut in two: its rest is waited for a moment.
    const int settle = !state.pending.empty() && state.pending.back() == '\x1b' ? tnd::kEscapeWaitMilliseconds : 0;
    const bool moreComing = readable && zolv::platform::standardInputWithin(settle);
    rt::decodeTerminalInput(state.pending, !moreComing, state.queue);
    if (state.queue.popInto(event)) return rt::newRuntimeString(event);
    if (ready == zolv::platform::StandardInputWait::TimedOut) return rt::newRuntimeString(std::string_view());
    // Input that gave no event: look once more without waiting.
    waitAtAll = false;
  }
}

void zolv_gui_terminal_Terminal__writeRaw(void *text) {
  if (text == nullptr) return;
  tnd::TerminalState &state = tnd::terminalState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.outputFlushed) {
      std::fflush(stdout);
      state.outputFlushed = true;
    }
  }
  const char *bytes = static_cast<const char *>(text);
  tnd::writeAllBytes(bytes, std::char_traits<char>::length(bytes));
}

void *__zolv_propget_zolv_gui_terminal_Terminal_size() {
  tnd::TerminalState &state = tnd::terminalState();
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!(state.rawMode && state.rawMode->active()) || state.columns <= 0 || state.rows <= 0) tnd::refreshSize(state);
    columns = state.columns > 0 ? state.columns : 80;
    rows = state.rows > 0 ? state.rows : 25;
  }
  void *tuple = Zolv_allocObject("Tuple");
  if (tuple == nullptr) return nullptr;
  void *first = Zolv_allocObject("UInt");
  void *second = Zolv_allocObject("UInt");
  Zolv_setField_i64(first, "_value", columns);
  Zolv_setField_i64(second, "_value", rows);
  Zolv_setField_ptr(tuple, "_0", first);
  Zolv_setField_ptr(tuple, "_1", second);
  Zolv_setField_i64(tuple, "size", 2);
  return tuple;
}

void __zolv_propset_zolv_gui_terminal_Terminal_size(void *) {
  Zolv_raise(raised::ReadOnlyException, "Property Terminal.size is read-only");
}

} // extern "C"
