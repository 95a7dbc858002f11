// services_FileCollector__collectFast: the source files under the roots of an
// options object, filtered by extension, name, size and folder, as Path
// objects in an ArrayList. With includeSymlinks a folder reached a second
// time (a link to an ancestor, two links to one folder) is not walked again.
#include "runtime/lib/services/MetricsNatives.h"

#include <filesystem>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/FileStat.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/io/PathText.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace file_collection_detail {

namespace fs = std::filesystem;

// In bytes. It replaces an option of zero or less, and the limit applies to files without an
// extension; other files are not measured.
constexpr std::int64_t kDefaultLargeByteCount = 1'000'000;

// Changes the bytes A to Z and nothing else, so the bytes of multi-byte UTF-8 characters stay
// intact. The filters compare text that went through here on both sides.
std::string loweredAscii(std::string text) {
  for (char &c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

using TextSet = std::unordered_set<std::string>;

// A null set, or an object whose elements cannot be collected, gives an empty set, which the
// filters read as no restriction. Entries that differ in ASCII case alone collapse into one.
TextSet loweredSetOf(void *set) {
  TextSet texts;
  CollectedValueVector values;
  if (set == nullptr || !collectCollectionElements(set, values)) return texts;
  for (void *value : values) texts.insert(loweredAscii(formatValueForDisplay(value)));
  return texts;
}

struct FileCollectionOptions {
  bool includeSymlinks = false;
  std::int64_t largeByteCount = kDefaultLargeByteCount;
  TextSet includeExtensions;
  TextSet excludeExtensions;
  TextSet excludeFiles;
  TextSet excludeDirs;
};

// Reads the runtime object once, so all roots are filtered against the same plain C++ data. The
// caller has already ruled out a null object.
FileCollectionOptions optionsOf(void *options) {
  FileCollectionOptions copy;
  copy.includeSymlinks = nf::readBoolean<NativeField::CollectIncludeSymlinks>(options) != 0;
  const std::int64_t large = nf::readInt<NativeField::CollectLargeByteCount>(options);
  copy.largeByteCount = large <= 0 ? kDefaultLargeByteCount : large;
  copy.includeExtensions = loweredSetOf(nf::readReference<NativeField::CollectIncludeExtensions>(options));
  copy.excludeExtensions = loweredSetOf(nf::readReference<NativeField::CollectExcludeExtensions>(options));
  copy.excludeFiles = loweredSetOf(nf::readReference<NativeField::CollectExcludeFiles>(options));
  copy.excludeDirs = loweredSetOf(nf::readReference<NativeField::CollectExcludeDirs>(options));
  return copy;
}

// Brings a folder pattern to the form isExcludedDirectory searches for: forward slashes, no slash
// at either end, lower case. "\Build\Out\" becomes "build/out", and a pattern of slashes alone
// becomes empty and matches nothing there.
std::string normalizeDirectoryPattern(std::string pattern) {
  for (char &c : pattern) {
    if (c == '\\') c = '/';
  }
  const std::size_t start = pattern.find_first_not_of('/');
  if (start == std::string::npos) return {};
  const std::size_t end = pattern.find_last_not_of('/');
  return loweredAscii(pattern.substr(start, end - start + 1));
}

// Tests single names first, then patterns with separators. Since any element of the path can
// match, a folder deep below an excluded one is excluded too.
bool isExcludedDirectory(const fs::path &path, const TextSet &excludeDirs) {
  if (excludeDirs.empty()) return false;
  for (const fs::path &element : path) {
    const std::string text = element == "/" ? std::string() : loweredAscii(pathToPortableUtf8(element, true));
    if (excludeDirs.count(text) != 0) return true;
  }
  // The slashes around path and pattern make the search match whole segments: "src/gen" is found
  // in "/app/src/gen/" but not in "/app/src/generated/".
  const std::string probe = "/" + loweredAscii(pathToPortableUtf8(path, true)) + "/";
  for (const std::string &pattern : excludeDirs) {
    // The element loop above has settled patterns without a separator. One such as "build/" still
    // gets here and is trimmed to "build".
    if (pattern.find('/') == std::string::npos && pattern.find('\\') == std::string::npos) continue;
    const std::string normal = normalizeDirectoryPattern(pattern);
    if (!normal.empty() && probe.find("/" + normal + "/") != std::string::npos) return true;
  }
  return false;
}

// Gives the extension in lower case without its dot: "Main.CPP" gives "cpp" and "a.tar.gz" gives
// "gz". A name whose sole dot comes first, such as ".profile", has none. Text from a colon on is
// cut off before the search.
std::string lowerExtensionOf(const fs::path &path) {
  std::string element = path.filename().string();
  element = element.substr(0, element.find(':'));
  if (element.size() <= 1 || element == "..") return {};
  std::string extension;
  if (element.back() == '.') {
    extension = ".";
  } else {
    const std::size_t dot = element.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    extension = element.substr(dot);
  }
  extension = pathToPortableUtf8(fs::path(extension), true);
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return loweredAscii(extension);
}

bool endsWith(const std::string &text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first failing test decides, so an extension on both the include and the exclude list is
// rejected.
bool acceptSourceFile(const fs::path &file, const FileCollectionOptions &options) {
  const std::string name = loweredAscii(pathToPortableUtf8(file.filename(), true));
  constexpr std::string_view marker = "zone.identifier";
  // Rejects names like "a.cpp:Zone.Identifier", with either a colon or the three-byte sequence
  // below before the marker. The strict comparison keeps before at 1 or more, so name[before - 1]
  // exists; the second test needs three bytes and checks for them itself.
  if (name.size() > marker.size() && endsWith(name, marker)) {
    const std::size_t before = name.size() - marker.size();
    if (name[before - 1] == ':') return false;
    if (name.size() >= marker.size() + 3 && name.compare(before - 3, 3, "\xEF\x80\xBA") == 0) return false;
  }
  if (endsWith(name, ".o")) return false;
  if (options.excludeFiles.count(name) != 0) return false;
  const std::string extension = lowerExtensionOf(file);
  if (extension.empty()) {
    // A file of exactly the limit is kept: by default 1,000,000 bytes pass and 1,000,001 do not.
    // If the size cannot be read, the file goes on to the remaining tests.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (!error && size > static_cast<std::uintmax_t>(options.largeByteCount)) return false;
  }
  // Extensions are compared without the dot, so list entries have to read "cpp", not ".cpp".
  if (!options.includeExtensions.empty() && options.includeExtensions.count(extension) == 0) return false;
  if (options.excludeExtensions.count(extension) != 0) return false;
  return true;
}

// Walks one root and appends to a list shared with the other roots. visited_ belongs to the
// instance, so overlapping roots each contribute their files. The options are held by reference
// and must outlive the collector.
class SourceCollector {
public:
  SourceCollector(void *list, const FileCollectionOptions &options) : list_(list), options_(options) {}

  // Accepts a folder or a single file; a root that does not exist is skipped without an error. The
  // path is made absolute first, so exclusions also see the parents of the root: excluding "build"
  // drops the root /work/build/app.
  void collectSourceRoot(fs::path root) {
    if (root.empty()) return;
    std::error_code error;
    fs::path absolute = fs::absolute(root, error);
    if (!error) root = std::move(absolute);
    root = root.lexically_normal();
    const fs::file_status own = fs::symlink_status(root, error);
    if (error || !fs::exists(own)) return;
    if (fs::is_symlink(own) && !options_.includeSymlinks) return;
    const fs::file_status followed = fs::status(root, error);
    if (error) return;
    if (fs::is_regular_file(followed)) {
      considerSourceFile(root);
      return;
    }
    if (!fs::is_directory(followed) || isExcludedDirectory(root, options_.excludeDirs)) return;
    // Records the root itself, so a link inside it that leads back to it is not walked again.
    firstVisit(root);
    walk(root);
  }

private:
  // True the first time a folder is reached in this root's walk.
  bool firstVisit(const fs::path &folder) {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A folder whose identity cannot be read counts as new, so it is walked rather than lost.
    if (!platform::fileIdentity(folder, device, inode)) return true;
    // Inode numbers are unique only within one device, hence the pair.
    return visited_.emplace(device, inode).second;
  }

  // Unreadable folders are skipped. Any other iteration error ends the walk of this root, and the
  // files found so far stay in the list.
  void walk(const fs::path &root) {
    std::error_code error;
    fs::directory_options mode = fs::directory_options::skip_permission_denied;
    if (options_.includeSymlinks) mode |= fs::directory_options::follow_directory_symlink;
    fs::recursive_directory_iterator it(root, mode, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
      const fs::path entry = it->path().lexically_normal();
      std::error_code ignored;
      const bool isLink = it->is_symlink(ignored);
      if (isLink && !options_.includeSymlinks) {
        // Affects the next increment only, so it has to be called before the loop advances.
        it.disable_recursion_pending();
      } else if (it->is_directory(ignored)) {
        // The exclusion test runs first: an excluded folder is not marked as visited, and a link
        // to it under another name can still be walked.
        if (isExcludedDirectory(entry, options_.excludeDirs) || !firstVisit(entry)) it.disable_recursion_pending();
      } else if (it->is_regular_file(ignored)) {
        considerSourceFile(entry);
      }
      it.increment(error);
    }
  }

  // The folder test is repeated because a root that is itself a file arrives here without passing
  // the one in walk. An exception costs this one file, not the rest of the walk.
  void considerSourceFile(const fs::path &file) {
    try {
      if (isExcludedDirectory(file.parent_path(), options_.excludeDirs) || !acceptSourceFile(file, options_)) return;
      void *pathObject = makePathObject(file.lexically_normal(), true, false, false);
      if (pathObject != nullptr) zolv_collections_ArrayList_add(list_, pathObject);
    } catch (const std::exception &) {
    }
  }

  void *list_;
  const FileCollectionOptions &options_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
};

} // namespace file_collection_detail

} // namespace zolv::runtime

// Null options give an empty list. After a failure the IOException is raised and the list is still
// returned, with whatever was added before it.
extern "C" void *services_FileCollector__collectFast(void *options) {
  namespace fcd = zolv::runtime::file_collection_detail;
  void *list = Zolv_allocObject("ArrayList");
  if (list == nullptr || options == nullptr) return list;
  try {
    const fcd::FileCollectionOptions copy = fcd::optionsOf(options);
    zolv::runtime::CollectedValueVector roots;
    void *paths = zolv::runtime::nf::readReference<zolv::runtime::NativeField::CollectPaths>(options);
    if (paths == nullptr || !zolv::runtime::collectOrderedElements(paths, roots)) return list;
    for (void *root : roots) {
      const std::string text = zolv::runtime::formatValueForDisplay(root);
      if (text.empty()) continue;
      // A new collector for each root, so a folder visited under one root does not block the next.
      fcd::SourceCollector collector(list, copy);
      collector.collectSourceRoot(zolv::runtime::pathFromUtf8(text.c_str()));
    }
  } catch (const std::exception &failure) {
    const char *what = failure.what();
    Zolv_raise(raised::IOException, what != nullptr && *what != '\0' ? what : "Unable to collect files for Tallix");
  } catch (...) {
    Zolv_raise(raised::IOException, "Unable to collect files for Tallix");
  }
  return list;
}
