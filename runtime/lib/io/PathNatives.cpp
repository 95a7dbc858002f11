// The natives of zolv.io.Path, FilePath and FolderPath: getters, lexical
// operations on path texts, operations that return new Path objects, and
// rename, remove and touch.
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/PathText.h"

#include "compiler/base/SourcePaths.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/core/objects/NativeFields.h"

#include <cstdio>
#include <ctime>

namespace fs = std::filesystem;

namespace zolv::runtime {

namespace {

// Gives the empty result of relativePathText a fresh runtime string, so its callers receive a
// string object and not null.
char *emptyPathText() { return newRuntimeString(std::string_view()); }

// The object's "_path" as a file-system path; false (nothing raised) for a
// null object, a null or empty text; false with an IOException pending for a
// text that is not UTF-8.
bool objectPath(const void *object, fs::path &out, const char **textOut = nullptr) {
  const char *text = pathFieldOf(object);
  // The text is handed out before the empty test, so a caller that passed textOut also has it when
  // the result is false. The path in out is filled only by the conversion below.
  if (textOut != nullptr) *textOut = text;
  if (text == nullptr || text[0] == '\0') return false;
  return convertPathOrRaise(text, out);
}

// Tells whether the path was built from a text with parent steps. The stored flag is read first
// because normalizing can drop the evidence: "a/../b" becomes "b", whose text alone shows nothing.
// If the slot is absent, is not an I64 or holds 0, the current text decides. Null and values that
// are not runtime objects give false.
bool objectHasTraversal(const void *object) {
  if (object == nullptr || !isRuntimeObjectPointer(object)) return false;
  const FieldRef slot = findFieldSlotText(asRuntimeObject(object), "_hasParentTraversal");
  if (slot != nullptr && slot->kind == FieldSlotKind::I64 && slot->integer != 0) return true;
  return containsParentTraversal(pathFieldOf(object));
}

// The class is tested under its qualified and its short name; either match is enough.
bool isFolderPathObject(const void *object) {
  return Zolv_isInstanceOf(object, "zolv.io.FolderPath") != 0 || Zolv_isInstanceOf(object, "FolderPath") != 0;
}

// An empty path is refused before fs::absolute is asked, so callers choose their own fallback for
// it. The error_code overload reports failure through the result and throws no filesystem_error.
bool absoluteForm(const fs::path &path, fs::path &out) {
  if (path.empty()) return false;
  std::error_code error;
  out = fs::absolute(path, error);
  return !error;
}

// Resolves symbolic links in the leading part of the path that exists and normalizes the rest, so
// a path whose last components are missing can still succeed.
bool weaklyCanonicalForm(const fs::path &path, fs::path &out) {
  std::error_code error;
  out = fs::weakly_canonical(path, error);
  return !error;
}

// Moves an entry, replacing an existing target; across file systems the entry
// is copied and the original removed.
bool moveEntry(const fs::path &from, const fs::path &to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  // Only a cross-device failure leads to the copy below. Any other rename error, such as a denied
  // permission, ends the move with nothing copied.
  if (error != std::errc::cross_device_link) return false;
  // symlink_status does not follow links, so a link is recreated as a link and its target is not
  // copied in its place.
  const fs::file_status status = fs::symlink_status(from, error);
  if (error) return false;
  if (fs::is_directory(status)) {
    // Without copy_symlinks, links inside the tree would be followed and their contents copied.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                           fs::copy_options::overwrite_existing, error);
  } else if (fs::is_symlink(status)) {
    const fs::path target = fs::read_symlink(from, error);
    if (!error) {
      // create_symlink does not replace an existing entry, so the target goes first. The error of
      // this removal is overwritten by the next call, and only the creation decides success.
      fs::remove(to, error);
      fs::create_symlink(target, to, error);
    }
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  }
  // The original is removed only after a copy without error; this test has to stay ahead of
  // removeTree.
  if (error) return false;
  platform::removeTree(from, error);
  return !error;
}

// Runs query on the object's path. A null object, an empty text and a failed conversion all give
// false, so a false answer may come with an IOException pending.
template <typename Query> bool queryObject(void *object, Query query) {
  fs::path path;
  if (!objectPath(object, path)) return false;
  return query(path);
}

// Expresses pathText relative to baseText. A null path gives an empty text, and a null base gives
// the path text unchanged, without conversion.
char *relativePathText(const char *pathText, const char *baseText) {
  if (pathText == nullptr || baseText == nullptr) {
    return pathText == nullptr ? emptyPathText() : newRuntimeString(std::string_view(pathText));
  }
  fs::path path;
  fs::path base;
  if (!convertPathOrRaise(pathText, path) || !convertPathOrRaise(baseText, base)) return emptyPathText();
  fs::path canonicalPath;
  fs::path canonicalBase;
  // Both paths must become canonical, or neither canonical form is used: comparing a path with
  // resolved links to one without could give a wrong relation. For example, if "/link" points to
  // "/data", then "/link/x" relative to "/data" is "x" only after both are resolved.
  if (weaklyCanonicalForm(path, canonicalPath) && weaklyCanonicalForm(base, canonicalBase)) {
    char *text = portablePathOrRaise(compiler::lexicallyRelativeLongPathAware(canonicalPath, canonicalBase), false);
    return text != nullptr ? text : emptyPathText();
  }
  const fs::path relative = compiler::lexicallyRelativeLongPathAware(path, base);
  // In this fallback an empty result is replaced by the path's own normal form; the canonical
  // branch above keeps an empty result.
  char *text = portablePathOrRaise(relative.empty() ? lexicalNormalForm(path) : relative, false);
  return text != nullptr ? text : emptyPathText();
}

} // namespace

extern "C" {

char *zolv_io_Path__cwdPath() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  // A failure to read the working directory gives an empty text and raises nothing here.
  if (error) return newRuntimeString(std::string_view());
  char *text = portablePathOrRaise(current, false);
  return text != nullptr ? text : newRuntimeString(std::string_view());
}

// Builds a list holding the single root "/". A failed list allocation returns null before anything
// is added.
void *zolv_io_Path__rootStringsNative() {
  void *list = Zolv_allocObject("ArrayList");
  if (list == nullptr) return nullptr;
  zolv_collections_ArrayList_add(list, newRuntimeString(std::string_view("/")));
  return list;
}

// Answers "directory", "file" or "unknown". The last also covers null, empty and unconvertible
// texts and each other kind of entry.
char *zolv_io_Path__pathKindPath(const char *text) {
  if (text == nullptr || text[0] == '\0') return newRuntimeString(std::string_view("unknown"));
  fs::path path;
  if (!convertPathOrRaise(text, path)) return newRuntimeString(std::string_view("unknown"));
  switch (pathKindOf(path)) {
  case PathKind::Folder: return newRuntimeString(std::string_view("directory"));
  case PathKind::File: return newRuntimeString(std::string_view("file"));
  default: return newRuntimeString(std::string_view("unknown"));
  }
}

char *zolv_io_Path__normalizePath(const char *text) {
  fs::path path;
  if (text == nullptr || !convertPathOrRaise(text, path)) return newRuntimeString(std::string_view());
  // The flag comes from the text as given, not from the normalized path. A null result is turned
  // into an empty string, so the caller gets a string even when the conversion back to text fails.
  char *result = portablePathOrRaise(lexicalNormalForm(path), isAbsolutePathString(text));
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path__absolutePath(const char *text) {
  fs::path path;
  if (text == nullptr || !convertPathOrRaise(text, path)) return newRuntimeString(std::string_view());
  fs::path absolute;
  // When no absolute form can be made, as for an empty text, the input is returned as it was,
  // without normalization.
  if (!absoluteForm(path, absolute)) return newRuntimeString(std::string_view(text));
  // The flag again follows the input: with "/srv" as working directory, "a" leads to an absolute
  // path under "/srv", yet false is passed because "a" itself is not absolute.
  char *result = portablePathOrRaise(lexicalNormalForm(absolute), isAbsolutePathString(text));
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path__relativizePath(const char *path, const char *base) { return relativePathText(path, base); }

char *zolv_io_Path__parentPath(const char *text) {
  fs::path path;
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) {
    return newRuntimeString(std::string_view());
  }
  // parent_path drops the last component: "/a/b" gives "/a". A trailing separator counts as an
  // empty last component, so "/a/b/" gives "/a/b".
  char *result = portablePathOrRaise(lexicalNormalForm(path.parent_path()), isAbsolutePathString(text));
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path__resolvePath(const char *baseText, const char *otherText) {
  // With one side null or empty the other text is returned untouched, neither converted nor
  // normalized. Two missing sides give an empty text.
  if (baseText == nullptr || baseText[0] == '\0') {
    return newRuntimeString(std::string_view(otherText == nullptr ? "" : otherText));
  }
  if (otherText == nullptr || otherText[0] == '\0') return newRuntimeString(std::string_view(baseText));
  fs::path base;
  fs::path other;
  if (!convertPathOrRaise(baseText, base) || !convertPathOrRaise(otherText, other)) {
    return newRuntimeString(std::string_view());
  }
  // One absolute side is enough, since the joined result may take its root from either of them.
  const bool keepDrive = isAbsolutePathString(baseText) || isAbsolutePathString(otherText);
  char *result = portablePathOrRaise(lexicalNormalForm(pathJoin(base, other)), keepDrive);
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path__pathName(const char *text) {
  fs::path path;
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) {
    return newRuntimeString(std::string_view());
  }
  // filename is empty for a text ending in a separator, so "/a/b/" has no name while "/a/b" has
  // "b".
  char *result = portablePathOrRaise(path.filename(), true);
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path__pathExtension(const char *text) {
  fs::path path;
  if (text == nullptr || text[0] == '\0' || !convertPathOrRaise(text, path)) {
    return newRuntimeString(std::string_view());
  }
  // A name of one byte, "." and ".." have none; a name ending in "." has
  // the dot alone, which is dropped with the leading dot below.
  std::string extension = path.filename().extension().native();
  // The leading dot is dropped: "a.tar.gz" has the extension ".gz" and gives "gz", while
  // ".profile" has none and gives an empty text.
  if (!extension.empty()) extension.erase(0, 1);
  // The extension is taken straight from the native bytes and does not pass through
  // portablePathOrRaise, so it is checked here before it becomes a runtime string. A negative
  // offset means no error was found.
  if (utf8ErrorOffset(extension) >= 0) {
    Zolv_raise(raised::IOException, std::make_error_code(std::errc::illegal_byte_sequence).message().c_str());
    return newRuntimeString(std::string_view());
  }
  return newRuntimeString(extension);
}

bool zolv_io_Path__exists(void *object) {
  // Null raises here, unlike in the queries below, which answer false for it without raising.
  if (object == nullptr) {
    Zolv_raise(raised::NullException, "Cannot read Path.exists on null");
    return false;
  }
  return queryObject(object, [](const fs::path &path) { return pathEntryExists(path); });
}

bool zolv_io_Path__isRegular(void *object) {
  return queryObject(object, [](const fs::path &path) { return pathKindOf(path) == PathKind::File; });
}

bool zolv_io_Path__isDirectory(void *object) {
  return queryObject(object, [](const fs::path &path) { return pathKindOf(path) == PathKind::Folder; });
}

bool zolv_io_Path__isSymlink(void *object) {
  return queryObject(object, [](const fs::path &path) {
    return platform::isSymbolicLink(path);
  });
}

bool zolv_io_Path__isAbsolute(void *object) {
  return queryObject(object, [](const fs::path &path) { return path.is_absolute(); });
}

bool zolv_io_Path__isNormalized(void *object) {
  // The path is compared with its own normal form, so the answer does not depend on whether the
  // entry exists.
  return queryObject(object, [](const fs::path &path) { return pathEquality(path, lexicalNormalForm(path)); });
}

// Returns 0 when the path is unusable or cannot be read, which is also the value for a file
// modified exactly at the start of 1970.
std::int64_t zolv_io_Path__lastModified(void *object) {
  fs::path path;
  if (!objectPath(object, path)) return 0;
  platform::FileStat status;
  if (!platform::statFile(path, status)) return 0;
  // Milliseconds since 1970, truncated toward zero.
  const std::int64_t seconds = status.modifiedSeconds;
  const std::int64_t nanoseconds = status.modifiedNanoseconds;
  // From 1970 on both parts are non-negative, so dividing the nanoseconds alone already truncates
  // toward zero.
  if (seconds >= 0) return seconds * 1000 + nanoseconds / 1000000;
  // Before 1970 the parts must be joined before dividing. With -2 seconds and 999500000
  // nanoseconds the sum is -1000500000, which gives -1000; adding separately truncated parts would
  // give -2000 + 999 = -1001.
  return (seconds * 1000000000 + nanoseconds) / 1000000;
}

std::int64_t zolv_io_Path__size(void *object) {
  fs::path path;
  if (!objectPath(object, path)) return 0;
  platform::FileStat status;
  // Directories and other entries that are not regular files report 0, as do missing ones, so 0
  // does not prove an empty file.
  if (!platform::statFile(path, status) || !status.isRegularFile) return 0;
  return static_cast<std::int64_t>(status.size);
}

char *zolv_io_Path_name(void *object) {
  fs::path path;
  if (!objectPath(object, path)) return newRuntimeString(std::string_view());
  char *result = portablePathOrRaise(path.filename(), true);
  return result != nullptr ? result : newRuntimeString(std::string_view());
}

char *zolv_io_Path_extension(void *object) { return zolv_io_Path__pathExtension(pathFieldOf(object)); }

void *__zolv_propget_zolv_io_Path_cwd() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  // If the directory cannot be read, the object is built from an empty path and no error is raised
  // for it.
  if (error) current.clear();
  try {
    return makePathObject(lexicalNormalForm(current), false, false, false);
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void *zolv_io_Path_normalize(void *object) {
  if (object == nullptr) return nullptr;
  const char *text = pathFieldOf(object);
  fs::path path;
  if (text != nullptr && !convertPathOrRaise(text, path)) return nullptr;
  try {
    // The new object keeps the folder or file character of the source, and receives the source's
    // traversal mark, because the normalized text may no longer show the parent steps.
    return makePathObject(lexicalNormalForm(path), !isFolderPathObject(object), isAbsolutePathString(text),
                          objectHasTraversal(object));
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void *zolv_io_Path_toAbsolute(void *object) {
  if (object == nullptr) return nullptr;
  const char *text = pathFieldOf(object);
  fs::path path;
  if (text != nullptr && !convertPathOrRaise(text, path)) return nullptr;
  fs::path absolute;
  // A null or empty text leaves path empty, absoluteForm refuses it, and the object is then built
  // from the path as it stands.
  if (!absoluteForm(path, absolute)) absolute = path;
  try {
    return makePathObject(lexicalNormalForm(absolute), !isFolderPathObject(object), isAbsolutePathString(text),
                          objectHasTraversal(object));
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void *zolv_io_Path_parent(void *object) {
  const char *text = nullptr;
  fs::path path;
  if (!objectPath(object, path, &text)) return nullptr;
  const fs::path parent = lexicalNormalForm(path.parent_path());
  // A relative path of one component, such as "a", has an empty parent and gives null. The root
  // "/" is its own parent_path, so it does not end here.
  if (parent.empty()) return nullptr;
  try {
    return makePathObject(parent, false, isAbsolutePathString(text), objectHasTraversal(object));
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void *zolv_io_Path_relativize(void *object, void *other) {
  const char *text = pathFieldOf(object);
  const char *otherText = pathFieldOf(other);
  if (object == nullptr) return nullptr;
  // With nothing to relate to, the same object is returned and no copy is made; callers cannot
  // count on a new object.
  if (other == nullptr || text == nullptr || otherText == nullptr) return object;
  fs::path path;
  fs::path base;
  if (!convertPathOrRaise(text, path) || !convertPathOrRaise(otherText, base)) return nullptr;
  fs::path canonicalPath;
  fs::path canonicalBase;
  fs::path relative;
  if (weaklyCanonicalForm(path, canonicalPath) && weaklyCanonicalForm(base, canonicalBase)) {
    relative = compiler::lexicallyRelativeLongPathAware(canonicalPath, canonicalBase);
  } else {
    relative = compiler::lexicallyRelativeLongPathAware(path, base);
    if (relative.empty()) relative = lexicalNormalForm(path);
  }
  try {
    // The result is relative, so the third argument is false. The mark is set when either operand
    // carries it, since both shaped the result.
    return makePathObject(relative, !isFolderPathObject(object), false,
                          objectHasTraversal(object) || objectHasTraversal(other));
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void *zolv_io_Path_resolve(void *object, void *other) {
  const char *otherText = nullptr;
  bool traversal = false;
  // The argument may be a runtime object or a raw text pointer. An object without a path text
  // counts as an empty text, whereas a small raw value leaves otherText null and makes the call
  // return the receiver itself.
  if (other != nullptr && isRuntimeObjectPointer(other)) {
    otherText = pathFieldOf(other);
    if (otherText == nullptr) otherText = "";
    traversal = objectHasTraversal(other);
  } else if (!isRawSmallValue(other)) {
    otherText = static_cast<const char *>(other);
  }
  if (object == nullptr) return nullptr;
  if (otherText == nullptr) return object;
  const char *baseText = pathFieldOf(object);
  fs::path base;
  fs::path appended;
  if (!convertPathOrRaise(baseText, base) || !convertPathOrRaise(otherText, appended)) return nullptr;
  const bool keepDrive = isAbsolutePathString(baseText) || isAbsolutePathString(otherText);
  // The receiver's mark matters only if the argument is relative. For a receiver marked through
  // "../x", resolving "y" marks the result, but resolving "/y" does not, because an absolute
  // argument does not build on the receiver.
  if (containsParentTraversal(otherText) || (!appended.is_absolute() && objectHasTraversal(object))) {
    traversal = true;
  }
  const std::string_view otherView(otherText);
  // Read from the original text, because the normalized path is no sure witness of a trailing
  // separator. Both separators count: "sub/" and "sub\" pass false as the second argument below,
  // "sub" passes true.
  const bool endsWithSeparator = !otherView.empty() && (otherView.back() == '/' || otherView.back() == '\\');
  try {
    return makePathObject(lexicalNormalForm(pathJoin(base, appended)), !endsWithSeparator, keepDrive, traversal);
  } catch (const std::system_error &failure) {
    Zolv_raise(raised::IOException, failure.code().message().c_str());
    return nullptr;
  }
}

void zolv_io_Path_rename(void *object, const char *newName) {
  const char *text = nullptr;
  fs::path path;
  const bool hasPath = objectPath(object, path, &text);
  // objectPath is false both for a missing path and for a failed conversion. An error already
  // pending is kept; only the silent case gets the "Invalid path" error.
  if (hasPath == false && Zolv_hasPendingError() != 0) return;
  if (!hasPath || newName == nullptr || newName[0] == '\0') {
    Zolv_raise(raised::IOException, "Invalid path");
    return;
  }
  fs::path name;
  if (!convertPathOrRaise(newName, name)) return;
  // The new name is joined to the parent of the old path: "/a/b.txt" renamed to "c.txt" becomes
  // "/a/c.txt".
  const fs::path target = pathJoin(path.parent_path(), name);
  if (!moveEntry(path, target)) {
    Zolv_raise(raised::IOException, "Cannot rename path");
    return;
  }
  char *renamed = portablePathOrRaise(target, isAbsolutePathString(text));
  // The receiver is updated in place, and only after the move succeeded, so a failed move leaves
  // its text as it was.
  if (renamed != nullptr) nf::writeText<NativeField::Path>(object, renamed);
}

void zolv_io_Path_remove(void *object) {
  fs::path path;
  if (!objectPath(object, path)) {
    // The conversion error, if there is one, stays pending; "Path is empty" is raised only when
    // objectPath failed silently.
    if (Zolv_hasPendingError() == 0) Zolv_raise(raised::IOException, "Path is empty");
    return;
  }
  std::error_code error;
  if (!platform::removeEntry(path, error)) Zolv_raise(raised::IOException, "Cannot remove path");
}

void zolv_io_FilePath_touch(void *object) {
  fs::path path;
  if (!objectPath(object, path)) {
    if (Zolv_hasPendingError() == 0) Zolv_raise(raised::IOException, "Path is empty");
    return;
  }
  platform::FileStat status;
  std::error_code statError;
  if (!platform::statFile(path, status, statError)) {
    // These three errors go on to the creation attempt, where a path that cannot be created ends
    // as "Cannot create file". Others, such as a denied permission, do not show that the file is
    // missing and stop here.
    if (statError != std::errc::no_such_file_or_directory && statError != std::errc::not_a_directory &&
        statError != std::errc::filename_too_long) {
      Zolv_raise(raised::IOException, "Cannot access path");
      return;
    }
    // Append mode creates a missing file but does not truncate one that another process created
    // since the check. The "e" asks for close-on-exec, so a child program does not inherit the
    // descriptor.
    std::FILE *file = std::fopen(path.c_str(), "abe");
    if (file == nullptr || std::fclose(file) != 0) Zolv_raise(raised::IOException, "Cannot create file");
    return;
  }
  if (status.isDirectory) {
    Zolv_raise(raised::IOException, "Path is a directory");
    return;
  }
  // Reached only for an existing entry that is not a directory; a file created above gets its
  // times from its creation.
  if (!platform::setTimesToNow(path)) {
    Zolv_raise(raised::IOException, "Cannot update file timestamp");
  }
}

} // extern "C"

} // namespace zolv::runtime
