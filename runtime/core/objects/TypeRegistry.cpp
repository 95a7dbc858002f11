/*
 * Stores the type records in one vector and answers lookups by exact name, alias, id or looser
 * spelling. indexRuntimeTypeRecord enters a record that is already in the vector, and
 * invalidateMemberCachesNow moves the generation, which makes the per-thread lookup entries stale.
 * Lookups that return records run under the registry lock, since they point straight into the
 * vector. typeIdForName instead reads an immutable snapshot, so it sees a new type only after
 * rebuildTypeIdLookupSnapshot has published the next one.
 */
#include "runtime/core/objects/TypeRegistry.h"

#include <memory>

#include "platform/SharedLibrary.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"

// Compiled code reads the generation in place (virtual call sites compare it
// with the generation their remembered target was found in).
extern "C" constinit std::atomic<std::uint64_t> Zolv_registryGeneration{1};
// Code that loads the generation as a plain 64-bit word needs the atomic to have exactly that size
// and no lock of its own.
static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t) &&
              std::atomic<std::uint64_t>::is_always_lock_free);

namespace zolv::runtime {

namespace registry_detail {

constinit std::mutex registryMutex;
// Tells RegistryLock whether this thread is already inside the lock. It has to be per thread: a
// shared flag would let a second thread skip the mutex while the first holds it.
thread_local bool registryLockHeld = false;

// While the depth is above 0, invalidateMemberCaches only records that members changed. The flags
// are separate from the depth, so a change stays noted after the depth is back at 0, until the
// flag is cleared.
std::atomic<std::int32_t> batchDepth{0};
std::atomic<bool> typesChanged{false};
std::atomic<bool> membersChanged{false};

// Immutable once published.
struct TypeIdLookupSnapshot {
  std::unordered_map<std::string, std::int32_t> typeIdByName;
  std::unordered_map<std::string, std::string> preferredNameByName;
};

// The mutex guards only the pointer, not the maps behind it. A reader copies the shared_ptr under
// the lock and then searches without it; its copy keeps the old maps alive when a rebuild swaps in
// new ones.
struct SnapshotHolder {
  std::mutex lock;
  std::shared_ptr<const TypeIdLookupSnapshot> current;
};

SnapshotHolder &snapshotHolder() {
  static SnapshotHolder holder;
  return holder;
}

std::shared_ptr<const TypeIdLookupSnapshot> currentSnapshot() {
  SnapshotHolder &holder = snapshotHolder();
  std::lock_guard lock(holder.lock);
  return holder.current;
}

// One remembered lookup, misses included (found false). The generation counter starts at 1, so a
// fresh entry with generation 0 does not pass for a remembered miss of the empty name.
struct TypeLookupEntry {
  std::uint64_t generation = 0;
  std::string name;
  std::int32_t typeId = 0;
  bool found = false;
};
// Allocated by the thread's first lookup, so that it is not part of every
// thread's static thread-local block, which each new thread would clear.
TypeLookupEntry *typeLookupCacheOfThread() {
  thread_local std::unique_ptr<TypeLookupEntry[]> table;
  if (!table) table = std::make_unique<TypeLookupEntry[]>(256);
  return table.get();
}

// A stored index is used only while it is below the record count.
RuntimeTypeRecord *recordAt(const std::unordered_map<std::string, std::size_t> &index, std::string_view name) {
  if (name.empty()) return nullptr;
  auto found = index.find(std::string(name));
  ReflectionRegistry &registry = reflectionRegistry();
  if (found == index.end() || found->second >= registry.records.size()) return nullptr;
  return &registry.records[found->second];
}

// A linear scan, tried only after both indexes fail; the earliest registered record wins when two
// share a source form.
RuntimeTypeRecord *findBySourceForm(std::string_view name) {
  for (RuntimeTypeRecord &record : reflectionRegistry().records)
    if (record.displayName == name || record.displayFullName == name) return &record;
  return nullptr;
}

// Exact name, alias, then the source forms.
RuntimeTypeRecord *findInStage(std::string_view name) {
  if (RuntimeTypeRecord *record = findRuntimeTypeByName(name)) return record;
  if (RuntimeTypeRecord *record = findRuntimeTypeByAlias(name)) return record;
  return findBySourceForm(name);
}

// Tries ever looser spellings and stops at the first hit: the canonical text, its normalised form,
// the base without arguments, then the simple name. For "pkg.Box<Int>" with no record of its own,
// the base "pkg.Box" is tried next and then "Box", so a generic instance can be answered with the
// record of its class. A caller that needs an exact match must use findRuntimeTypeByName.
RuntimeTypeRecord *findUncached(std::string_view name) {
  const std::string c = runtimeCanonicalTypeName(name);
  if (c.empty()) return nullptr;
  if (RuntimeTypeRecord *record = findInStage(c)) return record;
  const std::string n = normalizeRuntimeTypeNameCached(c);
  if (!n.empty() && n != c)
    if (RuntimeTypeRecord *record = findInStage(n)) return record;
  const std::string b = runtimeCanonicalTypeName(baseTypeName(c));
  if (b.empty()) return nullptr;
  if (b != c)
    if (RuntimeTypeRecord *record = findInStage(b)) return record;
  const std::string_view s = runtimeSimpleTypeNameView(b);
  if (s.empty()) return nullptr;
  if (RuntimeTypeRecord *record = findRuntimeTypeByName(s)) return record;
  if (RuntimeTypeRecord *record = findRuntimeTypeByAlias(s)) return record;
  // The record of an array of the class ("ArrayList<Int>[]") shares its
  // simple name but is another type: only an array name finds it so.
  const bool wantsArray = c.ends_with("[]");
  for (RuntimeTypeRecord &record : reflectionRegistry().records) {
    if (!wantsArray && (record.displayName.ends_with("[]") || record.displayFullName.ends_with("[]"))) continue;
    if (runtimeSimpleTypeNameView(record.displayName) == s || runtimeSimpleTypeNameView(record.displayFullName) == s)
      return &record;
  }
  return nullptr;
}

// 0 can stand for "not found" because indexRuntimeTypeRecord hands out ids from 1 upwards.
std::int32_t snapshotTypeId(const TypeIdLookupSnapshot &snapshot, std::string_view name) {
  if (name.empty()) return 0;
  auto found = snapshot.typeIdByName.find(std::string(name));
  return found == snapshot.typeIdByName.end() ? 0 : found->second;
}

} // namespace registry_detail

std::mutex &reflectionRegistryMutex() { return registry_detail::registryMutex; }

ReflectionRegistry &reflectionRegistry() {
  static ReflectionRegistry registry;
  return registry;
}

// A nested lock on the same thread returns at once with owns_ false, so only the outermost one
// locks the mutex. Locking again here would deadlock or worse, as std::mutex is not recursive.
RegistryLock::RegistryLock() {
  if (registry_detail::registryLockHeld) return;
  registry_detail::registryMutex.lock();
  registry_detail::registryLockHeld = true;
  owns_ = true;
}

// Only the owning lock releases. It must be destroyed on the thread that made it, because both the
// flag and the mutex belong to that thread.
RegistryLock::~RegistryLock() {
  if (!owns_) return;
  registry_detail::registryLockHeld = false;
  registry_detail::registryMutex.unlock();
}

bool RegistryLock::heldByThisThread() { return registry_detail::registryLockHeld; }

std::atomic<std::int32_t> &registrationBatchDepth() { return registry_detail::batchDepth; }
std::atomic<bool> &typesChangedInBatch() { return registry_detail::typesChanged; }
std::atomic<bool> &membersChangedInBatch() { return registry_detail::membersChanged; }
std::atomic<std::uint64_t> &registryGenerationCounter() { return Zolv_registryGeneration; }

std::atomic<std::uint64_t> &registrationCounter() {
  static std::atomic<std::uint64_t> registrations{0};
  return registrations;
}

// An open batch is not the only bar: types changed in a batch keep the caches off even at depth 0,
// until that flag is cleared.
bool typeCachesUsable() {
  return registry_detail::batchDepth.load(std::memory_order_acquire) == 0 &&
         !registry_detail::typesChanged.load(std::memory_order_acquire);
}

RuntimeTypeRecord *findRuntimeTypeByName(const char *name) {
  if (name == nullptr) return nullptr;
  return findRuntimeTypeByName(std::string_view(name));
}

RuntimeTypeRecord *findRuntimeTypeByName(std::string_view name) {
  return registry_detail::recordAt(reflectionRegistry().nameIndex, name);
}

RuntimeTypeRecord *findRuntimeTypeByAlias(std::string_view name) {
  return registry_detail::recordAt(reflectionRegistry().aliasIndex, name);
}

RuntimeTypeRecord *findRuntimeTypeById(std::int32_t typeId) {
  if (typeId == 0) return nullptr;
  ReflectionRegistry &registry = reflectionRegistry();
  auto found = registry.idIndex.find(typeId);
  if (found == registry.idIndex.end() || found->second >= registry.records.size()) return nullptr;
  return &registry.records[found->second];
}

// Matches the part after the last '.' of the full name, or the whole registered name. With
// "a.Shape" and "b.Shape" both registered, "Shape" gives null, the same answer as for no match, so
// callers cannot tell the two apart.
RuntimeTypeRecord *findUniqueTypeBySimpleName(std::string_view name) {
  if (name.empty()) return nullptr;
  RuntimeTypeRecord *match = nullptr;
  for (RuntimeTypeRecord &record : reflectionRegistry().records) {
    const std::string &shown = record.fullName.empty() ? record.name : record.fullName;
    const std::size_t dot = shown.rfind('.');
    const std::string_view tail = dot == std::string::npos ? std::string_view(shown) : std::string_view(shown).substr(dot + 1);
    if (tail != name && record.name != name) continue;
    if (match != nullptr) return nullptr;
    match = &record;
  }
  return match;
}

// Compares everything after the first '$', so "Outer.Inner" finds "tool$Outer.Inner" but "Inner"
// does not. A name that itself holds a '$' is turned away, and records whose name starts with '$'
// are passed over as having no file key.
RuntimeTypeRecord *findFilePrivateType(std::string_view name, bool &ambiguous) {
  ambiguous = false;
  if (name.empty() || name.find('$') != std::string_view::npos) return nullptr;
  RuntimeTypeRecord *match = nullptr;
  for (RuntimeTypeRecord &record : reflectionRegistry().records) {
    const std::size_t mark = record.name.find('$');
    if (mark == 0 || mark == std::string::npos || std::string_view(record.name).substr(mark + 1) != name) continue;
    if (match != nullptr) {
      ambiguous = true;
      return nullptr;
    }
    match = &record;
  }
  return match;
}

// Walks up the base classes first, then lists them from the farthest down. The chain ends at a
// base that is not registered under its exact name, and the limit of 64 records stops a superName
// cycle from looping forever.
std::vector<RegisteredMemberRecord> registeredMembersWithBases(const RuntimeTypeRecord &record) {
  std::vector<const RuntimeTypeRecord *> chain;
  for (const RuntimeTypeRecord *at = &record; at != nullptr && chain.size() < 64;
       at = at->superName.empty() ? nullptr : findRuntimeTypeByName(std::string_view(at->superName)))
    chain.push_back(at);
  std::vector<RegisteredMemberRecord> members;
  // The keys are views of the names inside the records, not of the copies in members, whose
  // strings move when that vector grows. The records must therefore stay in place during the call,
  // which is one reason the caller holds the lock.
  std::unordered_map<std::string_view, std::size_t> placeOf;
  const auto list = [&members, &placeOf](const std::string &name, const std::string &type, std::int32_t flags,
                                         bool field) {
    // With a base listing a and b and a derived class listing c and a, the result is a, b, c,
    // where a carries the derived class's type and flags.
    const auto [place, added] = placeOf.emplace(name, members.size());
    if (added) members.push_back({name, type, flags, field});
    else members[place->second] = {name, type, flags, field};
  };
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!(*at)->properties.empty()) {
      for (const RuntimePropertyRecord &property : (*at)->properties)
        list(property.name, property.type, property.flags, false);
      continue;
    }
    for (const RuntimeFieldRecord &field : (*at)->fields) list(field.name, field.type, field.flags, true);
  }
  return members;
}

