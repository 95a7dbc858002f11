// Byte and text access by path, writers held open behind a handle, console
// text and the terminal's width.
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/PathText.h"
#include "runtime/lib/io/WholeFiles.h"

#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/core/objects/NativeFields.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace zolv::runtime {

namespace {

// One open writer: a stdio stream (so the process's exit flushes it) and the
// mutex that serialises its writes.
struct FileWriterState {
  std::mutex mutex;
  std::FILE *stream = nullptr;
  // Runs when the last shared owner lets go. closeHandle sets the stream to null after its own
  // fclose, so the stream is not closed a second time here.
  ~FileWriterState() {
    if (stream != nullptr) std::fclose(stream);
  }
};

struct FileWriterRegistry {
  std::mutex mutex;
  // Shared ownership lets a write that has already looked up its state finish with it even when
  // closeHandle takes the entry out of the map meanwhile.
  std::unordered_map<std::int64_t, std::shared_ptr<FileWriterState>> writers;
  // Handles start at 1 and count up, which leaves 0 free as the answer of a failed open and means
  // a closed handle's number is not given out again.
  std::atomic<std::int64_t> nextHandle{1};
};

// Never destroyed: a writer a script leaves open keeps its stream until the
// process ends, and exit's flush of every stdio stream writes its bytes.
FileWriterRegistry &fileWriterRegistry() {
  static FileWriterRegistry *registry = new FileWriterRegistry();
  return *registry;
}

// The registry's mutex covers just the lookup. Callers lock the state's own mutex afterwards, so a
// slow write to one file does not hold up writers of other files.
std::shared_ptr<FileWriterState> lookupFileWriter(std::int64_t handle) {
  if (handle > 0) {
    FileWriterRegistry &registry = fileWriterRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.writers.find(handle);
    if (found != registry.writers.end()) return found->second;
  }
  Zolv_raise(raised::IOException, "File writer is closed");
  return nullptr;
}

char *emptyText() { return newRuntimeString(std::string_view()); }

bool consoleReadFailed() {
  if (std::ferror(stdin) == 0) return false;
  // The error mark of a stdio stream stays set until it is cleared; without this, later reads
  // would be reported as failed because of this one.
  std::clearerr(stdin);
  Zolv_raise(raised::IOException, "Unable to read from standard input");
  return true;
}

// Application.in, out and err: one console reader or writer each, made on
// the first read and kept in a collector root for the rest of the process.
// An object is kept only once its class is registered (the compiler loads
// the console classes with any read of the three), so an early read never
// leaves a classless object behind.
struct ConsoleObjectSlots {
  std::mutex mutex;
  bool rooted = false;
  void *objects[3] = {nullptr, nullptr, nullptr};
};

ConsoleObjectSlots &consoleObjectSlots() {
  static ConsoleObjectSlots *slots = new ConsoleObjectSlots();
  return *slots;
}

enum ConsoleObjectIndex { ConsoleInput = 0, ConsoleOutput = 1, ConsoleError = 2 };

void *consoleObject(ConsoleObjectIndex index) {
  ConsoleObjectSlots &slots = consoleObjectSlots();
  std::lock_guard lock(slots.mutex);
  if (!slots.rooted) {
    // The collector is given the addresses of the slots, which stay valid because the structure is
    // allocated once and not freed. The rooted flag, read and set under the mutex, keeps a later
    // call from registering them twice.
    for (void *&slot : slots.objects) Zolv_gcRegisterRootSlot(&slot);
    slots.rooted = true;
  }
  if (slots.objects[index] != nullptr) return slots.objects[index];
  const char *className = index == ConsoleInput ? "zolv.io.ConsoleTextReader" : "zolv.io.ConsoleTextWriter";
  void *object = Zolv_allocObject(className);
  if (object == nullptr) {
    Zolv_raise(raised::OutOfMemoryError, "out of memory making the console text object");
    return nullptr;
  }
  if (index == ConsoleError) nf::writeInt<NativeField::IoToError>(object, 1);
  bool registered = false;
  {
    RegistryLock registry;
    registered = findRuntimeType(className) != nullptr;
  }
  // For a class not yet registered the new object is returned but not stored, so the next read
  // makes another one.
  if (registered) slots.objects[index] = object;
  return object;
}

} // namespace

