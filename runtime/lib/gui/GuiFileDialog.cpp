/*
 * Shows a file chooser by running the zenity program and turns its exit code and output into a
 * list for the runtime. The extern "C" entry point copies its arguments into a FileDialogRequest,
 * fileDialogArguments makes the command line from it, runChooser runs the program, and
 * answeredPaths splits what it printed. The chooser runs on a helper thread while the calling
 * thread goes on serving its windows. A list with entries holds the filter index first and then
 * the paths; a cancelled or failed dialog gives an empty list.
 */
#include "runtime/lib/gui/GuiFileDialog.h"

#include "compiler/base/Utf8.h"
#include "platform/ChildProcess.h"
#include "platform/Interrupts.h"
#include "platform/ProgramRun.h"
#include "platform/display/DisplayConnection.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/GuiWindows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace zolv::runtime::gui::windows {
namespace {

// The separator between chosen files: a path holds no line feed that a
// chooser would let one type.
constexpr const char *pathSeparator = "\n";

// Makes a copy that no longer depends on the runtime's string; null counts as empty text.
std::string textOf(void *value) {
  return value == nullptr ? std::string() : std::string(static_cast<const char *>(value));
}

// The callers return an empty list right after raising. The step leads the message, as in
// "Configuring file filters failed: " followed by the reason.
void raiseDialogError(const char *step, const std::string &reason) {
  const std::string message = std::string(step != nullptr ? step : "File dialog") + " failed: " + reason;
  Zolv_raise(DialogExceptionType, message.c_str());
}

void *emptyList() { return zolv_collections_ArrayList_literal0(); }

// The chooser run on a thread of its own, which wakes the dialog's loop when
// the chooser has ended. It touches nothing of the collector's.
struct ChooserRun {
  // Borrowed from runChooser's caller, which keeps it until the helper thread has been joined.
  const zolv::platform::ChildProcessRequest *request = nullptr;
  // Written by the helper thread and read by the starting thread only after the join.
  zolv::platform::ChildProcessOutcome outcome;
  std::shared_ptr<GuiMessageQueue> queue;
  // Atomic because the serving loop reads it while the helper thread may be setting it.
  std::atomic<bool> ended{false};
};

void runChooserThread(ChooserRun *run) {
  run->outcome = zolv::platform::spawnProcess(*run->request);
  // The flag is set after the outcome is stored and before the signal. Signalling first could wake
  // the loop while the flag is still false, and it might then go back to waiting with no further
  // signal to come.
  run->ended.store(true);
  run->queue->wake().signal();
}

// Runs the chooser to its end. While it is open this thread keeps serving
// its windows (the owner takes no input); without a display, or when no
// thread can be started, it just waits.
zolv::platform::ChildProcessOutcome runChooser(const zolv::platform::ChildProcessRequest &request,
                                               NativeWindowId owner) {
  if (!zolv::platform::display::displayIsOpen()) return zolv::platform::spawnProcess(request);
  // The helper thread holds a pointer to this local, so the function must not return while that
  // thread runs.
  ChooserRun run;
  run.request = &request;
  run.queue = currentThreadQueue();
  std::thread thread;
  try {
    thread = std::thread(runChooserThread, &run);
  } catch (const std::system_error &) {
    return zolv::platform::spawnProcess(request);
  }
  // The loop ends on the flag and not on the wake signal alone, since other messages can wake the
  // queue too.
  serveWindowsWhileModal(owner, [&run] { return run.ended.load(); });
  // The flag may be seen while the helper is still signalling the queue; joining waits until it no
  // longer uses the run.
  thread.join();
  // The outcome is a member of a local, which a plain return would copy, so it is moved
  // explicitly.
  return std::move(run.outcome);
}

} // namespace