// Looks in a per-thread table of 256 slots before doing the staged search. The low 8 bits of the
// name's hash choose the slot, and a colliding name simply overwrites it. The key is the text as
// given, so two spellings of one type take separate entries.
RuntimeTypeRecord *findRuntimeType(std::string_view name) {
  const std::uint64_t generation = registryGeneration();
  const bool cacheUsable = typeCachesUsable();
  registry_detail::TypeLookupEntry *entry = nullptr;
  if (cacheUsable) {
    entry = &registry_detail::typeLookupCacheOfThread()[fnv1a64(name) & 0xFF];
    if (entry->generation == generation && entry->name == name) {
      if (!entry->found) return nullptr;
      // The entry holds an id instead of a pointer because growing the vector moves the records.
      // If the id finds nothing, the full search below runs and refills the entry.
      if (RuntimeTypeRecord *record = findRuntimeTypeById(entry->typeId)) return record;
    }
  }
  RuntimeTypeRecord *record = registry_detail::findUncached(name);
  if (entry != nullptr) {
    entry->generation = generation;
    entry->name.assign(name);
    entry->typeId = record == nullptr ? 0 : record->typeId;
    entry->found = record != nullptr;
  }
  return record;
}

// Works by pointer subtraction, so the argument must be the element in the vector itself; a copied
// record would give a meaningless index.
std::size_t recordIndexOf(const RuntimeTypeRecord &record) {
  return static_cast<std::size_t>(&record - reflectionRegistry().records.data());
}