extern "C" {

bool zolv_io_FileInputStream__existsPath(const char *text) {
  fs::path path;
  // Null or empty text answers false with no error, while text that cannot be converted answers
  // false with a pending IOException. The caller tells the two apart by the pending error.
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) return false;
  return pathEntryExists(path);
}

bool zolv_io_FileInputStream__isRegularPath(const char *text) {
  fs::path path;
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) return false;
  return pathKindOf(path) == PathKind::File;
}

// Answers 0 for a missing file as well as for an empty one, so the size alone does not show that
// the file exists.
std::int64_t zolv_io_FileInputStream__sizePath(const char *text) {
  fs::path path;
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) return 0;
  platform::FileStat status;
  if (!platform::statFile(path, status)) return 0;
  return static_cast<std::int64_t>(status.size);
}

// Answers the number of bytes copied to the target; 0 stands for a count of zero or less, nothing
// left to read, or a raised error. The bytes are gathered in a local buffer and copied after the
// whole read has succeeded, so a failed read does not leave the target half filled.
std::int64_t zolv_io_FileInputStream__readBytesPath(const char *text, std::int64_t offset, void *target,
                                                    std::int64_t count) {
  if (count <= 0) return 0;
  if (text == nullptr || text[0] == '\0') {
    Zolv_raise(raised::IOException, "File path is empty");
    return 0;
  }
  fs::path path;
  if (!convertPathOrRaise(text, path)) return 0;
  std::FILE *file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    Zolv_raise(raised::IOException, "Cannot open file");
    return 0;
  }
  const std::uint64_t start = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
  if (!platform::seekStreamFile(file, start)) {
    std::fclose(file);
    Zolv_raise(raised::IOException, "Cannot seek in file");
    return 0;
  }
  // The buffer is never larger than what the file still holds (a regular
  // file) or than what has been read so far plus one block (anything else).
  std::uint64_t wanted = static_cast<std::uint64_t>(count);
  // The status is taken from the open stream, not from the path, so it describes the very file
  // being read even if the path has come to name another one.
  platform::FileStat status;
  if (platform::streamFileStatus(file, status) && status.isRegularFile) {
    const std::uint64_t size = status.size;
    // With a size of 100, an offset of 90 and a count of 50, 10 bytes are wanted. The comparison
    // comes before the subtraction because the values are unsigned: an offset of 120 must give 0
    // and not wrap round to a huge number.
    const std::uint64_t remaining = size > static_cast<std::uint64_t>(start) ? size - start : 0;
    if (remaining < wanted) wanted = remaining;
  }
  std::vector<unsigned char> buffer;
  std::size_t filled = 0;
  while (filled < wanted) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - filled, 1 << 20));
    buffer.resize(filled + chunk);
    const std::size_t read = std::fread(buffer.data() + filled, 1, chunk, file);
    filled += read;
    // A short read means end of file or an error; the ferror test after the loops tells which.
    if (read < chunk) break;
  }
  // A regular file that grew meanwhile is read up to the count as well.
  if (filled == wanted && wanted < static_cast<std::uint64_t>(count) && std::feof(file) == 0) {
    while (filled < static_cast<std::uint64_t>(count)) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count) - filled, 65536));
      buffer.resize(filled + chunk);
      const std::size_t read = std::fread(buffer.data() + filled, 1, chunk, file);
      filled += read;
      if (read < chunk) break;
    }
  }
  // Read before fclose, after which the stream may no longer be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    Zolv_raise(raised::IOException, "Failed to read file");
    return 0;
  }
  if (filled == 0) return 0;
  std::string error;
  if (!copyBytesIntoByteArray(target, buffer.data(), filled, error)) {
    raiseByteArrayError(error);
    return 0;
  }
  return static_cast<std::int64_t>(filled);
}

