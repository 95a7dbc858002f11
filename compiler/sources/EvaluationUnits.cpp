#include "compiler/sources/EvaluationUnits.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/Token.h"
#include "compiler/base/Settings.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace zolv::compiler {

namespace fs = std::filesystem;

bool isEvalUnitSource(std::string_view pathText) {
  if (pathText.empty()) return false;
  const std::size_t slash = pathText.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? pathText : pathText.substr(slash + 1);
  if (name == "<REPL>.zv" || name == "zolv_eval.zv") return true;
  if (name.size() > 10 && name.starts_with("<REPL-") && name.ends_with(">.zv")) return true;
  if (name.starts_with("repl_chunk_") && name.size() > 11 &&
      name.substr(11).find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return (name.starts_with("zolv_eval_") || name.starts_with("zolv_compile_")) &&
         fs::path(pathText).extension() == ".zv";
}

bool isNotOlderThanSource(std::string_view sourcePathText, std::int64_t time) {
  if (sourcePathText.empty()) return true;
  if (isEvalUnitSource(sourcePathText)) return time >= metadataReferenceTime();
  if (const std::optional<InMemorySource> record = findInMemorySourceRecord(sourcePathText)) {
    // A text this process generated (a template cut from a class) is as old
    // as its registration: what was made from an earlier text of it is not
    // current, however recent.
    if (record->threadScoped || record->publishedToDisk) return time >= record->registeredTime;
    return time >= metadataReferenceTime();
  }
  const fs::path path(sourcePathText);
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  std::int64_t sourceTime = std::numeric_limits<std::int64_t>::min();
  if (!status.exists || !status.isRegularFile || !sourceLastWriteTime(path, sourceTime)) return false;
  return time >= sourceTime;
}

namespace evaluation_unit_detail {

// A generated file this process wrote or found holding the text it would write.
struct Confirmation {
  std::int64_t writeTime = 0;      // the file's write time then
  std::int64_t confirmedTime = 0;  // when
  std::uint64_t textGeneration = 0; // sourceTextGeneration() then
};

// Generated files confirmed by this process, by canonical key.
struct ConfirmedGeneratedFiles {
  std::mutex lock;
  std::unordered_map<std::string, Confirmation> files;
};

ConfirmedGeneratedFiles &confirmedGeneratedFiles() {
  static ConfirmedGeneratedFiles confirmed;
  return confirmed;
}

// A client's text: the generation it was registered in.
std::optional<std::uint64_t> clientTextGeneration(std::string_view sourcePathText) {
  if (sourcePathText.empty() || isEvalUnitSource(sourcePathText)) return std::nullopt;
  const std::optional<InMemorySource> record = findInMemorySourceRecord(sourcePathText);
  if (!record || record->threadScoped || record->publishedToDisk) return std::nullopt;
  return record->textGeneration;
}

// Only a file this process confirmed after the text was registered, and
// untouched since, was generated from that very text.
bool followsSource(std::string_view sourcePathText, std::int64_t time, const std::optional<Confirmation> &confirmation) {
  if (const std::optional<std::uint64_t> text = clientTextGeneration(sourcePathText)) {
    return confirmation && confirmation->textGeneration >= *text;
  }
  return isNotOlderThanSource(sourcePathText, time);
}

// Readers see the text this process holds for a generated file (written in a
// diagnostics run, or published) before the file: the file's time vouches
// for that text only while it is the file's. Another process may have
// written the file again from sources changed since the text was made.
bool heldTextIsTheFiles(const fs::path &file) {
  const std::shared_ptr<const SourceContents> held = findInMemorySource(file.native());
  if (!held) return true;
  const std::shared_ptr<const SourceContents> onDisk = SourceManager::instance().readContentsAtPath(file);
  return onDisk && onDisk->text == held->text;
}

} // namespace evaluation_unit_detail

namespace eud = evaluation_unit_detail;

bool isClientSourceText(std::string_view sourcePathText) {
  return eud::clientTextGeneration(sourcePathText).has_value();
}

void noteGeneratedFileConfirmed(const fs::path &file) {
  const std::string key = canonicalSourcePath(file);
  std::int64_t time = 0;
  if (key.empty() || !sourceLastWriteTime(file, time)) return;
  eud::ConfirmedGeneratedFiles &confirmed = eud::confirmedGeneratedFiles();
  const std::lock_guard guard(confirmed.lock);
  confirmed.files[key] = {time, platform::currentFileTime(), sourceTextGeneration()};
}

bool isGeneratedFileCurrent(const fs::path &file, std::string_view sourceA, std::string_view sourceB) {
  const SourceManager::StatusSnapshot status = sourceFileStatus(file);
  std::int64_t time = 0;
  if (!status.exists || !status.isRegularFile || !sourceLastWriteTime(file, time)) return false;
  std::optional<eud::Confirmation> confirmation;
  if (const std::string key = canonicalSourcePath(file); !key.empty()) {
    eud::ConfirmedGeneratedFiles &confirmed = eud::confirmedGeneratedFiles();
    const std::lock_guard guard(confirmed.lock);
    if (const auto found = confirmed.files.find(key); found != confirmed.files.end() && found->second.writeTime == time) {
      confirmation = found->second;
      time = std::max(time, found->second.confirmedTime);
    }
  }
  if (!eud::followsSource(sourceA, time, confirmation)) return false;
  if (!sourceB.empty() &&
      ClassLoader::sourceUnitOf(std::string(sourceB)) != ClassLoader::sourceUnitOf(std::string(sourceA)) &&
      !eud::followsSource(sourceB, time, confirmation)) {
    return false;
  }
  return eud::heldTextIsTheFiles(file);
}

std::string requestingSourceUnit(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  std::string a;
  if (token && token->sourceName && !token->sourceName->empty()) a = ClassLoader::sourceUnitOf(*token->sourceName);
  std::string b;
  if (context && !context->sourcePath().empty()) b = ClassLoader::sourceUnitOf(context->sourcePath());
  Settings &runtime = settings();
  std::string chosen;
  if (a.empty()) chosen = b;
  else if (b.empty() || b == a) chosen = a;
  else if (isEvalUnitSource(a)) chosen = a;
  else if (!runtime.isStandardLibrarySource(a) && runtime.isStandardLibrarySource(b)) chosen = a;
  else if (isEvalUnitSource(b)) chosen = b;
  else if (!runtime.isStandardLibrarySource(a) || runtime.isStandardLibrarySource(b)) chosen = a;
  else chosen = b;
  return canonicalSourcePathString(chosen);
}

} // namespace zolv::compiler
