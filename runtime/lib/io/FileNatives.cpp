// Whole-file routines and the natives built on them: byte writers, folder
// listing, creation and recursive deletion, atomic replacement and the strict
// TOML read.
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/PathText.h"
#include "runtime/lib/io/WholeFiles.h"

#include "compiler/base/Utf8.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/ElementKinds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

namespace zolv::runtime {

namespace {

bool requirePathText(const char *path) {
  if (path == nullptr || path[0] == '\0') {
    Zolv_raise(raised::IOException, "File path is empty");
    return false;
  }
  return true;
}

// Writes every byte; false on an error.
bool writeAllToStream(std::FILE *file, const char *bytes, std::size_t size) {
  return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

bool openAndWrite(const char *path, const char *mode, const char *prefix, std::size_t prefixSize,
                  const char *bytes, std::size_t size) {
  fs::path converted;
  if (!convertPathOrRaise(path, converted)) return false;
  std::FILE *file = std::fopen(converted.c_str(), mode);
  if (file == nullptr) {
    Zolv_raise(raised::IOException, "Cannot open file for writing");
    return false;
  }
  bool good = writeAllToStream(file, prefix, prefixSize) && writeAllToStream(file, bytes, size);
  if (std::fclose(file) != 0) good = false;
  if (!good) {
    Zolv_raise(raised::IOException, "Failed to write file");
    return false;
  }
  return true;
}

} // namespace

void raiseByteArrayError(const std::string &message) {
  Zolv_raise(raised::TypeError, message.empty() ? "Expected Byte[]" : message.c_str());
}

bool readFileBytes(const char *path, std::string &out) {
  out.clear();
  if (!requirePathText(path)) return false;
  fs::path converted;
  if (!convertPathOrRaise(path, converted)) return false;
  const platform::FileDescriptor file = platform::openForReading(converted);
  if (!file) {
    Zolv_raise(raised::IOException, "Cannot open file");
    return false;
  }
  platform::FileStat status;
  std::size_t expected = 0;
  if (platform::descriptorStatus(file.get(), status) && status.isRegularFile) {
    expected = static_cast<std::size_t>(status.size);
  }
  // The size is a hint: the read goes on to the end of the file.
  std::size_t filled = 0;
  out.resize(expected + 1 > 65536 ? expected + 1 : 65536);
  for (;;) {
    if (filled == out.size()) out.resize(out.size() * 2);
    const std::int64_t count = platform::readSome(file.get(), out.data() + filled, out.size() - filled);
    if (count < 0) {
      out.clear();
      Zolv_raise(raised::IOException, "Failed to read file");
      return false;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  out.resize(filled);
  return true;
}

namespace {

// A text file must be UTF-8 without NUL bytes (a string ends at its first).
bool raiseIfNotUtf8(std::string &text) {
  const std::int64_t offset = utf8ErrorOffset(text);
  if (offset < 0) {
    if (holdsNoNul(text)) return true;
    text.clear();
    return false;
  }
  text.clear();
  Zolv_raise(raised::IOException, ("File is not valid UTF-8 at byte " + std::to_string(offset)).c_str());
  return false;
}

} // namespace

bool readFileText(const char *path, std::string &out) {
  if (!readFileBytes(path, out)) return false;
  return raiseIfNotUtf8(out);
}

char *readFileRuntimeText(const char *path) {
  if (!requirePathText(path)) return newRuntimeString(std::string_view());
  fs::path converted;
  if (!convertPathOrRaise(path, converted)) return newRuntimeString(std::string_view());
  const platform::FileDescriptor file = platform::openForReading(converted);
  if (!file) {
    Zolv_raise(raised::IOException, "Cannot open file");
    return newRuntimeString(std::string_view());
  }
  platform::FileStat status;
  if (platform::descriptorStatus(file.get(), status) && status.isRegularFile && status.size > 0) {
    // The file is read straight into a string block of its size.
    const std::uint64_t size = status.size;
    char *text = newRuntimeStringBuffer(size);
    // Each piece is checked while it is still in the cache; a sequence cut by
    // the end of a piece is checked with the next one. Where a piece holds
    // an ill-formed sequence, its offset is taken once the whole file is in:
    // the bytes that its lead announces may lie beyond the piece, and the
    // offset reported is that of the first of them that is no continuation
    // byte, as for the text read whole.
    constexpr std::uint64_t piece = 1 << 20;
    std::uint64_t filled = 0;
    std::uint64_t checked = 0;
    std::int64_t badOffset = -1;
    bool failed = false;
    while (filled < size) {
      const std::int64_t count = platform::readSome(file.get(), text + filled, std::min(size - filled, piece));
      if (count < 0) failed = true;
      if (count <= 0) break;
      filled += static_cast<std::uint64_t>(count);
      const std::uint64_t end = checked + utf8::lengthWithoutCutSequence(std::string_view(text + checked, filled - checked));
      if (badOffset < 0 && end > checked) {
        if (utf8ErrorOffset(std::string_view(text + checked, end - checked)) >= 0) {
          badOffset = static_cast<std::int64_t>(checked);
        } else {
          checked = end;
        }
      }
    }
    if (badOffset >= 0) badOffset += std::max<std::int64_t>(0, utf8ErrorOffset(std::string_view(text + checked, filled - checked)));
    char probe = 0;
    std::int64_t more = 0;
    if (!failed && filled == size) {
      more = platform::readSome(file.get(), &probe, 1);
      failed = more < 0;
    }
    if (failed) {
      Zolv_raise(raised::IOException, "Failed to read file");
      return newRuntimeString(std::string_view());
    }
    if (more == 0) {
      text[filled] = '\0';
      if (badOffset < 0 && filled > checked) {
        const std::int64_t offset = utf8ErrorOffset(std::string_view(text + checked, filled - checked));
        if (offset >= 0) badOffset = static_cast<std::int64_t>(checked) + offset;
      }
      if (badOffset >= 0) {
        Zolv_raise(raised::IOException, ("File is not valid UTF-8 at byte " + std::to_string(badOffset)).c_str());
        return newRuntimeString(std::string_view());
      }
      if (!holdsNoNul(std::string_view(text, filled))) return newRuntimeString(std::string_view());
      return text;
    }
    // The file grew while it was read: read it again as a stream.
  }
  std::string content;
  if (!readFileText(path, content)) return newRuntimeString(std::string_view());
  return newRuntimeString(content);
}

bool readFilePrefixText(const char *path, std::int64_t maximum, std::string &out) {
  out.clear();
  if (!requirePathText(path)) return false;
  if (maximum <= 0) return true;
  fs::path converted;
  if (!convertPathOrRaise(path, converted)) return false;
  std::FILE *file = std::fopen(converted.c_str(), "rbe");
  if (file == nullptr) {
    Zolv_raise(raised::IOException, "Cannot open file");
    return false;
  }
  // The buffer grows with what the file holds, never to the maximum at once.
  std::size_t filled = 0;
  const std::uint64_t limit = static_cast<std::uint64_t>(maximum);
  while (filled < limit) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(limit - filled, 65536));
    out.resize(filled + chunk);
    const std::size_t count = std::fread(out.data() + filled, 1, chunk, file);
    filled += count;
    if (count < chunk) break;
  }
  out.resize(filled);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    out.clear();
    Zolv_raise(raised::IOException, "Failed to read file");
    return false;
  }
  // Drop a character cut by the limit.
  out.resize(utf8::lengthWithoutCutSequence(out));
  return raiseIfNotUtf8(out);
}

bool truncateFile(const char *path) {
  if (!requirePathText(path)) return false;
  return openAndWrite(path, "wbe", nullptr, 0, nullptr, 0);
}

bool appendFileText(const char *path, const char *text) {
  if (!requirePathText(path)) return false;
  return openAndWrite(path, "abe", nullptr, 0, text, text == nullptr ? 0 : std::strlen(text));
}

bool appendFileBytes(const char *path, const void *byteArray) {
  if (!requirePathText(path)) return false;
  std::vector<unsigned char> bytes;
  std::string error;
  if (!copyByteArrayToVector(byteArray, bytes, error)) {
    raiseByteArrayError(error);
    return false;
  }
  return openAndWrite(path, "abe", nullptr, 0, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

bool writeFileBytesWithPrefix(const char *path, const char *prefix, const void *byteArray) {
  if (!requirePathText(path)) return false;
  std::vector<unsigned char> bytes;
  std::string error;
  if (byteArray != nullptr && !copyByteArrayToVector(byteArray, bytes, error)) {
    raiseByteArrayError(error);
    return false;
  }
  return openAndWrite(path, "wbe", prefix, prefix == nullptr ? 0 : std::strlen(prefix),
                      reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

namespace {

// The folders recursive deletion refuses, read from the environment once.
const std::vector<fs::path> &protectedLocations() {
  static const std::vector<fs::path> locations = [] {
    std::vector<fs::path> found;
    for (const char *name : {"ZOLV_HOME", "HOME", "USERPROFILE"}) {
      const char *value = std::getenv(name);
      if (value == nullptr || value[0] == '\0') continue;
      // A value that is not UTF-8 is taken as the bytes it is.
      fs::path path(value);
      std::error_code error;
      fs::path absolute = fs::absolute(path, error);
      if (error) continue;
      absolute = lexicalNormalForm(absolute);
      const fs::path canonical = fs::weakly_canonical(absolute, error);
      if (!error) absolute = canonical;
      bool seen = false;
      for (const fs::path &entry : found) seen = seen || pathEquality(entry, absolute);
      if (!seen) found.push_back(absolute);
    }
    return found;
  }();
  return locations;
}

// The path is a protected location or holds one.
bool isProtectedLocation(const fs::path &path) {
  for (const fs::path &entry : protectedLocations()) {
    if (pathEquality(entry, path)) return true;
    const fs::path relative = entry.lexically_relative(path);
    if (!relative.empty() && *relative.begin() != "..") return true;
  }
  return false;
}

} // namespace

bool isUnsafeRecursiveDeletionTarget(const char *text) {
  if (text == nullptr || text[0] == '\0' || containsParentTraversal(text)) return true;
  fs::path converted;
  try {
    converted = pathFromUtf8(text);
  } catch (const std::system_error &) {
    return true;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(converted, error);
  if (error) return true;
  const fs::path normal = lexicalNormalForm(absolute);
  const fs::path root = lexicalNormalForm(normal.root_path());
  if (root.empty() || pathEquality(normal, root) || normal.relative_path().empty()) return true;
  // A trailing separator does not hide a protected folder.
  fs::path compared = normal;
  if (!compared.has_filename()) compared = compared.parent_path();
  if (isProtectedLocation(compared)) return true;
  const fs::path canonical = fs::weakly_canonical(compared, error);
  return !error && isProtectedLocation(canonical);
}

extern "C" {

bool zolv_io_Files__writeBytesPath(const char *path, void *bytes) {
  return writeFileBytesWithPrefix(path, nullptr, bytes);
}

bool zolv_io_Files__writeBytesWithPrefixPath(const char *path, const char *prefix, void *bytes) {
  return writeFileBytesWithPrefix(path, prefix, bytes);
}

void *zolv_io_FolderPath__listNamesNative(const char *text) {
  void *list = Zolv_allocObject("ArrayList");
  if (list == nullptr || text == nullptr || text[0] == '\0') return list;
  fs::path folder;
  if (!convertPathOrRaise(text, folder)) return list;
  std::vector<platform::DirectoryEntry> entries;
  std::error_code error;
  const bool listed = platform::listDirectory(folder, entries, error);
  if (!listed && entries.empty()) {
    Zolv_raise(raised::IOException, "Cannot enumerate directory");
    return list;
  }
  for (const platform::DirectoryEntry &entry : entries) {
    const std::string_view name(entry.name);
    const fs::path child = folder / fs::path(entry.name);
    PathKind kind = entry.kind == platform::DirectoryEntry::Kind::Directory ? PathKind::Folder : PathKind::File;
    // Links and entries of unknown type are asked about their target.
    if (entry.kind == platform::DirectoryEntry::Kind::LinkOrUnknown) {
      kind = pathKindOf(child) == PathKind::Folder ? PathKind::Folder : PathKind::File;
    }
    rememberPathKind(child, kind);
    // A name that is not UTF-8 keeps its bytes (as pathFromUtf8 reads them back).
    zolv_collections_ArrayList_add(
        list, newRuntimeString(utf8ErrorOffset(name) >= 0 ? textOfSystemBytes(name) : std::string(name)));
  }
  if (!listed) Zolv_raise(raised::IOException, "Cannot enumerate directory");
  return list;
}

} // extern "C"

namespace file_natives_detail {

// The folder a mkdir native is to create; false when there is nothing to do:
// the text is empty or no path (the error raised), or the folder exists
// (an error raised when something else stands there).
bool folderToCreate(const char *text, fs::path &folder) {
  if (text == nullptr || text[0] == '\0') {
    Zolv_raise(raised::IOException, "Path is empty");
    return false;
  }
  if (!convertPathOrRaise(text, folder)) return false;
  platform::FileStat status;
  if (platform::statFile(folder, status)) {
    if (!status.isDirectory) Zolv_raise(raised::IOException, "A non-directory path already exists");
    return false;
  }
  return true;
}

} // namespace file_natives_detail

extern "C" {

void zolv_io_FolderPath__mkdirNative(const char *text) {
  fs::path folder;
  if (!file_natives_detail::folderToCreate(text, folder)) return;
  std::error_code error;
  if (!platform::makeDirectory(folder, error)) Zolv_raise(raised::IOException, "Cannot create directory");
}

void zolv_io_FolderPath__mkdirsNative(const char *text) {
  fs::path folder;
  if (!file_natives_detail::folderToCreate(text, folder)) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) Zolv_raise(raised::IOException, "Cannot create directories");
}

void zolv_io_FolderPath__removeAllNative(const char *text) {
  if (text == nullptr || text[0] == '\0') {
    Zolv_raise(raised::IOException, "Path is empty");
    return;
  }
  if (isUnsafeRecursiveDeletionTarget(text)) {
    Zolv_raise(raised::IOException, "Recursive deletion rejects unsafe root or parent traversal");
    return;
  }
  fs::path target;
  if (!convertPathOrRaise(text, target)) return;
  // Links are removed, never followed.
  std::error_code error;
  platform::removeTree(target, error);
  if (error) Zolv_raise(raised::IOException, "Cannot remove directory recursively");
}

void zolv_data_internal_DocumentIndexStore__writeAtomic(const char *path, const char *content) {
  if (path == nullptr || path[0] == '\0' || content == nullptr) {
    Zolv_raise(raised::IOException, "Document index path and content are required");
    return;
  }
  fs::path target;
  if (!convertPathOrRaise(path, target)) return;
  // A fresh name created exclusively beside the target (never through an
  // existing name or link), its bytes on disk before it replaces the target
  // in one rename, and the folder's entry on disk after.
  fs::path temporary;
  std::error_code error;
  if (!platform::writeTemporarySibling(target, content, temporary, error, true)) {
    const int code = error.value();
    const bool writeFailed = code == ENOSPC || code == EIO || code == EDQUOT || code == EFBIG;
    Zolv_raise(raised::IOException,
               writeFailed ? "Cannot write temporary document index" : "Cannot create temporary document index");
    return;
  }
  if (fs::rename(temporary, target, error); error) {
    fs::remove(temporary, error);
    Zolv_raise(raised::IOException, "Cannot atomically publish document index");
    return;
  }
  platform::syncDirectoryOf(target);
}

char *zolv_io_toml_TOML__readStrictPath(const char *path) {
  std::string content;
  if (!readFileBytes(path, content)) return newRuntimeString(std::string_view());
  const void *zero = std::memchr(content.data(), 0, content.size());
  if (zero != nullptr) {
    const auto offset = static_cast<const char *>(zero) - content.data();
    Zolv_raise(raised::TOMLParseException,
               ("Raw U+0000 is not allowed in TOML input at byte " + std::to_string(offset)).c_str());
    return newRuntimeString(std::string_view());
  }
  const std::int64_t offset = utf8ErrorOffset(content);
  if (offset >= 0) {
    Zolv_raise(raised::TOMLParseException,
               ("TOML input is not valid UTF-8 at byte " + std::to_string(offset)).c_str());
    return newRuntimeString(std::string_view());
  }
  return newRuntimeString(content);
}

} // extern "C"

} // namespace zolv::runtime