char *zolv_io_FileInputStream__readTextFromOffsetPath(const char *text, std::int64_t offset) {
  if (offset <= 0) return readFileRuntimeText(text);
  std::string content;
  if (!readFileText(text, content)) return emptyText();
  // The offset counts bytes, not characters. One at or past the end gives the empty text without
  // an error.
  if (static_cast<std::uint64_t>(offset) >= content.size()) return emptyText();
  // An offset inside a character leaves the rest of that character at the
  // start, which is no UTF-8: refused as a file holding it is.
  const std::string_view rest = std::string_view(content).substr(static_cast<std::size_t>(offset));
  if (const std::int64_t bad = utf8ErrorOffset(rest); bad >= 0) {
    // The position is given relative to the whole file. For a file holding "é!", whose first
    // character takes two bytes, an offset of 1 leaves a stray continuation byte at 0 of the rest,
    // and the message names byte 1.
    Zolv_raise(raised::IOException, ("File is not valid UTF-8 at byte " + std::to_string(offset + bad)).c_str());
    return emptyText();
  }
  return newRuntimeStringOfInput(rest);
}

bool zolv_io_FileOutputStream__appendBytesPath(const char *path, void *bytes) { return appendFileBytes(path, bytes); }

char *zolv_io_FileReader__readAllTextPath(const char *path) { return readFileRuntimeText(path); }

char *zolv_io_FileReader__readPrefixPath(const char *path, std::int64_t maximum) {
  std::string content;
  if (!readFilePrefixText(path, maximum, content)) return emptyText();
  return newRuntimeStringOfInput(content);
}

bool zolv_io_FileWriter__appendPath(const char *path, const char *text) { return appendFileText(path, text); }

bool zolv_io_FileWriter__truncatePath(const char *path) { return truncateFile(path); }

bool zolv_io_FileWriter__writePath(const char *path, const char *text) {
  // The append runs only after a successful truncation. These are two separate calls, so the old
  // content is already gone when the new text is written.
  return truncateFile(path) && appendFileText(path, text);
}

// Answers a positive handle, or 0 after raising an IOException. A nonzero append keeps the
// existing content; 0 empties the file on opening.
std::int64_t zolv_io_FileWriter__openPath(const char *text, std::int64_t append) {
  if (text == nullptr || text[0] == '\0') {
    Zolv_raise(raised::IOException, "File path is empty");
    return 0;
  }
  fs::path path;
  if (!convertPathOrRaise(text, path)) return 0;
  // The state exists before the file is opened so that the stream has an owner from the start:
  // leaving early, even through an exception, closes it in the destructor.
  auto state = std::make_shared<FileWriterState>();
  state->stream = std::fopen(path.c_str(), append != 0 ? "abe" : "wbe");
  if (state->stream == nullptr) {
    Zolv_raise(raised::IOException, "Cannot open file for writing");
    return 0;
  }
  FileWriterRegistry &registry = fileWriterRegistry();
  const std::int64_t handle = registry.nextHandle.fetch_add(1);
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.writers.emplace(handle, std::move(state));
  return handle;
}

void zolv_io_FileWriter__writeHandle(std::int64_t handle, const char *text) {
  const std::shared_ptr<FileWriterState> state = lookupFileWriter(handle);
  if (!state) return;
  std::lock_guard<std::mutex> lock(state->mutex);
  const std::size_t size = text == nullptr ? 0 : std::strlen(text);
  // The stream is null when another thread closed the handle between the lookup and this lock. The
  // error mark is not cleared here, so after one failed write later writes to the handle raise as
  // well, even with empty text.
  if (state->stream == nullptr || (size != 0 && std::fwrite(text, 1, size, state->stream) != size) ||
      std::ferror(state->stream) != 0) {
    Zolv_raise(raised::IOException, "Failed to write file");
  }
}

void zolv_io_FileWriter__flushHandle(std::int64_t handle) {
  const std::shared_ptr<FileWriterState> state = lookupFileWriter(handle);
  if (!state) return;
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->stream == nullptr || std::fflush(state->stream) != 0 || std::ferror(state->stream) != 0) {
    Zolv_raise(raised::IOException, "Failed to flush file");
  }
}

