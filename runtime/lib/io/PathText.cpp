/*
 * Converts between the UTF-8 path text that scripts hold and std::filesystem paths, answers
 * questions about paths, and builds the Path objects scripts work with. Text comes in through
 * pathFromUtf8 and leaves through pathToPortableUtf8, which normalises it lexically; two wrappers
 * turn the std::system_error these may throw into a pending IOException. rememberPathKind and
 * makePathObject share a thread-local map keyed by the lexical normal form, so a hint helps only
 * on the thread that recorded it, and the first object made for that path uses it up.
 */
#include "runtime/lib/io/PathText.h"

#include "compiler/base/Utf8.h"
#include "platform/FileStat.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/NativeFields.h"

#include <cstring>
#include <unordered_map>

namespace zolv::runtime {

namespace fs = std::filesystem;

std::int64_t utf8ErrorOffset(std::string_view bytes) {
  const std::size_t offset = utf8::reportedErrorOffset(bytes);
  return offset == std::string_view::npos ? -1 : static_cast<std::int64_t>(offset);
}

fs::path pathFromUtf8(const char *text) {
  if (text == nullptr) return {};
  const std::string_view bytes(text);
  if (utf8ErrorOffset(bytes) < 0) return fs::path(std::string(bytes));
  // Bytes of a name that is not UTF-8, kept as characters of their own.
  std::string raw;
  if (!systemBytesOfText(bytes, raw)) throw std::system_error(EILSEQ, std::generic_category());
  return fs::path(std::move(raw));
}

fs::path lexicalNormalForm(const fs::path &path) {
  if (path.empty()) return {};
  return path.lexically_normal();
}

std::string pathToPortableUtf8(const fs::path &path, bool /*keepDrive*/) {
  std::string text = lexicalNormalForm(path).native();
  if (utf8ErrorOffset(text) >= 0) return textOfSystemBytes(text);
  return text;
}

char *portablePathString(const fs::path &path, bool keepDrive) {
  return newRuntimeString(pathToPortableUtf8(path, keepDrive));
}

bool pathEquality(const fs::path &a, const fs::path &b) { return a.compare(b) == 0; }

fs::path pathJoin(const fs::path &base, const fs::path &appended) {
  if (appended.is_absolute()) return appended;
  if (base.empty()) return appended;
  return base / appended;
}

bool isAbsolutePathString(const char *text) { return text != nullptr && text[0] == '/'; }

bool containsParentTraversal(std::string_view text) {
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final element is tested like one
  // followed by a separator. In "a/.." the last element starts at 2 and is tested at i = 4, where
  // 4 - 2 == 2 and both characters are dots. In "a/..." the length is 3, so it does not match.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      if (i - start == 2 && text[start] == '.' && text[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

bool containsParentTraversal(const char *text) {
  return text != nullptr && containsParentTraversal(std::string_view(text));
}

const char *pathFieldOf(const void *pathObject) {
  if (pathObject == nullptr || !isRuntimeObjectPointer(pathObject)) return nullptr;
  const FieldRef slot = findFieldSlotText(asRuntimeObject(pathObject), "_path");
  // The slot's kind is checked first because the pointer member has a meaning only for a Pointer
  // slot.
  if (slot == nullptr || slot->kind != FieldSlotKind::Pointer) return nullptr;
  return static_cast<const char *>(slot->pointer);
}

PathKind pathKindOf(const fs::path &path) {
  platform::FileStat status;
  if (path.empty() || !platform::statFile(path, status)) return PathKind::None;
  return status.isDirectory ? PathKind::Folder : PathKind::File;
}

bool pathEntryExists(const fs::path &path) {
  if (path.empty()) return false;
  platform::FileStat status;
  return platform::statFile(path, status) || platform::entryExists(path);
}

namespace {

constexpr std::size_t kPathKindHintLimit = 131072;

std::unordered_map<std::string, PathKind> &pathKindHints() {
  thread_local std::unordered_map<std::string, PathKind> hints;
  return hints;
}

} // namespace

void rememberPathKind(const fs::path &path, PathKind kind) {
  if (kind == PathKind::None) return;
  auto &hints = pathKindHints();
  // A full map is emptied whole instead of being trimmed. A hint merely saves a status query, so
  // makePathObject asks the disk for a path whose hint is gone.
  if (hints.size() >= kPathKindHintLimit) hints.clear();
  hints[lexicalNormalForm(path).native()] = kind;
}

std::size_t pathKindHintCount() { return pathKindHints().size(); }

void *makePathObject(const fs::path &path, bool defaultToFile, bool keepDrive, bool traversal) {
  const char *className = "zolv.io.Path";
  auto &hints = pathKindHints();
  // With no hints recorded, the cost of normalising the path is skipped.
  const auto hint = hints.empty() ? hints.end() : hints.find(lexicalNormalForm(path).native());
  if (hint != hints.end()) {
    className = hint->second == PathKind::Folder ? "zolv.io.FolderPath" : "zolv.io.FilePath";
    // A hint serves one object; a later object for the same path looks at the disk again and so
    // sees a change of kind. The class name is chosen before this line because erasing invalidates
    // the iterator.
    hints.erase(hint);
  } else {
    const PathKind kind = pathKindOf(path);
    if (kind == PathKind::Folder) className = "zolv.io.FolderPath";
    if (kind == PathKind::File) className = "zolv.io.FilePath";
  }
  if (defaultToFile && std::strcmp(className, "zolv.io.Path") == 0) className = "zolv.io.FilePath";
  // A program that never names FilePath or FolderPath has not loaded them:
  // its objects are Paths then, whose methods it has.
  if (std::strcmp(className, "zolv.io.Path") != 0) {
    RegistryLock lock;
    // The fallback needs "zolv.io.Path" itself to be registered; when neither class is, the
    // specific name is kept.
    if (findRuntimeType(className) == nullptr && findRuntimeType("zolv.io.Path") != nullptr) {
      className = "zolv.io.Path";
    }
  }
  char *text = portablePathString(path, keepDrive);
  void *object = Zolv_allocObject(className);
  if (object == nullptr) return nullptr;
  nf::writeText<NativeField::Path>(object, text);
  // The path is tested as it was given, not in its normal form, because normalising removes the
  // evidence: "a/../b" is stored as "b" but still sets the flag.
  if (traversal || containsParentTraversal(std::string_view(path.native()))) {
    nf::writeInt<NativeField::IoHasParentTraversal>(object, 1);
  }
  return object;
}

bool convertPathOrRaise(const char *text, fs::path &out) {
  try {
    // When the conversion throws, the assignment has not happened, so out keeps its former value.
    out = pathFromUtf8(text);
    return true;
  } catch (const std::system_error &error) {
    Zolv_raise(raised::IOException, error.code().message().c_str());
    return false;
  }
}

char *portablePathOrRaise(const fs::path &path, bool keepDrive) {
  try {
    return portablePathString(path, keepDrive);
  } catch (const std::system_error &error) {
    Zolv_raise(raised::IOException, error.code().message().c_str());
    return nullptr;
  }
}

} // namespace zolv::runtime
