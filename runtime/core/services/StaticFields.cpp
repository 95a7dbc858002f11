#include "runtime/core/services/StaticFields.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcAllocators.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/NativeFields.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace zolv::runtime {

namespace staticfields {

template <class K, class V>
using ScannedMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, RootedAllocator<std::pair<const K, V>>>;
using FieldMap = ScannedMap<std::string, StaticFieldSlot>;
using ClassMap = ScannedMap<std::string, FieldMap>;

std::mutex &staticFieldTableMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built before any entry point runs; destroyed only at process exit.
ClassMap &staticFieldTable() {
  static ClassMap *table = new ClassMap();
  return *table;
}

std::string simpleNameOf(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

constexpr const char *kProcessClassName = "zolv.process.Process";
constexpr const char *kProcessIdNative = "zolv_process_Process__osPid";

bool nullName(const char *className, const char *fieldName) { return className == nullptr || fieldName == nullptr; }

// The keys of the class-name constants this thread used last: compiled code
// passes the same constant on every access, so the keys are derived once per
// constant until the registry's generation moves (a registration can change
// what a name derives). A hit also compares the text, so a constant freed
// with its module and an address reused by another name is never mistaken.
struct DerivedKeys {
  const char *constant = nullptr;
  std::uint64_t generation = 0;
  std::string name;
  std::vector<std::string> keys;
};

const std::vector<std::string> &classKeysOf(const char *className) {
  thread_local DerivedKeys cache[8];
  // The whole address picks the entry: class-name constants lie a few bytes
  // apart, and names within eight bytes of each other never share an entry.
  DerivedKeys &entry = cache[reinterpret_cast<std::uintptr_t>(className) & 7];
  const std::uint64_t generation = registryGeneration();
  if (!typeCachesUsable() || entry.constant != className || entry.generation != generation ||
      entry.name != className) {
    entry.keys = staticFieldClassKeys(className);
    entry.constant = className;
    entry.generation = generation;
    entry.name = className;
  }
  return entry.keys;
}

void storeEverywhere(const char *className, const char *fieldName, const StaticFieldSlot &slot) {
  if (nullName(className, fieldName)) return;
  std::lock_guard lock(staticFieldTableMutex());
  for (const std::string &key : classKeysOf(className)) storeStaticFieldSlot(fieldName, slot, key);
}

std::optional<StaticFieldSlot> findFirst(const char *className, const char *fieldName) {
  if (nullName(className, fieldName)) return std::nullopt;
  std::lock_guard lock(staticFieldTableMutex());
  for (const std::string &key : classKeysOf(className))
    if (auto slot = lookupStaticFieldSlot(fieldName, key)) return slot;
  return std::nullopt;
}

// The running program's Process object, made on the first pointer read of
// "current" under one of the library class's names. A script's own class
// named Process (registered under that simple name) keeps its static fields:
// only the library's names start the object then.
bool namesProcessCurrent(const char *className, const char *fieldName) {
  if (std::string_view(fieldName) != "current") return false;
  const std::string_view name(className);
  if (name == kProcessClassName || name == "zolv_process_Process") return true;
  if (name != "Process") return false;
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeTypeByName(name);
  return record == nullptr || record->fullName == kProcessClassName;
}

// Made once per process; a process id that could not be read (the native
// raised) leaves the error pending, stores nothing and lets a later read try
// again. Runs outside the table mutex: its store takes it.
void makeCurrentProcessOnce() {
  static std::mutex onceMutex;
  static std::atomic<bool> made{false};
  if (made.load(std::memory_order_acquire)) return;
  std::lock_guard lock(onceMutex);
  if (made.load(std::memory_order_relaxed)) return;
  using ProcessIdNative = std::int64_t (*)();
  const auto osPid = reinterpret_cast<ProcessIdNative>(resolveNativeSymbol(kProcessIdNative));
  if (osPid == nullptr) {
    Zolv_raise(raised::UncheckedException, ("Process.current: native function '" + std::string(kProcessIdNative) +
                                      "' is not bound").c_str());
    return;
  }
  const bool pendingBefore = hasPendingError();
  const std::int64_t pid = osPid();
  if (!pendingBefore && hasPendingError()) return;
  void *process = Zolv_allocObject(kProcessClassName);
  if (process == nullptr) return;
  nf::writeInt<NativeField::ProcessPid>(process, pid);
  // The qualified name derives the simple ("Process", unless a script's class
  // holds that key) and underscored forms: one store reaches all three.
  storeEverywhere(kProcessClassName, "current", StaticFieldSlot{4, 0, 0.0, process});
  made.store(true, std::memory_order_release);
}

}  // namespace staticfields

std::vector<std::string> staticFieldClassKeys(const std::string &className) {
  std::vector<std::string> keys{className};
  std::string ownFullName = className;
  std::string otherClassOfSimpleName;
  {
    RegistryLock lock;
    // The records registered under the name, exactly and as an alias.
    for (RuntimeTypeRecord *record : {findRuntimeTypeByName(className), findRuntimeTypeByAlias(className)}) {
      if (record == nullptr) continue;
      keys.push_back(record->name);
      keys.push_back(record->fullName);
      ownFullName = record->fullName;
    }
    if (className.find('.') != std::string::npos) {
      const std::string simple = staticfields::simpleNameOf(className);
      if (RuntimeTypeRecord *holder = findRuntimeTypeByName(simple); holder && holder->fullName != ownFullName)
        otherClassOfSimpleName = simple;
    }
  }
  // The simple and underscored forms of a dotted name; a simple name that
  // is another class's own key stays with that class.
  if (className.find('.') != std::string::npos) {
    const std::string simple = staticfields::simpleNameOf(className);
    if (simple != otherClassOfSimpleName) keys.push_back(simple);
    std::string underscored = className;
    for (char &c : underscored)
      if (c == '.') c = '_';
    keys.push_back(std::move(underscored));
  }
  return keys;
}

void storeStaticFieldSlot(const std::string &fieldName, const StaticFieldSlot &slot, const std::string &classKey) {
  if (classKey.empty()) return;
  staticfields::staticFieldTable()[classKey][fieldName] = slot;
}

std::optional<StaticFieldSlot> lookupStaticFieldSlot(const std::string &fieldName, const std::string &classKey) {
  staticfields::ClassMap &table = staticfields::staticFieldTable();
  const auto owner = table.find(classKey);
  if (owner == table.end()) return std::nullopt;
  const auto field = owner->second.find(fieldName);
  if (field == owner->second.end()) return std::nullopt;
  return field->second;
}

} // namespace zolv::runtime

