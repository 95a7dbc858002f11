// The reflection registry's storage and the runtime's type lookup.
//
// One process-wide vector of RuntimeTypeRecord in registration order (a
// record's index never changes; growing the vector moves records, so no
// pointer into a record survives a later type registration), three indexes
// (exact name, alias = full name, type id), the member caches, the batch
// state and the type-id snapshot. Records are never removed.
//
// Lock: `reflectionRegistryMutex` guards the records, the indexes, the member
// caches and the next type id; it is not recursive. Every reader takes it
// through RegistryLock, which locks only when the calling thread does not
// already hold it: the one rule by which lookups reached both with and without
// the lock (type-name normalisation, Zolv_objectTypeName) never lock twice.
// The batch depth, the two change flags and `registryGeneration` are atomics
// so that per-thread caches can test them without the lock. The snapshot is
// replaced whole under its own short lock; readers keep the one they hold.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The registry's generation (registryGeneration below), a 64-bit word that
// compiled code may read.
extern "C" std::atomic<std::uint64_t> Zolv_registryGeneration;

namespace zolv::runtime {

// Names below follow the registry's own vocabulary: `name` is the registered
// (full) name, `fullName` the package-qualified display name, `displayName`
// and `displayFullName` the source forms of the two with generic arguments in
// angle brackets.

struct RuntimeAnnotationArgument {
  std::string name;
  std::string value;
  std::string type;
};

struct RuntimeAnnotationRecord {
  std::string name;
  std::vector<RuntimeAnnotationArgument> arguments;
};

struct RuntimeParameterRecord {
  std::string name;
  std::string type;
  std::vector<RuntimeAnnotationRecord> annotations;
};

struct RuntimeConstructorRecord {
  std::string invokeSymbol;
  std::int32_t flags = 0;
  std::int32_t minArity = -1;
  std::int32_t maxArity = -1;
  std::vector<RuntimeAnnotationRecord> annotations;
  std::vector<RuntimeParameterRecord> parameters;
  void *invokeAddress = nullptr;
  void *resolvedInvokeAddress = nullptr;
};

struct RuntimeMethodRecord {
  std::string name;
  std::string returnType = "Void";
  std::string invokeSymbol;
  std::int32_t flags = 0;
  std::int32_t minArity = -1;
  std::int32_t maxArity = -1;
  std::vector<RuntimeAnnotationRecord> annotations;
  std::vector<RuntimeParameterRecord> parameters;
  void *invokeAddress = nullptr;
  void *directAddress = nullptr;
  // The method's cached resolution for reflective invocation: kind 1 an
  // invoke wrapper, 2 a direct native (0 with invokeResolved clear: none).
  bool invokeResolved = false;
  std::uint8_t resolvedInvokeKind = 0;
  void *resolvedInvokeAddress = nullptr;
};

struct RuntimePropertyRecord {
  std::string name;
  std::string type;
  std::int32_t flags = 0;
  std::uint8_t flagBit12 = 0;
  std::uint8_t hasGetter = 0;
  std::uint8_t hasSetter = 0;
  std::uint8_t isNative = 0;
  void *getterAddress = nullptr;
  void *setterAddress = nullptr;
  std::vector<RuntimeAnnotationRecord> annotations;
};

struct RuntimeFieldRecord {
  std::string name;
  std::string type;
  std::int32_t flags = 0;
  std::vector<RuntimeAnnotationRecord> annotations;
  // The kind the compiler fixed for an instance field's slot
  // (object_field_layout::declaredKindOfIrType; 0 for none), given with the
  // registration's flags.
  std::uint8_t slotKind = 0;
};

struct RuntimeTypeRecord {
  std::string name;
  std::string fullName;
  std::string displayName;
  std::string displayFullName;
  std::string superName;
  std::int32_t typeId = 0;
  std::int32_t flags = 0;
  std::vector<RuntimeAnnotationRecord> annotations;
  std::vector<std::string> ancestors;
  std::vector<std::string> genericParameters;
  std::string genericDefinition;
  std::vector<std::string> genericArguments;
  std::vector<RuntimeConstructorRecord> constructors;
  std::vector<RuntimeMethodRecord> methods;
  std::vector<RuntimePropertyRecord> properties;
  std::vector<RuntimeFieldRecord> fields;
  bool memberTableBuilt = false;

