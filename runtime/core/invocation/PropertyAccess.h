// Properties read and written by name at run time: the property of an
// object's registered type found over its interfaces and super types, and its
// value read or written through the getter or setter address, the accessor
// symbols generated code defines ("__zolv_propget_" / "__zolv_propset_" +
// owner + "_" + member), or the backing field.
//
// Locks: `resolvePropertyInfo` reads the registry and runs under the registry
// lock, which its caller takes; the result is a copy, so accessors run with no
// registry lock held. Field slots are examined under the object mutex, which
// is released before the field natives run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::runtime {

struct RuntimePropertyRecord;
struct RuntimeTypeRecord;

// Property flag bits as generated code registers them.
inline constexpr std::uint32_t kPropertyReadonlyFlag = 0x40;
inline constexpr std::uint32_t kInterfaceTypeFlag = 0x200;

// What the accessors need of a property, copied out of the registry.
struct ResolvedPropertyInfo {
  std::string declaredType;
  std::uint32_t flags = 0;
  std::vector<std::string> ownerNames;
  std::uint8_t isAuto = 0;
  std::uint8_t readable = 0;
  std::uint8_t writable = 0;
  std::uint8_t native = 0;
  std::uint8_t declaredOnInterface = 0;
  void *getter = nullptr;
  void *setter = nullptr;
  std::uint8_t found = 0;
  // 1 once the getter's symbol was looked for: a null getter then means
  // there is none (an auto property read from its backing field).
  std::uint8_t getterLookedUp = 0;
};

using VisitedTypeNames = std::unordered_set<std::string>;

// The property named `member` of the type, its interfaces (annotation order)
// and its super types; a type reached twice is searched once. The caller
// holds the registry lock.
struct PropertyInHierarchy {
  const RuntimePropertyRecord *property = nullptr;
  const RuntimeTypeRecord *owner = nullptr;
};
PropertyInHierarchy findPropertyInHierarchy(const RuntimeTypeRecord *type, std::string_view member,
                                            VisitedTypeNames &visited);
// Display and registered names of the type and its super types, most derived
// first, each once.
void collectAccessorOwnerNames(const RuntimeTypeRecord *type, std::vector<std::string> &ownerNames,
                               VisitedTypeNames &visited);
bool markTypeNameVisited(VisitedTypeNames &visited, std::string_view typeName);
void addAccessorOwnerName(VisitedTypeNames &visited, std::vector<std::string> &ownerNames, std::string_view typeName);
// The registered type of a runtime value (object, text or box); null when none.
// The caller holds the registry lock.
RuntimeTypeRecord *propertyOwnerTypeOf(const void *value);
// The caller holds the registry lock.
bool resolvePropertyInfo(const void *object, std::string_view member, ResolvedPropertyInfo &info);
// The same from a known type record (a static or descriptor access).
void fillResolvedPropertyInfo(const RuntimeTypeRecord *ownType, const PropertyInHierarchy &found,
                              ResolvedPropertyInfo &info);

// The getter or setter symbols to try, in order, without repeats.
std::vector<std::string> accessorSymbolCandidates(const std::vector<std::string> &ownerNames, std::string_view member,
                                                  bool setter);

bool readPropertyValue(void *object, const ResolvedPropertyInfo &info, std::string_view member, void *&value);
// Calls a getter with the machine result type of the declared type and gives
// its result as a runtime value (null for a Void getter).
void *callPropertyGetter(void *getter, void *object, const ResolvedPropertyInfo &info);
bool writePropertyValue(void *object, const ResolvedPropertyInfo &info, std::string_view member, void *value);
bool readPropertyBackingField(void *object, std::string_view member, const ResolvedPropertyInfo &info,
                              bool nativeFlag, bool autoFlag, void *&value);
bool writePropertyBackingField(void *object, std::string_view member, const ResolvedPropertyInfo &info, void *value,
                               bool force);

// A getter's machine result as a runtime value by the declared type: `bits`
// holds an i64, the bits of a double, or a truth value (32 bits for a native
// property, 8 bits for a compiled accessor).
void *boxAccessorResult(std::string_view declaredType, bool nativeProperty, std::uint64_t bits);

} // namespace zolv::runtime
