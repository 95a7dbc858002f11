/*
 * Keeps one table for the whole process, from canonical source path and numbered overload to a
 * result type. Recording and lookup build both keys the same way and take the same mutex, so
 * different spellings of a path meet in one entry.
 */
#include "compiler/sources/BodyTypedResults.h"

#include "compiler/sources/SourcePathServices.h"

#include <mutex>
#include <unordered_map>

namespace zolv::compiler {

namespace {

struct BodyTypedResults {
  std::mutex lock;
  // By canonical path, then by name "#" overload number.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> byFile;
};

BodyTypedResults &bodyTypedResults() {
  // Allocated once and not deleted, so code running during process exit can still use the table
  // and its mutex.
  static BodyTypedResults *results = new BodyTypedResults();
  return *results;
}

std::string overloadKey(const std::string &name, std::uint64_t overloadIndex) {
  // Overload 2 of area gives "area#2".
  return name + "#" + std::to_string(overloadIndex);
}

} // namespace

void recordBodyTypedFunctionResult(std::string_view sourcePath, const std::string &name, std::uint64_t overloadIndex,
                                   const std::string &resultType) {
  // An empty result is not stored, so it leaves an earlier record standing.
  if (sourcePath.empty() || name.empty() || resultType.empty()) return;
  const std::string path = canonicalSourcePathString(sourcePath);
  BodyTypedResults &results = bodyTypedResults();
  std::lock_guard<std::mutex> guard(results.lock);
  results.byFile[path][overloadKey(name, overloadIndex)] = resultType;
}

std::string recordedBodyTypedFunctionResult(std::string_view sourcePath, const std::string &name,
                                            std::uint64_t overloadIndex) {
  if (sourcePath.empty()) return {};
  const std::string path = canonicalSourcePathString(sourcePath);
  BodyTypedResults &results = bodyTypedResults();
  std::lock_guard<std::mutex> guard(results.lock);
  // Searching with find keeps a query from adding empty entries.
  const auto file = results.byFile.find(path);
  if (file == results.byFile.end()) return {};
  const auto found = file->second.find(overloadKey(name, overloadIndex));
  return found == file->second.end() ? std::string() : found->second;
}

} // namespace zolv::compiler
