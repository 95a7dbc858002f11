/*
 * Counts lines, comments, code and complexity of source files and writes the results into runtime
 * objects. One entry point measures a single file, the other a batch spread over threads. The
 * batch runs in three phases: the calling thread copies paths and languages into plain C++
 * records, workers read and measure the files, and the calling thread writes the counters back
 * after joining them. Workers therefore handle no runtime objects, and a file that cannot be read
 * affects its own result alone.
 */
#include "runtime/lib/services/MetricsNatives.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FileRead.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/io/PathText.h"
#include "runtime/lib/services/SourceLineScanners.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace metrics_natives_detail {

constexpr std::size_t kBinaryProbeBytes = 4096;

// A zero byte among the first 4096 marks the content as binary: one at index 4095 counts, one at
// 4096 does not. Without any zero byte find gives npos, which is below no size, so empty content
// is not binary.
bool looksBinary(const std::string &bytes) {
  return bytes.find('\0') < std::min(bytes.size(), kBinaryProbeBytes);
}

// Null, or an object without ordered elements, gives an empty vector. Null elements are not
// filtered out here, so positions still line up between parallel lists.
std::vector<void *> listElements(void *list) {
  CollectedValueVector values;
  if (list == nullptr || !collectOrderedElements(list, values)) return {};
  return std::vector<void *>(values.begin(), values.end());
}

std::string displayText(const void *value) { return formatValueForDisplay(value); }

std::vector<std::string> textList(void *list) {
  std::vector<std::string> texts;
  for (void *element : listElements(list)) texts.push_back(displayText(element));
  return texts;
}

// Start and end delimiters in list order; null elements are dropped.
std::vector<std::pair<std::string, std::string>> pairList(void *list) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (void *element : listElements(list)) {
    if (element == nullptr) continue;
    pairs.emplace_back(displayText(nf::readTextPointer<NativeField::MetricsStart>(element)), displayText(nf::readTextPointer<NativeField::MetricsEnd>(element)));
  }
  return pairs;
}

// Copies what the scanners need out of the runtime object, so that workers can share the profile
// read-only. A null language gives a default-constructed profile.
LanguageProfile languageProfileOf(void *language) {
  LanguageProfile profile;
  if (language == nullptr) return profile;
  profile.name = displayText(nf::readTextPointer<NativeField::Name>(language));
  profile.lineComments = textList(nf::readReference<NativeField::MetricsLineComments>(language));
  profile.multiLineComments = pairList(nf::readReference<NativeField::MetricsMultiLineComments>(language));
  profile.quotes = pairList(nf::readReference<NativeField::MetricsQuotes>(language));
  profile.complexityChecks = textList(nf::readReference<NativeField::MetricsComplexityChecks>(language));
  return profile;
}

// HTML and the C family have scanners of their own, and only the generic one uses the delimiters
// in the profile. The HTML scanner takes no complexity flag.
SourceMetrics measure(const std::string &bytes, const LanguageProfile &profile, bool countComplexity,
                      bool countUnique) {
  if (profile.name == "HTML") return scanHtmlSource(bytes, countUnique);
  if (isCFamilyLanguage(profile.name)) return scanCFamilySource(bytes, profile.name, countComplexity, countUnique);
  return scanGenericSource(bytes, profile, countComplexity, countUnique);
}

// Leaves the file count and the path texts to the callers, which treat them differently.
void writeCounters(void *target, const SourceMetrics &metrics, std::int64_t bytes) {
  nf::writeInt<NativeField::MetricsLines>(target, metrics.lines);
  nf::writeInt<NativeField::MetricsBlanks>(target, metrics.blanks);
  nf::writeInt<NativeField::MetricsComments>(target, metrics.comments);
  nf::writeInt<NativeField::MetricsCode>(target, metrics.code);
  nf::writeInt<NativeField::MetricsComplexity>(target, metrics.complexity);
  nf::writeInt<NativeField::Bytes>(target, bytes);
  nf::writeInt<NativeField::MetricsUniqueLines>(target, metrics.uloc);
}

// One file of a batch. A single worker fills it, while target is touched only by the calling
// thread. The profile is an index, not a pointer, so it stays valid while the profile vector
// grows.
struct SourceFileRecord {
  std::filesystem::path path;
  std::size_t profile = 0;
  void *target = nullptr;
  SourceMetrics metrics;
  std::int64_t bytes = 0;
  bool done = false;
};

// Shared by all workers of a batch. The pointers refer to locals of the batch call, so the vectors
// must not be resized, or go away, before the workers are joined.
struct MetricsWork {
  std::atomic<std::size_t> next{0};
  std::vector<SourceFileRecord> *records = nullptr;
  const std::vector<LanguageProfile> *profiles = nullptr;
  bool countComplexity = false;
  bool countUnique = false;
};

