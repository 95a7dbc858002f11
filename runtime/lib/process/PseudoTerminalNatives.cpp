// The natives of zolv.process.PseudoTerminal: programs on pseudo-terminals,
// known to the script by ids 1, 2, 3 ... from a process-wide table.
//
// pseudoTerminalTable: id -> shared entry, under one mutex held only for
// lookups, the insertion and the removal. An operation takes a shared
// reference to its entry and works outside the mutex; the entry's descriptor
// is closed, and its program killed and reaped, when the last reference goes,
// so a close never pulls the descriptor from under a read or write.
#include "runtime/lib/process/PseudoTerminalNatives.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/PseudoTerminal.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace pseudo_terminal_natives_detail {

// Owns one started program and its descriptor through shared_ptr, so the destructor is the one
// place that gives both up. A start fills child before the entry enters the table, and it isn't
// changed afterwards; the two flags are atomic because operations on several threads use them
// without the mutex.
struct PseudoTerminalEntry {
  platform::PseudoTerminalChild child;
  std::atomic<bool> running{true};
  // Tells the destructor that the program's end was already collected, since its pid may by then
  // belong to another process.
  std::atomic<bool> reaped{false};

  PseudoTerminalEntry() = default;
  // A copy would close the same descriptor a second time.
  PseudoTerminalEntry(const PseudoTerminalEntry &) = delete;
  PseudoTerminalEntry &operator=(const PseudoTerminalEntry &) = delete;
  ~PseudoTerminalEntry() { platform::closePseudoTerminal(child.master, child.pid, reaped.load()); }

  // Clears running once the program has ended; the answer.
  bool stillRunning() {
    // Once the end has been seen, the pid isn't asked about again.
    if (!running.load()) return false;
    if (platform::pseudoTerminalChildEnded(child.pid)) {
      // Stored before running is cleared, so a thread that sees running false also finds reaped
      // true.
      reaped.store(true);
      running.store(false);
    }
    return running.load();
  }
};

struct PseudoTerminalTable {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::shared_ptr<PseudoTerminalEntry>> entries;
  // Counts up and never goes back, so the id of a closed terminal finds nothing rather than a
  // newer one.
  std::int64_t nextId = 1;
};

PseudoTerminalTable &pseudoTerminalTable() {
  // Never deleted, so threads still inside a native while the process exits don't meet a destroyed
  // mutex or map.
  static auto *table = new PseudoTerminalTable();
  return *table;
}

std::shared_ptr<PseudoTerminalEntry> findPseudoTerminal(std::int64_t id) {
  PseudoTerminalTable &table = pseudoTerminalTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.entries.find(id);
  // The shared_ptr is copied while the lock is held; after that, a close can remove the entry
  // without ending the caller's use of it.
  return found == table.entries.end() ? nullptr : found->second;
}

std::uint16_t clampedSize(std::int64_t value, std::int64_t least) {
  // Clamped before narrowing: a bare cast would turn 65536 into 0, while this gives 65535. With
  // least 20, both 0 and -5 give 20.
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, least, 0xFFFF));
}

std::string defaultShell() {
  const char *shell = std::getenv("SHELL");
  // An empty SHELL counts as unset.
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

} // namespace pseudo_terminal_natives_detail

} // namespace zolv::runtime

namespace ptd = zolv::runtime::pseudo_terminal_natives_detail;

extern "C" {

// Starts the program before taking the mutex, so a slow start doesn't hold up operations on other
// terminals. The id becomes findable only once its entry is complete.
std::int64_t zolv_process_PseudoTerminal__startNative(void *command, void *workingDirectory, std::int64_t columns,
                                                       std::int64_t rows) {
  try {
    const char *commandText = static_cast<const char *>(command);
    const std::string program = commandText != nullptr && *commandText != '\0' ? commandText : ptd::defaultShell();
    const std::string directory = workingDirectory != nullptr ? static_cast<const char *>(workingDirectory) : "";
    zolv::platform::PseudoTerminalChild child;
    const auto failure = zolv::platform::startPseudoTerminal(program, directory, ptd::clampedSize(columns, 20),
                                                             ptd::clampedSize(rows, 6), child);
    if (failure == zolv::platform::PseudoTerminalFailure::Terminal) {
      Zolv_raise(raised::Exception, "PseudoTerminal: failed to create pseudo-terminal pipes");
      return 0;
    }
    if (failure == zolv::platform::PseudoTerminalFailure::Child) {
      Zolv_raise(raised::Exception, "PseudoTerminal: failed to create child process");
      return 0;
    }
    auto entry = std::make_shared<ptd::PseudoTerminalEntry>();
    // The entry now answers for the program: if the insertion below runs out of memory, unwinding
    // destroys the entry and so closes the terminal.
    entry->child = child;
    ptd::PseudoTerminalTable &table = ptd::pseudoTerminalTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::int64_t id = table.nextId++;
    table.entries.emplace(id, std::move(entry));
    return id;
  } catch (const std::bad_alloc &) {
    zolv::runtime::raiseOutOfMemoryError();
    return 0;
  }
}

void *zolv_process_PseudoTerminal__readNative(std::int64_t id) {
  std::string bytes;
  if (std::shared_ptr<ptd::PseudoTerminalEntry> entry = ptd::findPseudoTerminal(id)) {
    // Read without testing running, so output left by an ended program can still be fetched. The
    // check after it notes an end for later writes.
    bytes = zolv::platform::readPseudoTerminal(entry->child.master);
    (void)entry->stillRunning();
  }
  return zolv::runtime::newRuntimeString(bytes);
}

void zolv_process_PseudoTerminal__writeNative(std::int64_t id, void *text) {
  if (text == nullptr || *static_cast<const char *>(text) == '\0') return;
  std::shared_ptr<ptd::PseudoTerminalEntry> entry = ptd::findPseudoTerminal(id);
  // Looks at the flag alone: an end is noticed by a read or an isRunning call, not here.
  if (!entry || !entry->running.load()) return;
  zolv::platform::writePseudoTerminal(entry->child.master, static_cast<const char *>(text));
}

void zolv_process_PseudoTerminal__resizeNative(std::int64_t id, std::int64_t columns, std::int64_t rows) {
  if (std::shared_ptr<ptd::PseudoTerminalEntry> entry = ptd::findPseudoTerminal(id)) {
    // Same minimums as at the start: 10 by 3 becomes 20 by 6.
    zolv::platform::resizePseudoTerminal(entry->child.master, ptd::clampedSize(columns, 20), ptd::clampedSize(rows, 6));
  }
}

void zolv_process_PseudoTerminal__closeNative(std::int64_t id) {
  // Declared outside the block so that the mutex is already released when the entry goes; closing
  // it there would block every other terminal's lookup.
  std::shared_ptr<ptd::PseudoTerminalEntry> entry;
  {
    ptd::PseudoTerminalTable &table = ptd::pseudoTerminalTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.entries.find(id);
    if (found == table.entries.end()) return;
    entry = std::move(found->second);
    table.entries.erase(found);
  }
  // The last reference closes it (here, or in an operation still running).
}

bool zolv_process_PseudoTerminal__isRunningNative(std::int64_t id) {
  std::shared_ptr<ptd::PseudoTerminalEntry> entry = ptd::findPseudoTerminal(id);
  // Asking also collects an ended program. After a close the answer is false, even while another
  // thread's operation still holds the entry.
  return entry && entry->stillRunning();
}

} // extern "C"
