// Static fields of language classes: one process-wide table keyed by class
// and field name, reached by compiled code through eight entry points. A
// store writes every key the class name derives (as given, the registered
// record's name and full name, then for a dotted name its simple and
// underscored forms); a read searches them in that order.
//
// The table lives in static storage; its nodes are scanned, never-collected
// blocks, so every object a pointer slot holds stays alive while stored.
// staticFieldTableMutex guards it; it is taken before the reflection
// registry's lock, never after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zolv::runtime {

struct StaticFieldSlot {
  std::int32_t kind = 0;  // 1 integer, 2 double, 3 boolean, 4 pointer
  std::int64_t integerWord = 0;
  double doubleWord = 0.0;
  void *pointerWord = nullptr;
};

// The keys of a class name, in search order. A simple name that the
// registry holds as the key of a class of another package is left out, so a
// script's class and a library class of one simple name keep their slots
// apart. Takes the registry lock.
std::vector<std::string> staticFieldClassKeys(const std::string &className);
void storeStaticFieldSlot(const std::string &fieldName, const StaticFieldSlot &slot, const std::string &classKey);
std::optional<StaticFieldSlot> lookupStaticFieldSlot(const std::string &fieldName, const std::string &classKey);

} // namespace zolv::runtime

extern "C" {
void Zolv_setStaticField_i64(const char *className, const char *fieldName, std::int64_t value);
void Zolv_setStaticField_double(const char *className, const char *fieldName, double value);
void Zolv_setStaticField_i1(const char *className, const char *fieldName, bool value);
void Zolv_setStaticField_ptr(const char *className, const char *fieldName, void *value);
std::int64_t Zolv_getStaticField_i64(const char *className, const char *fieldName);
double Zolv_getStaticField_double(const char *className, const char *fieldName);
bool Zolv_getStaticField_i1(const char *className, const char *fieldName);
void *Zolv_getStaticField_ptr(const char *className, const char *fieldName);
}