void *metricsWorker(void *argument) {
  auto *work = static_cast<MetricsWork *>(argument);
  std::vector<SourceFileRecord> &records = *work->records;
  for (;;) {
    // The atomic add gives each index to one worker, so records need no lock. Relaxed order is
    // enough because thread start and join synchronize the data itself. Each worker stops at its
    // first index past the end: 3 records and 2 workers leave next at 5.
    const std::size_t index = work->next.fetch_add(1, std::memory_order_relaxed);
    if (index >= records.size()) break;
    SourceFileRecord &record = records[index];
    try {
      std::string bytes;
      if (!platform::readFileBytes(record.path, bytes)) continue;
      record.bytes = static_cast<std::int64_t>(bytes.size());
      // A binary file still counts as done: its size is reported with default-constructed metrics.
      if (!looksBinary(bytes)) {
        record.metrics = measure(bytes, (*work->profiles)[record.profile], work->countComplexity, work->countUnique);
      }
      record.done = true;
    } catch (const std::exception &) {
      // An exception leaving a thread function would terminate the process, so a failure is kept
      // in the record instead.
      record.done = false;
    }
  }
  return nullptr;
}

} // namespace metrics_natives_detail

} // namespace zolv::runtime

namespace mnd = zolv::runtime::metrics_natives_detail;
namespace rt = zolv::runtime;

extern "C" {

// Here path and language are C strings, not lists or language objects as in the batch call.
// Languages other than HTML and the C family give false, as does a failed read, and the target is
// untouched in both cases.
bool services_MetricsScanner__scanFastInto(void *path, void *language, bool countComplexity, bool countUnique,
                                           void *target) {
  if (path == nullptr || language == nullptr || target == nullptr) return false;
  try {
    const std::string name(static_cast<const char *>(language));
    if (name != "HTML" && !rt::isCFamilyLanguage(name)) return false;
    const char *text = static_cast<const char *>(path);
    if (*text == '\0') return false;
    std::string bytes;
    if (!zolv::platform::readFileBytes(rt::pathFromUtf8(text), bytes)) return false;
    rt::SourceMetrics metrics;
    if (!mnd::looksBinary(bytes)) {
      metrics = name == "HTML" ? rt::scanHtmlSource(bytes, countUnique)
                               : rt::scanCFamilySource(bytes, name, countComplexity, countUnique);
    }
    // Writing starts only once reading and scanning have succeeded.
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::Path>(target, rt::newRuntimeString(std::string_view(text)));
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::MetricsDisplayName>(target, rt::newRuntimeString(std::string_view(text)));
    zolv::runtime::nf::writeInt<zolv::runtime::NativeField::MetricsFiles>(target, 1);
    mnd::writeCounters(target, metrics, static_cast<std::int64_t>(bytes.size()));
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

void services_MetricsScanner__scanBatchFastInto(void *paths, void *languages, void *targets, bool countComplexity,
                                                bool countUnique, std::int64_t threadCount) {
  if (paths == nullptr || languages == nullptr || targets == nullptr) return;
  try {
    const std::vector<void *> pathValues = mnd::listElements(paths);
    const std::vector<void *> languageValues = mnd::listElements(languages);
    const std::vector<void *> targetValues = mnd::listElements(targets);
    // The three lists are matched by position up to the shortest: 5 paths, 5 languages and 3
    // targets give 3 records.
    const std::size_t count = std::min({pathValues.size(), languageValues.size(), targetValues.size()});
    if (count < 1) return;
    // The records and the profiles, on this thread: one profile per language object.
    std::vector<mnd::SourceFileRecord> records(count);
    std::vector<rt::LanguageProfile> profiles;
    std::unordered_map<void *, std::size_t> profileOfLanguage;
    for (std::size_t i = 0; i < count; ++i) {
      records[i].path = rt::pathFromUtf8(mnd::displayText(pathValues[i]).c_str());
      void *language = languageValues[i];
      auto found = profileOfLanguage.find(language);
      if (found == profileOfLanguage.end()) {
        // The index is taken before the push, so it is the position the new profile will get.
        // Languages A, B, A yield the indexes 0, 1, 0 and two profiles.
        found = profileOfLanguage.emplace(language, profiles.size()).first;
        profiles.push_back(mnd::languageProfileOf(language));
      }
      records[i].profile = found->second;
      records[i].target = targetValues[i];
    }
    // The workers: this thread and up to threadCount - 1 more.
    const std::size_t workers =
        static_cast<std::size_t>(std::clamp<std::int64_t>(threadCount, 1, static_cast<std::int64_t>(count)));
    mnd::MetricsWork work;
    work.records = &records;
    work.profiles = &profiles;
    work.countComplexity = countComplexity;
    work.countUnique = countUnique;
    std::vector<std::thread> threads;
    // The clamp keeps workers between 1 and count, so the subtraction cannot wrap: a threadCount
    // of 0 gives 1 worker, and 16 for 5 files gives 5.
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
      try {
        threads.emplace_back(mnd::metricsWorker, &work);
      } catch (const std::system_error &) {
        break;  // no more threads: the ones started share the work
      }
    }
    // The calling thread works too, so the batch is completed even if no other thread could be
    // started.
    mnd::metricsWorker(&work);
    // Has to come before the results are read: it makes the workers' writes visible and ends their
    // use of work and records.
    for (std::thread &thread : threads) thread.join();
    // The results, in input order.
    for (const mnd::SourceFileRecord &record : records) {
      if (record.target == nullptr) continue;
      // A failed file gets a file count of 0, and its other counters keep the values they had.
      zolv::runtime::nf::writeInt<zolv::runtime::NativeField::MetricsFiles>(record.target, record.done ? 1 : 0);
      if (record.done) mnd::writeCounters(record.target, record.metrics, record.bytes);
    }
  } catch (const std::exception &) {
  }
}

} // extern "C"