// Follows much the same stages as findUncached, but on the snapshot and without scanning records.
// It returns 0 before the first snapshot exists as well as for an unknown name.
std::int32_t typeIdForName(std::string_view name) {
  const std::shared_ptr<const registry_detail::TypeIdLookupSnapshot> snapshot = registry_detail::currentSnapshot();
  if (snapshot == nullptr) return 0;
  const std::string c = runtimeCanonicalTypeName(name);
  if (std::int32_t id = registry_detail::snapshotTypeId(*snapshot, c)) return id;
  const std::string n = normalizeRuntimeTypeNameCached(c);
  if (!n.empty() && n != c)
    if (std::int32_t id = registry_detail::snapshotTypeId(*snapshot, n)) return id;
  const std::string b = runtimeCanonicalTypeName(baseTypeName(c));
  // Without an argument list the base equals the canonical text, which has already been tried
  // along with its normalised form.
  if (b != c) {
    if (std::int32_t id = registry_detail::snapshotTypeId(*snapshot, b)) return id;
    const std::string nb = normalizeRuntimeTypeNameCached(b);
    if (!nb.empty() && nb != b)
      if (std::int32_t id = registry_detail::snapshotTypeId(*snapshot, nb)) return id;
  }
  const std::string_view s = runtimeSimpleTypeNameView(b.empty() ? c : b);
  if (!s.empty() && s != c && s != b) return registry_detail::snapshotTypeId(*snapshot, s);
  return 0;
}