// Each entry is passed as an argument of its own, beginning with the program itself. The kind
// decides the mode: 1 saves, 2 picks a folder, anything else opens files.
std::vector<std::string> fileDialogArguments(const FileDialogRequest &request, const std::string &program) {
  std::vector<std::string> arguments{program, "--file-selection"};
  if (!request.title.empty()) arguments.push_back("--title=" + request.title);
  if (request.ownerWindow != 0) {
    arguments.push_back("--modal");
    arguments.push_back("--attach=" + std::to_string(request.ownerWindow));
  }
  switch (request.kind) {
  case 1:
    arguments.push_back("--save");
    if (request.confirmOverwrite) arguments.push_back("--confirm-overwrite");
    break;
  case 2: arguments.push_back("--directory"); break;
  default:
    if (request.allowMultiple) {
      arguments.push_back("--multiple");
      arguments.push_back(std::string("--separator=") + pathSeparator);
    }
    break;
  }
  // Folder and suggested name share one option: "/tmp" and "a.txt" become "--filename=/tmp/a.txt".
  // The added slash keeps them from running together as "/tmpa.txt".
  std::string start;
  if (!request.initialFolder.empty()) {
    start = request.initialFolder;
    if (start.back() != '/') start += '/';
  }
  if (request.kind == 1 && !request.suggestedName.empty()) start += request.suggestedName;
  if (!start.empty()) arguments.push_back("--filename=" + start);
  if (request.kind != 2) {
    for (const FileDialogFilter &filter : request.filters) {
      // Patterns come in separated by semicolons and go out separated by spaces: the name "Images"
      // with "*.png;*.jpg" gives "--file-filter=Images | *.png *.jpg". An empty pattern matches
      // everything.
      std::string patterns = filter.patterns.empty() ? "*" : filter.patterns;
      std::replace(patterns.begin(), patterns.end(), ';', ' ');
      arguments.push_back("--file-filter=" + (filter.name.empty() ? std::string("Files") : filter.name) + " | " +
                          patterns);
    }
  }
  return arguments;
}

// The index comes from the request, held to the filters that exist: with three filters, 5 becomes
// 2 and -1 becomes 0.
std::int64_t answeredFilterIndex(const FileDialogRequest &request) {
  if (request.kind == 2 || request.filters.empty()) return 0;
  return std::clamp<std::int64_t>(request.filterIndex, 0, static_cast<std::int64_t>(request.filters.size()) - 1);
}

