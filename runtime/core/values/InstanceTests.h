// Run-time instance tests and checked casts: whether a runtime value is an
// instance of a type given by its name (exact and lenient name matches, the
// built-in collection families with their element types, the registry's
// super classes, ancestors and implemented interfaces), the casts built on
// it, and two smaller checks on class names. Results that depend only on the
// value's class are kept in a per-thread cache valid for one registry
// generation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

extern "C" {
std::int32_t Zolv_isInstanceOf(const void *value, const char *typeName);
void *Zolv_checkedCast(void *value, const char *typeName);
std::int32_t Zolv_runtimeOwnerTypeMatches(const void *value, const char *firstName, const char *secondName);
}

namespace zolv::runtime {

struct RuntimeTypeRecord;

bool isInstanceOfUncached(const void *value, std::string_view typeName);
std::int32_t resolveObjectTypeId(const void *value);
std::uint32_t instanceOfCacheSlot(std::int32_t typeId, std::string_view typeName);
bool isInstanceOfCacheable(std::string_view typeName);
bool listElementTypesMatch(std::string_view wanted, const void *list, std::string_view valueClass);
bool typeArgumentsOf(const std::string &typeName, std::vector<std::string> &arguments);
// The registry walks; the caller holds the registry lock.
bool typeRecordNamesMatch(const RuntimeTypeRecord &record, const std::string &wanted, bool generic,
                          const std::string &wantedBase);
bool typeRecordAncestorsMatch(const RuntimeTypeRecord &record, const std::string &name);
bool typeRecordConformsTo(const RuntimeTypeRecord *record, const std::string &name,
                          std::unordered_set<std::string> &visited);
void adoptListElementType(void *value, std::string_view typeName);
std::string mapKeyTypeNameOf(const void *map);

} // namespace zolv::runtime