std::string preferredTypeNameFromSnapshot(std::string_view name) {
  const std::shared_ptr<const registry_detail::TypeIdLookupSnapshot> snapshot = registry_detail::currentSnapshot();
  if (snapshot == nullptr) return {};
  auto found = snapshot->preferredNameByName.find(std::string(name));
  return found == snapshot->preferredNameByName.end() ? std::string() : found->second;
}

// Builds the new maps completely before publishing them, so readers see either the old snapshot or
// the new one. Records without an id are left out, and when two records share a name the later
// registered one wins.
void rebuildTypeIdLookupSnapshot() {
  auto snapshot = std::make_shared<registry_detail::TypeIdLookupSnapshot>();
  const std::vector<RuntimeTypeRecord> &records = reflectionRegistry().records;
  snapshot->typeIdByName.reserve(4 * records.size());
  snapshot->preferredNameByName.reserve(4 * records.size());
  for (const RuntimeTypeRecord &record : records) {
    if (record.typeId == 0) continue;
    const std::string &preferred = !record.displayFullName.empty() ? record.displayFullName
                                   : !record.fullName.empty()      ? record.fullName
                                                                   : record.name;
    for (const std::string *name : record.allNames()) {
      if (name->empty()) continue;
      snapshot->typeIdByName[*name] = record.typeId;
      snapshot->preferredNameByName[*name] = preferred;
    }
  }
  // Declared outside the block so that the old maps, if this was their last owner, are freed after
  // the holder's lock is released and readers do not wait for it.
  std::shared_ptr<const registry_detail::TypeIdLookupSnapshot> previous;
  registry_detail::SnapshotHolder &holder = registry_detail::snapshotHolder();
  {
    std::lock_guard lock(holder.lock);
    previous = std::move(holder.current);
    holder.current = std::move(snapshot);
  }
}