// Trailing line breaks are removed first, so the one that ends the output doesn't count as a
// separator and add an empty last path.
std::vector<std::string> answeredPaths(const FileDialogRequest &request, const std::string &output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<std::string> paths;
  if (request.kind == 0 && request.allowMultiple) {
    std::size_t begin = 0;
    // The test includes the end of the text, so empty output still yields one empty path, which
    // the caller reports as an error. For "/a\n/b" the starts are 0 and 3, and the next one, 6,
    // ends the loop.
    while (begin <= text.size()) {
      std::size_t end = text.find(pathSeparator, begin);
      if (end == std::string::npos) end = text.size();
      paths.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
  } else {
    paths.push_back(text);
  }
  if (request.kind == 1 && !request.defaultExtension.empty() && !paths.empty() && !paths[0].empty()) {
    std::string &path = paths[0];
    const std::size_t slash = path.rfind('/');
    // Only the part after the last slash is searched for a dot, so a dot in a folder name doesn't
    // count. With the extension "txt", "/tmp/x.d/report" becomes "/tmp/x.d/report.txt", while
    // "/tmp/notes.md" stays as it is.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) path += "." + request.defaultExtension;
  }
  return paths;
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

extern "C" void *zolv_gui_windows_dialogs_NativeFileDialog_show(void *owner, std::int64_t kind, void *title,
                                                                void *initialFolder, void *filters,
                                                                std::int64_t filterIndex, bool allowMultiple,
                                                                void *suggestedName, void *defaultExtension,
                                                                bool confirmOverwrite) {
  // Keeps the filter list rooted for the collector for the whole call; the text arguments are
  // copied instead.
  zolv::runtime::GcRootSlotGuard keepFilters(filters);
  gw::FileDialogRequest request;
  request.kind = kind;
  request.title = gw::textOf(title);
  request.initialFolder = gw::textOf(initialFolder);
  request.filterIndex = filterIndex;
  request.allowMultiple = allowMultiple;
  request.confirmOverwrite = confirmOverwrite;
  // A title that is not well-formed UTF-8 is merely left out, whereas a bad folder or filter below
  // ends the call with an error.
  if (!zolv::utf8::isWellFormed(request.title)) request.title.clear();
  if (!request.initialFolder.empty() && !zolv::utf8::isWellFormed(request.initialFolder)) {
    gw::raiseDialogError("Setting the initial folder", std::strerror(EINVAL));
    return gw::emptyList();
  }
  if (kind != 2 && filters != nullptr) {
    const std::int64_t size = zolv_collections_ArrayList_size(filters);
    // The list is flat, a name followed by its patterns. Testing i + 1 leaves out a last name that
    // has no patterns.
    for (std::int64_t i = 0; i + 1 < size; i += 2) {
      gw::FileDialogFilter filter;
      filter.name = gw::textOf(zolv_collections_ArrayList_operator_index(filters, i));
      filter.patterns = gw::textOf(zolv_collections_ArrayList_operator_index(filters, i + 1));
      if (!zolv::utf8::isWellFormed(filter.name) || !zolv::utf8::isWellFormed(filter.patterns)) {
        gw::raiseDialogError("Configuring file filters", std::strerror(EINVAL));
        return gw::emptyList();
      }
      request.filters.push_back(std::move(filter));
    }
  }
  if (kind == 1) {
    request.suggestedName = gw::textOf(suggestedName);
    if (!zolv::utf8::isWellFormed(request.suggestedName)) request.suggestedName.clear();
    std::string extension = gw::textOf(defaultExtension);
    // Leading dots go because answeredPaths adds its own: ".txt" becomes "txt", and an extension
    // of dots alone becomes empty, which means none is added.
    extension.erase(0, extension.find_first_not_of('.') == std::string::npos ? extension.size()
                                                                             : extension.find_first_not_of('.'));
    if (zolv::utf8::isWellFormed(extension)) request.defaultExtension = extension;
  }
  if (owner != nullptr) {
    // Without a known window state the owner stays 0, and the chooser is started neither modal nor
    // attached.
    if (auto state = gw::findWindowState(owner, false)) request.ownerWindow = state->hwnd;
  }
  const std::filesystem::path program = zolv::platform::findProgram("zenity");
  if (program.empty()) {
    gw::raiseDialogError("Displaying the file dialog", std::strerror(ENOENT));
    return gw::emptyList();
  }
  zolv::platform::ChildProcessRequest child;
  child.arguments = gw::fileDialogArguments(request, program.string());
  // The chooser runs on a helper of this thread: an interrupt that ends this
  // thread's waits ends it too.
  child.endOnAnyInterrupt = zolv::platform::interruptCanEndWaitsHere();
  const zolv::platform::ChildProcessOutcome outcome = gw::runChooser(child, request.ownerWindow);
  // A window's handler raised while the chooser was open: that error is the
  // answer, the chooser's is dropped.
  if (zolv::runtime::hasPendingError()) return gw::emptyList();
  if (!outcome.failure.empty()) {
    gw::raiseDialogError("Displaying the file dialog", outcome.failure);
    return gw::emptyList();
  }
  if (outcome.exitCode == 1) return gw::emptyList();  // cancelled
  if (outcome.exitCode != 0) {
    std::string reason = outcome.error;
    // Line ends and spaces are trimmed before the last line is looked for; otherwise a final line
    // feed would make that line empty.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
      reason.pop_back();
    const std::size_t lastLine = reason.rfind('\n');
    // Of several lines of error output only the last becomes the reason.
    if (lastLine != std::string::npos) reason.erase(0, lastLine + 1);
    if (reason.empty()) reason = "the file chooser ended with exit code " + std::to_string(outcome.exitCode);
    gw::raiseDialogError("Displaying the file dialog", reason);
    return gw::emptyList();
  }
  const std::vector<std::string> paths = gw::answeredPaths(request, outcome.output);
  void *list = Zolv_allocObject("ArrayList");
  // The list is rooted before the strings below are allocated, as an allocation may run the
  // collector.
  zolv::runtime::GcRootSlotGuard keepList(list);
  // The index is stored as text, so the list holds strings throughout; for one chosen file it has
  // two entries.
  zolv_collections_ArrayList_add(list, zolv::runtime::newRuntimeString(std::to_string(gw::answeredFilterIndex(request))));
  for (const std::string &path : paths) {
    if (path.empty()) {
      Zolv_raise(gw::DialogExceptionType, "The operating-system dialog returned an empty path");
      // The partly filled list is dropped, so an error never comes with some of the paths.
      return gw::emptyList();
    }
    zolv_collections_ArrayList_add(list, zolv::runtime::newRuntimeString(path));
  }
  return list;
}