void zolv_io_FileWriter__closeHandle(std::int64_t handle) {
  // Closing an invalid, unknown or already closed handle does nothing, whereas writing or flushing
  // through one raises an IOException.
  if (handle <= 0) return;
  std::shared_ptr<FileWriterState> state;
  {
    FileWriterRegistry &registry = fileWriterRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.writers.find(handle);
    if (found == registry.writers.end()) return;
    // The state is moved out before the erase destroys the map's entry. Once the entry is gone,
    // new lookups fail, and the flush below runs without holding the registry's mutex.
    state = std::move(found->second);
    registry.writers.erase(found);
  }
  // Waits for a write in progress on another thread. The guard is declared after state, so it
  // unlocks before the last reference can destroy the mutex.
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->stream == nullptr) return;
  if (std::fflush(state->stream) != 0 || std::ferror(state->stream) != 0) {
    // No return follows: the stream is closed even when the flush failed, so the error does not
    // leak the file.
    Zolv_raise(raised::IOException, "Failed to flush file before closing");
  }
  std::fclose(state->stream);
  state->stream = nullptr;
}

char *zolv_io_ConsoleTextReader__readLineNative() {
  // The line keeps the bytes after a NUL, so it is never cut short. An
  // interrupt that ends the wait is the program's next error.
  std::string line;
  if (!zolv::platform::readStandardInputLine(line)) return emptyText();
  // The order matters: a read error is reported first, and the text is checked for UTF-8 only when
  // the read itself went well.
  if (consoleReadFailed() || !standardInputIsUtf8(line)) return emptyText();
  return newRuntimeStringOfInput(line);
}

char *zolv_io_ConsoleTextReader__readAllTextNative() {
  std::string text;
  if (!zolv::platform::readStandardInputToEnd(text)) return emptyText();
  if (consoleReadFailed() || !standardInputIsUtf8(text)) return emptyText();
  return newRuntimeStringOfInput(text);
}

void zolv_io_ConsoleTextWriter__writeNative(const char *text, std::int64_t toError) {
  if (text == nullptr) return;
  std::FILE *stream = toError != 0 ? stderr : stdout;
  std::size_t remaining = std::strlen(text);
  const char *next = text;
  while (remaining > 0) {
    // fwrite may take part of the text, so the loop goes on from where it stopped; a write that
    // takes nothing is treated as a failure, which also keeps the loop from spinning.
    const std::size_t written = std::fwrite(next, 1, remaining, stream);
    if (written == 0) {
      Zolv_raise(raised::IOException, "Unable to write to the process output stream");
      return;
    }
    next += written;
    remaining -= written;
  }
  // Each call flushes, so the text has left stdio's buffer by the time a successful call returns.
  if (std::fflush(stream) != 0) Zolv_raise(raised::IOException, "Unable to flush the process output stream");
}

void *__zolv_propget_zolv_Application_in() { return consoleObject(ConsoleInput); }
void *__zolv_propget_zolv_Application_out() { return consoleObject(ConsoleOutput); }
void *__zolv_propget_zolv_Application_err() { return consoleObject(ConsoleError); }

// Asks the terminal first, then the COLUMNS variable, and falls back to 80.
std::int64_t zolv_unittest_TestConsoleReporter__terminalColumnsNative() {
  if (const unsigned columns = platform::standardStreamColumns(); columns > 0) return columns;
  const char *columns = std::getenv("COLUMNS");
  if (columns == nullptr || columns[0] == '\0') return 80;
  // strtoll sets errno on overflow but does not reset it on success, so an old value has to be
  // cleared first.
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(columns, &end, 10);
  // The whole variable must be one positive number: "120" gives 120, while "120x", "0" and "-5"
  // give 80.
  if (errno == ERANGE || end == columns || *end != '\0' || value <= 0) return 80;
  return value;
}

} // extern "C"

} // namespace zolv::runtime