// Brings the indexes in line with a record that was added or renamed; the caller passes the names
// it had before. An id is assigned only once, so renaming a record keeps its id and the entries
// cached under it.
void indexRuntimeTypeRecord(std::size_t index, const std::string &previousName, const std::string &previousFullName) {
  ReflectionRegistry &registry = reflectionRegistry();
  if (index >= registry.records.size()) return;
  RuntimeTypeRecord &record = registry.records[index];
  if (record.typeId == 0) record.typeId = registry.nextTypeId++;
  // An old key is erased only while it still maps to this record.
  const auto eraseOldKey = [index](std::unordered_map<std::string, std::size_t> &map, const std::string &oldKey,
                                   const std::string &newKey) {
    // If record 3 gives up a name that record 5 has since taken, the key now maps to 5 and must
    // stay.
    if (oldKey.empty() || oldKey == newKey) return;
    auto found = map.find(oldKey);
    if (found != map.end() && found->second == index) map.erase(found);
  };
  eraseOldKey(registry.nameIndex, previousName, record.name);
  eraseOldKey(registry.aliasIndex, previousFullName, record.fullName);
  if (!record.name.empty()) registry.nameIndex[record.name] = index;
  if (!record.fullName.empty()) registry.aliasIndex[record.fullName] = index;
  registry.idIndex[record.typeId] = index;
  if (registry.memberCacheTable.size() != registry.records.size())
    registry.memberCacheTable.resize(registry.records.size());
}

// Inside a batch the work is put off and only noted, so many registrations need not each walk all
// records.
void invalidateMemberCaches() {
  if (registry_detail::batchDepth.load(std::memory_order_acquire) > 0) {
    registry_detail::membersChanged.store(true, std::memory_order_release);
    return;
  }
  invalidateMemberCachesNow();
}

// Drops resolved invoke addresses and member tables of every record, then moves the generation.
// The generation goes last, so whoever reads the new value also sees the cleared state.
void invalidateMemberCachesNow() {
  ReflectionRegistry &registry = reflectionRegistry();
  for (RuntimeTypeRecord &record : registry.records) {
    record.memberTableBuilt = false;
    for (RuntimeMethodRecord &method : record.methods) {
      method.invokeResolved = false;
      method.resolvedInvokeKind = 0;
      method.resolvedInvokeAddress = nullptr;
    }
  }
  // Clearing first matters: resize alone would keep the old tables whenever the record count has
  // not changed.
  registry.memberCacheTable.clear();
  registry.memberCacheTable.resize(registry.records.size());
  Zolv_registryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

RuntimeSeams &runtimeSeams() {
  static RuntimeSeams seams;
  return seams;
}

// Gives false both when no class loader function is installed and when it does not know the name,
// so callers need only one fallback.
bool genericInstanceArgumentsOf(const std::string &name, std::vector<std::string> &arguments) {
  const auto lookup = runtimeSeams().genericInstanceArguments;
  return lookup != nullptr && lookup(name, arguments);
}

bool genericInstanceBaseNameOf(const std::string &name, std::string &baseName) {
  const auto lookup = runtimeSeams().genericInstanceBaseName;
  return lookup != nullptr && lookup(name, baseName);
}

// The order decides which symbol wins: the host table comes first, then the symbols of the
// process, then JIT code. A JIT symbol is therefore hidden by a process symbol of the same name.
// The two seams may still be null, in which case their stage is skipped.
void *resolveNativeSymbol(const char *name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const RuntimeSeams &seams = runtimeSeams();
  if (seams.lookupHostRuntimeSymbol != nullptr)
    if (void *address = seams.lookupHostRuntimeSymbol(name)) return address;
  if (void *address = platform::processSymbol(name)) return address;
  if (seams.lookupJitSymbol != nullptr) return seams.lookupJitSymbol(name);
  return nullptr;
}

void *resolveNativeSymbolThunk(const char *name) { return resolveNativeSymbol(name); }

} // namespace zolv::runtime