using zolv::runtime::StaticFieldSlot;

extern "C" {

void Zolv_setStaticField_i64(const char *className, const char *fieldName, std::int64_t value) {
  zolv::runtime::staticfields::storeEverywhere(className, fieldName, StaticFieldSlot{1, value, 0.0, nullptr});
}

void Zolv_setStaticField_double(const char *className, const char *fieldName, double value) {
  zolv::runtime::staticfields::storeEverywhere(className, fieldName, StaticFieldSlot{2, 0, value, nullptr});
}

void Zolv_setStaticField_i1(const char *className, const char *fieldName, bool value) {
  zolv::runtime::staticfields::storeEverywhere(className, fieldName, StaticFieldSlot{3, value ? 1 : 0, 0.0, nullptr});
}

void Zolv_setStaticField_ptr(const char *className, const char *fieldName, void *value) {
  zolv::runtime::staticfields::storeEverywhere(className, fieldName, StaticFieldSlot{4, 0, 0.0, value});
}

std::int64_t Zolv_getStaticField_i64(const char *className, const char *fieldName) {
  const auto slot = zolv::runtime::staticfields::findFirst(className, fieldName);
  if (!slot) return 0;
  if (slot->kind == 1 || slot->kind == 3) return slot->integerWord;
  if (slot->kind == 2) {
    const double value = slot->doubleWord;
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
      return INT64_MIN;
    return static_cast<std::int64_t>(value);
  }
  return 0;
}

double Zolv_getStaticField_double(const char *className, const char *fieldName) {
  const auto slot = zolv::runtime::staticfields::findFirst(className, fieldName);
  if (!slot) return 0.0;
  if (slot->kind == 2) return slot->doubleWord;
  if (slot->kind == 1 || slot->kind == 3) return static_cast<double>(slot->integerWord);
  return 0.0;
}

bool Zolv_getStaticField_i1(const char *className, const char *fieldName) {
  const auto slot = zolv::runtime::staticfields::findFirst(className, fieldName);
  if (!slot) return false;
  if (slot->kind == 1 || slot->kind == 3) return slot->integerWord != 0;
  if (slot->kind == 2) return slot->doubleWord != 0.0 || std::isnan(slot->doubleWord);
  return false;
}

void *Zolv_getStaticField_ptr(const char *className, const char *fieldName) {
  if (className == nullptr || fieldName == nullptr) return nullptr;
  if (zolv::runtime::staticfields::namesProcessCurrent(className, fieldName))
    zolv::runtime::staticfields::makeCurrentProcessOnce();
  std::lock_guard lock(zolv::runtime::staticfields::staticFieldTableMutex());
  // Only a non-null pointer slot answers; other kinds are passed over.
  for (const std::string &key : zolv::runtime::staticfields::classKeysOf(className))
    if (const auto slot = zolv::runtime::lookupStaticFieldSlot(fieldName, key); slot && slot->kind == 4 && slot->pointerWord)
      return slot->pointerWord;
  return nullptr;
}

}  // extern "C"