  // The four names in the order type tests read them: name, fullName,
  // displayName, displayFullName.
  std::array<const std::string *, 4> allNames() const { return {&name, &fullName, &displayName, &displayFullName}; }
};

// Flag bits of registered declarations that the runtime reads.
inline constexpr std::int32_t kDeclarationPrivateFlag = 0x2;
inline constexpr std::int32_t kDeclarationStaticFlag = 0x8;

struct ReflectionRegistry {
  std::vector<RuntimeTypeRecord> records;
  std::unordered_map<std::string, std::size_t> nameIndex;
  std::unordered_map<std::string, std::size_t> aliasIndex;
  std::unordered_map<std::int32_t, std::size_t> idIndex;
  // One member lookup table per record, built lazily by reflected dispatch;
  // its length equals the record count.
  std::vector<std::shared_ptr<void>> memberCacheTable;
  std::int32_t nextTypeId = 1;
};

std::mutex &reflectionRegistryMutex();
// The registry itself; the caller holds the registry lock.
ReflectionRegistry &reflectionRegistry();

// Holds `reflectionRegistryMutex` unless the calling thread already does.
class RegistryLock {
public:
  RegistryLock();
  ~RegistryLock();
  RegistryLock(const RegistryLock &) = delete;
  RegistryLock &operator=(const RegistryLock &) = delete;
  static bool heldByThisThread();

private:
  bool owns_ = false;
};

// Batch state and the generation that per-thread caches compare against.
std::atomic<std::int32_t> &registrationBatchDepth();
std::atomic<bool> &typesChangedInBatch();
std::atomic<bool> &membersChangedInBatch();
std::atomic<std::uint64_t> &registryGenerationCounter();
inline std::uint64_t registryGeneration() {
  return registryGenerationCounter().load(std::memory_order_acquire);
}
// Moves with every registration (a type, a member, a constructor, an
// annotation), after its change and under the registry lock: a cache of
// copied records is current while the count it was filled at is.
std::atomic<std::uint64_t> &registrationCounter();
inline std::uint64_t registrationCount() { return registrationCounter().load(std::memory_order_acquire); }
// True while per-thread type caches may be read and filled.
bool typeCachesUsable();

// Lookups; the caller holds the registry lock (RegistryLock).
RuntimeTypeRecord *findRuntimeTypeByName(const char *name);
RuntimeTypeRecord *findRuntimeTypeByName(std::string_view name);
RuntimeTypeRecord *findRuntimeTypeByAlias(std::string_view name);
RuntimeTypeRecord *findRuntimeTypeById(std::int32_t typeId);
RuntimeTypeRecord *findUniqueTypeBySimpleName(std::string_view name);
// The type private to its file ("file$Name", the file's key, '$' and the name
// as its source writes it) registered for the name; null when none is, and
// when types of two files are (`ambiguous` then says so).
RuntimeTypeRecord *findFilePrivateType(std::string_view name, bool &ambiguous);
RuntimeTypeRecord *findRuntimeType(std::string_view name);
// Index of a record of the registry (the caller holds the lock).
std::size_t recordIndexOf(const RuntimeTypeRecord &record);

// A member that writers of an object's members by name (JSON, toDict) list.
struct RegisteredMemberRecord {
  std::string name;
  std::string type;
  std::int32_t flags = 0;
  bool field = false;
};
// The members such writers list for an object of the record's class (the
// caller holds the lock): of the class and of each of its base classes, the
// registered properties when it has any, else its fields; the farthest
// base's first, each class's in registration order; a name declared again
// further down keeps its first place and takes the nearest declaration's
// type and flags, as the object's one slot of the name holds it. Private
// and static members are listed too.
std::vector<RegisteredMemberRecord> registeredMembersWithBases(const RuntimeTypeRecord &record);

// Without the registry lock, through the current snapshot.
std::int32_t typeIdForName(std::string_view name);
// The record's preferred name from the current snapshot, or empty.
std::string preferredTypeNameFromSnapshot(std::string_view name);

// With the registry lock held.
void rebuildTypeIdLookupSnapshot();
void indexRuntimeTypeRecord(std::size_t index, const std::string &previousName, const std::string &previousFullName);
void invalidateMemberCaches();
void invalidateMemberCachesNow();

// Address of a runtime function, an exported function of the program or a
// symbol of JIT-compiled code; null when no stage knows the name.
void *resolveNativeSymbol(const char *name);
void *resolveNativeSymbolThunk(const char *name);

// Seams filled by the JIT layer when it starts; until then they answer
// "unknown". Installed before any language thread runs.
struct RuntimeSeams {
  // The host runtime symbol table.
  void *(*lookupHostRuntimeSymbol)(const char *name) = nullptr;
  // Symbols of the active JIT instance.
  void *(*lookupJitSymbol)(const char *name) = nullptr;
  // The class loader's registry of generic instances ("__T_" names).
  bool (*genericInstanceArguments)(const std::string &name, std::vector<std::string> &arguments) = nullptr;
  bool (*genericInstanceBaseName)(const std::string &name, std::string &baseName) = nullptr;
};
RuntimeSeams &runtimeSeams();
// The class loader's arguments of a generic instance; false when unknown.
bool genericInstanceArgumentsOf(const std::string &name, std::vector<std::string> &arguments);
bool genericInstanceBaseNameOf(const std::string &name, std::string &baseName);

} // namespace zolv::runtime
