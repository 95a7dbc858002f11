// Staging, installation and quiet removal of extracted trees.
#include "runtime/lib/archives/Extraction.h"

#include "platform/FileStat.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/ProgramRun.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/values/ValueDisplay.h"


namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

// The destination without trailing separators, as the caller gave it.
fs::path withoutTrailingSeparator(const fs::path &path) {
  // For "out/site/" the path has no filename, so the loop takes the parent once and gives
  // "out/site". A bare root has no relative path, which ends the loop before it can spin on "/".
  fs::path trimmed = path;
  while (!trimmed.empty() && !trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
  return trimmed;
}

fs::path parentOrCurrent(const fs::path &path) {
  // A single-element path such as "site" has an empty parent, which could not be handed on as a
  // folder to create or test, so "." stands in for it.
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// A field's text: a runtime string, or the text form of an object held there.
std::string fieldText(const void *object, const char *name) {
  // The field may hold either a runtime object or a plain C string, so the pointer must be
  // classified before it is read as characters. A null field or a null text form gives an empty
  // string, which namesOverwrite refuses.
  void *value = Zolv_getField_ptr(object, name);
  if (value == nullptr) return {};
  if (isRuntimeObject(value)) {
    const char *text = Zolv_objectToString(value);
    return text == nullptr ? std::string() : std::string(text);
  }
  return static_cast<const char *>(value);
}

// Accepts the bare word or a qualified name that ends in it: "Mode.OVERWRITE" matches, while
// "NOOVERWRITE" does not, because the dot is part of the suffix compared.
bool namesOverwrite(const std::string &text) {
  static constexpr std::string_view kWord = "OVERWRITE";
  static constexpr std::string_view kQualified = ".OVERWRITE";
  return !text.empty() && (text == kWord || (text.size() > kQualified.size() &&
                                             text.compare(text.size() - kQualified.size(), kQualified.size(),
                                                          kQualified) == 0));
}

} // namespace

fs::path reserveArchiveTemporaryDirectory(const fs::path &target, std::string_view label, std::string &error) {
  // The trailing separator has to go first, or filename() would be empty and parent_path() would
  // name the target itself rather than the folder beside it.
  const fs::path trimmed = withoutTrailingSeparator(target);
  const fs::path parent = parentOrCurrent(trimmed);
  std::string base = trimmed.filename().native();
  // These names do not identify a folder, so a fixed word takes their place. For the target
  // "out/site" and the label "unpack", the prefix passed on is ".site.zolv-unpack-" inside "out".
  if (base.empty() || base == "." || base == "..") base = "archive";
  // A random name, as mkdtemp makes it: nobody can block every name ahead,
  // nor guess the next one.
  std::error_code createError;
  fs::path made = platform::createUniqueDirectory(parent, "." + base + ".zolv-" + std::string(label) + "-", createError);
  if (!made.empty()) return made;
  error = createError == std::errc::file_exists ? "Cannot reserve temporary archive extraction path"
                                                : "Cannot create temporary archive extraction directory";
  return {};
}

bool prepareArchiveExtraction(const fs::path &destination, bool overwrite, fs::path &staging, std::string &error) {
  staging.clear();
  // The root test, on the absolute normal form.
  std::error_code resolveError;
  // Normalising first catches disguised roots: "/tmp/.." becomes "/", which has no relative path
  // and is refused before anything is created.
  const fs::path absolute = fs::absolute(destination, resolveError).lexically_normal();
  if (resolveError || absolute.empty() || !absolute.has_relative_path()) {
    error = "Archive destination must not be a filesystem root";
    return false;
  }
  // An early refusal that saves the extraction work. The destination can still appear later, so
  // installExtractedDestination tests again.
  if (platform::entryExists(destination) && !overwrite) {
    error = "Destination already exists";
    return false;
  }
  const fs::path parent = parentOrCurrent(withoutTrailingSeparator(destination));
  std::error_code createError;
  fs::create_directories(parent, createError);
  if (createError || !fs::is_directory(parent, createError)) {
    error = "Cannot create destination parent directory";
    return false;
  }
  // The staging folder shares the destination's parent, which lets the finished tree be moved into
  // place instead of copied. The callee sets the error when it returns an empty path.
  staging = reserveArchiveTemporaryDirectory(destination, "unpack", error);
  return !staging.empty();
}

bool installExtractedDestination(const fs::path &staging, const fs::path &destination, bool overwrite,
                                 std::string &error) {
  const fs::path target = withoutTrailingSeparator(destination);
  {
    // The extraction gets the mode of a folder made now before anyone sees it.
    platform::HeldFolder folder;
    if (folder.open(staging)) folder.setUsualMode();
  }
  // Only what nobody else made in the meantime is ever replaced: without
  // overwriting, nothing; with it, the destination that stood there.
  if (!platform::entryExists(target)) {
    std::error_code moveError;
    if (platform::moveDirectoryWithoutReplacing(staging, target, moveError)) return true;
    // A file_exists failure means that something took the name after the test above. With
    // overwrite, control goes on to the backup path below; any other failure ends here.
    if (moveError != std::errc::file_exists) {
      error = "Cannot install extracted archive destination";
      return false;
    }
    if (!overwrite) {
      error = kDestinationAppeared + pathToSlashUtf8(destination);
      return false;
    }
  } else if (!overwrite) {
    error = kDestinationAppeared + pathToSlashUtf8(destination);
    return false;
  }
  // From here something stands at the target and overwrite was asked for. It is moved into a
  // private folder under the same parent, so it can be put back if the installation fails.
  const fs::path backup = reserveArchiveTemporaryDirectory(target, "backup", error);
  if (backup.empty()) return false;
  const fs::path original = backup / "original";
  std::error_code renameError;
  fs::rename(target, original, renameError);
  if (renameError) {
    removeTreeQuietly(backup);
    error = "Cannot replace existing archive destination";
    return false;
  }
  std::error_code moveError;
  if (!platform::moveDirectoryWithoutReplacing(staging, target, moveError)) {
    // The restore does not replace anything either. If it fails, the backup folder is deliberately
    // left alone, since it then holds the sole copy of the old destination.
    if (platform::moveDirectoryWithoutReplacing(original, target, moveError)) {
      removeTreeQuietly(backup);
      error = "Cannot install extracted archive destination";
    } else {
      error = "Cannot install extracted archive destination and restore its backup";
    }
    return false;
  }
  removeTreeQuietly(backup);
  return true;
}

void removeTreeQuietly(const fs::path &path) {
  std::error_code error;
  platform::removeTree(path, error);
}

bool isOverwriteAccessMode(const void *mode) {
  // Whatever is not a runtime object counts as no overwriting, so the field look-ups below run on
  // runtime objects alone.
  if (mode == nullptr || !isRuntimeObject(mode)) return false;
  if (namesOverwrite(fieldText(mode, "__zolvEnumStateName"))) return true;
  if (namesOverwrite(fieldText(mode, "_stateName"))) return true;
  if (const char *text = Zolv_objectToString(mode); text != nullptr && namesOverwrite(text)) return true;
  const char *typeName = Zolv_objectTypeName(mode);
  if (typeName != nullptr) {
    const std::string_view type(typeName);
    static constexpr std::string_view kSuffix = ".FileAccessMode";
    // The numeric field is read only once the type name fits, as an unrelated object could have a
    // "value" of 1 too. "app.FileAccessMode" fits, "MyFileAccessMode" does not.
    if (type == "FileAccessMode" ||
        (type.size() > kSuffix.size() && type.substr(type.size() - kSuffix.size()) == kSuffix))
      return Zolv_getField_i64(mode, "value") == 1;
  }
  return false;
}

} // namespace zolv::runtime::archives
