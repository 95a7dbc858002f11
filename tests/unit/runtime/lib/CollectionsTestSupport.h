// Helpers of the collection native tests: boxed values of every class,
// lists built the way generated code builds them, the pending error taken
// and cleared, a python3 oracle, and a thread that keeps the collector busy.
#pragma once

#include <gc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing {

// No collection while registered threads run: under ThreadSanitizer the
// collector's stop-the-world signals are not delivered.
struct NoCollectionsWhileThreadsRun {
  NoCollectionsWhileThreadsRun() { GC_disable(); }
  ~NoCollectionsWhileThreadsRun() { GC_enable(); }
  NoCollectionsWhileThreadsRun(const NoCollectionsWhileThreadsRun &) = delete;
  NoCollectionsWhileThreadsRun &operator=(const NoCollectionsWhileThreadsRun &) = delete;
};

inline void *boxedInt(std::int64_t value) { return Zolv_boxInt(value); }
inline void *boxedAs(const char *type, std::int64_t value) { return boxIntegerAsType(type, value); }
inline void *boxedDouble(double value) { return Zolv_boxDouble(value); }
inline void *boxedFloat(double value) { return boxFloatingAsType("Float", value); }
inline void *boxedBool(bool value) { return Zolv_boxBool(value ? 1 : 0); }
inline void *text(const char *value) { return newRuntimeString(std::string_view(value)); }

// The pending error as "Type: message", cleared; "" when none.
inline std::string takeError() {
  if (Zolv_hasPendingError() == 0) return "";
  std::string error = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  Zolv_clearLastErrorState();
  return error;
}

inline std::string rendered(void *value) {
  const char *result = Zolv_objectToString(value);
  return result == nullptr ? std::string("<null>") : std::string(result);
}

inline std::string listText(void *list) {
  const char *result = zolv_collections_ArrayList_toString(list);
  return result == nullptr ? std::string("<null>") : std::string(result);
}

// A list of the class holding the values, added one by one.
inline void *listOf(const char *className, const std::vector<void *> &values) {
  void *list = Zolv_allocObject(className);
  for (void *value : values) zolv_collections_ArrayList_add(list, value);
  return list;
}

inline void *literalOf(const std::vector<void *> &values) {
  switch (values.size()) {
  case 0: return zolv_collections_ArrayList_literal0();
  case 1: return zolv_collections_ArrayList_literal1(values[0]);
  default: break;
  }
  void *v[6] = {};
  for (std::size_t i = 0; i < values.size() && i < 6; ++i) v[i] = values[i];
  switch (values.size()) {
  case 2: return zolv_collections_ArrayList_literal(2, v[0], v[1]);
  case 3: return zolv_collections_ArrayList_literal(3, v[0], v[1], v[2]);
  case 4: return zolv_collections_ArrayList_literal(4, v[0], v[1], v[2], v[3]);
  case 5: return zolv_collections_ArrayList_literal5(v[0], v[1], v[2], v[3], v[4]);
  default: return zolv_collections_ArrayList_literal(6, v[0], v[1], v[2], v[3], v[4], v[5]);
  }
}

inline std::uint8_t kindOf(void *list) { return listStorageOf(list)->scalarKind; }

inline void *arrayOf(const char *className, std::int64_t size) {
  void *array = Zolv_allocObject(className);
  zolv_collections_Array_ctor(array, size);
  return array;
}

// How many of the blocks behind the hidden keys are still allocated blocks of
// the collector of at least `bytes` (large blocks, whose pages go back when
// they are freed; a small block made later over a freed one's first page is
// not counted). Asked on a thread of its own, so that the addresses it
// reveals stay with no thread that a later collection scans.
inline int liveLargeBlocks(const std::vector<std::uint64_t> &keys, std::size_t bytes) {
  return onThreadOfItsOwn([&keys, bytes] {
    int live = 0;
    for (const std::uint64_t key : keys) {
      auto *block = static_cast<char *>(Zolv_gcRevealPointerFromKey(key));
      if (GC_base(block + 8) == block && GC_size(block) >= bytes) ++live;
    }
    return live;
  });
}

// Runs a python3 script over input lines; its output lines.
inline std::vector<std::string> pythonOracle(const std::string &name, const std::string &script,
                                             const std::vector<std::string> &input) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = name + "_" + std::to_string(::getpid());
  std::ofstream(dir / (stem + ".py")) << script;
  {
    std::ofstream in(dir / (stem + ".in"));
    for (const std::string &line : input) in << line << "\n";
  }
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (dir / (stem + ".py")).string() + " < " +
                              (dir / (stem + ".in")).string() + " > " + (dir / (stem + ".out")).string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> lines;
  std::ifstream out(dir / (stem + ".out"));
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  for (const char *suffix : {".py", ".in", ".out"}) std::filesystem::remove(dir / (stem + suffix));
  return lines;
}

// A second, registered thread that runs full collections back to back while
// it lives, so that the work of the test thread meets collections at
// arbitrary points.
class CollectorHammer {
public:
  CollectorHammer() {
    Zolv_gcAllowThreads();
    thread_ = std::thread([this] {
      Zolv_gcRegisterCurrentThread();
      while (!stop_.load()) {
        GC_gcollect();
        collections_.fetch_add(1);
      }
      Zolv_gcUnregisterCurrentThread();
    });
  }
  ~CollectorHammer() {
    stop_.store(true);
    thread_.join();
  }
  int collections() const { return collections_.load(); }

private:
  std::atomic<bool> stop_{false};
  std::atomic<int> collections_{0};
  std::thread thread_;
};

} // namespace zolv::runtime::testing
