/*
 * Answers class-path questions from two layers: shared entries behind locks, and per-thread caches
 * that need none. A call takes the index key's entry through entryRef, then reads or fills the
 * entry's built map, recordings or resolver stripes. Two counters keep the layers in step: the
 * generation drops everything a thread cached, while an entry's version drops only the answers
 * lookup cached from that entry. Values computed by resolvers stay in the stripes, where lookup
 * does not see them.
 */
#include "compiler/sources/ClasspathIndex.h"

#include <stdexcept>

#include "compiler/sources/SourceMessages.h"

namespace zolv::compiler {

namespace {

template <typename Value>
using StringKeyed = std::unordered_map<std::string, Value, TransparentStringHash, std::equal_to<>>;

// The answers one thread gave from one index, valid while the entry's version
// is the one they were given under.
struct LookupRecord {
  // Entry versions start at 1, so a new record never matches and takes over the entry's version on
  // first use.
  std::uint64_t version = 0;
  StringKeyed<std::string> answers;
};

// Each thread's caches, each stamped with the index generation it was filled
// under (0 at creation). Touched only by their thread.
struct IndexThreadCaches {
  std::uint64_t entryStamp = 0;
  StringKeyed<std::shared_ptr<ClasspathIndex::IndexEntry>> entries;
  std::uint64_t builtStamp = 0;
  StringKeyed<std::shared_ptr<const ClasspathIndex::Map>> builtMaps;
  std::uint64_t lookupStamp = 0;
  StringKeyed<LookupRecord> lookups;
};

thread_local IndexThreadCaches indexThreadCaches;

// Clearing is lazy: a thread drops its old contents at its next call after a clear, and until then
// its cached pointers keep the old entries and maps alive.
template <typename Map>
void bringUpToDate(std::uint64_t &stamp, Map &cache, std::uint64_t generation) {
  if (stamp == generation) return;
  cache.clear();
  stamp = generation;
}

} // namespace

ClasspathIndex &ClasspathIndex::instance() {
  static ClasspathIndex index;
  return index;
}

// The returned pointer aims into this thread's cache and holds only until a later call finds a new
// generation and empties it. Callers that run foreign code in between copy the shared_ptr first.
// With create set, the result is never null.
const std::shared_ptr<ClasspathIndex::IndexEntry> *ClasspathIndex::entryRef(std::string_view indexKey, bool create,
                                                                           std::uint64_t &generation) {
  IndexThreadCaches &caches = indexThreadCaches;
  for (;;) {
    // This thread's cache.
    generation = generation_.load(std::memory_order_acquire);
    bringUpToDate(caches.entryStamp, caches.entries, generation);
    if (const auto hit = caches.entries.find(indexKey); hit != caches.entries.end()) return &hit->second;

    // The shared map, creating the entry when asked to.
    std::shared_ptr<IndexEntry> found;
    {
      std::shared_lock lock(entriesLock_);
      if (const auto hit = entries_.find(indexKey); hit != entries_.end()) found = hit->second;
    }
    if (!found && create) {
      std::unique_lock lock(entriesLock_);
      // Another thread may have added the entry between the two locks; try_emplace then keeps that
      // one, so all threads share a single entry per key.
      found = entries_.try_emplace(std::string(indexKey), std::make_shared<IndexEntry>()).first->second;
    }

    // Keep it only when no clear happened meanwhile.
    if (generation_.load(std::memory_order_acquire) != generation) continue;
    // Absence is not cached, so an entry created later by another thread is found on the next
    // call.
    if (!found) return nullptr;
    return &caches.entries.try_emplace(std::string(indexKey), std::move(found)).first->second;
  }
}

std::shared_ptr<ClasspathIndex::IndexEntry> ClasspathIndex::entryFor(const std::string &indexKey, bool create) {
  std::uint64_t generation = 0;
  const auto *entry = entryRef(indexKey, create, generation);
  return entry ? *entry : nullptr;
}

std::shared_ptr<const ClasspathIndex::Map> ClasspathIndex::getOrBuild(const std::string &indexKey,
                                                                      const Builder &builder) {
  // Arguments.
  if (indexKey.empty()) throw std::invalid_argument(std::string(source_messages::kIndexKeyEmpty));
  if (!builder) throw std::invalid_argument(std::string(source_messages::kIndexBuilderEmpty));

  // This thread's cache.
  IndexThreadCaches &caches = indexThreadCaches;
  bringUpToDate(caches.builtStamp, caches.builtMaps, generation_.load(std::memory_order_acquire));
  if (const auto hit = caches.builtMaps.find(indexKey); hit != caches.builtMaps.end()) return hit->second;

  std::uint64_t generation = 0;
  // Holds its own reference, because the builder may call back into the index and empty this
  // thread's cache.
  const std::shared_ptr<IndexEntry> entry = *entryRef(indexKey, true, generation);
  const auto remember = [&caches, &indexKey](std::shared_ptr<const Map> map) {
    caches.builtMaps.try_emplace(indexKey, map);
    return map;
  };

  // Built already.
  if (auto built = entry->builtMap.load()) return remember(std::move(built));
  std::unique_lock lock(entry->buildMutex);

  // Build, or wait for the thread that builds.
  for (;;) {
    // Checked again under the mutex, since a build may have finished after the first check or
    // during a wait.
    if (auto built = entry->builtMap.load()) return remember(std::move(built));
    if (entry->building) {
      entry->buildDone.wait(lock);
      continue;
    }
    entry->building = true;
    // The builder runs unlocked, with the building flag keeping other threads out. It must not ask
    // for its own index key, as it would then wait for itself.
    lock.unlock();
    std::shared_ptr<const Map> built;
    try {
      built = std::make_shared<const Map>(builder());
    } catch (...) {
      lock.lock();
      // A failed build leaves no map, so one of the woken threads takes over and runs its own
      // builder.
      entry->building = false;
      lock.unlock();
      entry->buildDone.notify_all();
      throw;
    }
    lock.lock();
    // The map is stored before the version rises. In the reverse order a reader could cache a miss
    // under the new version and keep it.
    entry->builtMap.store(built);
    entry->version.fetch_add(1, std::memory_order_acq_rel);
    entry->building = false;
    lock.unlock();
    entry->buildDone.notify_all();
    return remember(std::move(built));
  }
}

std::string ClasspathIndex::lookup(const std::string &indexKey, const std::string &entryKey) {
  // Nothing is known of an index that was never asked for.
  if (indexKey.empty() || entryKey.empty()) return {};
  std::uint64_t generation = 0;
  const auto *found = entryRef(indexKey, false, generation);
  if (!found) return {};
  IndexEntry &entry = **found;

  // This thread's record for the index, of the entry's generation.
  IndexThreadCaches &caches = indexThreadCaches;
  bringUpToDate(caches.lookupStamp, caches.lookups, generation);
  auto recordAt = caches.lookups.find(indexKey);
  if (recordAt == caches.lookups.end()) recordAt = caches.lookups.try_emplace(indexKey).first;
  LookupRecord &record = recordAt->second;

  // Recorded values first, then the built map; retried when the entry changed meanwhile.
  for (;;) {
    const std::uint64_t version = entry.version.load(std::memory_order_acquire);
    if (record.version != version) {
      record.answers.clear();
      record.version = version;
    }
    if (const auto hit = record.answers.find(entryKey); hit != record.answers.end()) return hit->second;

    std::string answer;
    bool recorded = false;
    {
      std::shared_lock lock(entry.recordingsLock);
      if (const auto hit = entry.recorded.find(entryKey); hit != entry.recorded.end()) {
        answer = hit->second;
        recorded = true;
      }
    }
    if (!recorded) {
      if (const auto built = entry.builtMap.load()) {
        if (const auto hit = built->find(entryKey); hit != built->end()) answer = hit->second;
      }
    }
    // Example: a miss is read under version 1 while a builder stores its map and raises the
    // version to 2. The loop then repeats, drops the old answers and reads the new map.
    if (entry.version.load(std::memory_order_acquire) != version) continue;
    // Misses are kept too, as empty strings, until the version changes.
    record.answers.try_emplace(entryKey, answer);
    return answer;
  }
}

// Known values come before earlier resolutions, so a value recorded later takes precedence over
// one a resolver gave.
std::string ClasspathIndex::resolve(const std::string &indexKey, const std::string &entryKey,
                                    const Resolver &resolver) {
  // Arguments.
  if (indexKey.empty()) throw std::invalid_argument(std::string(source_messages::kResolutionIndexKeyEmpty));
  if (entryKey.empty()) throw std::invalid_argument(std::string(source_messages::kResolutionEntryKeyEmpty));
  if (!resolver) throw std::invalid_argument(std::string(source_messages::kResolverEmpty));

  // The entry and the entry key's stripe.
  std::uint64_t generation = 0;
  const std::shared_ptr<IndexEntry> entry = *entryRef(indexKey, true, generation);
  // The mask works because the stripe count, 64, is a power of two: a hash ending in 0x45 falls in
  // stripe 5.
  IndexEntry::ResolverStripe &stripe = entry->stripes[fnv1a64(entryKey) & (IndexEntry::kStripeCount - 1)];

  // A recorded or built value.
  if (std::string known = lookup(indexKey, entryKey); !known.empty()) return known;

  // An earlier resolution, also an empty one.
  {
    std::shared_lock lock(stripe.lock);
    if (const auto hit = stripe.values.find(entryKey); hit != stripe.values.end()) return hit->second;
  }

  // Resolve without a lock; the first stored value wins unless it is empty.
  std::string value = resolver();
  std::unique_lock lock(stripe.lock);
  const auto [stored, inserted] = stripe.values.try_emplace(entryKey, std::move(value));
  // try_emplace leaves its argument unmoved when the key exists, so value can still replace an
  // empty result.
  if (!inserted && stored->second.empty() && !value.empty()) stored->second = std::move(value);
  return stored->second;
}

void ClasspathIndex::recordResolution(const std::string &indexKey, const std::string &entryKey,
                                      const std::string &value, bool overwrite) {
  // Empty values are refused because lookup returns an empty string for "unknown".
  if (indexKey.empty() || entryKey.empty() || value.empty()) return;
  std::uint64_t generation = 0;
  const std::shared_ptr<IndexEntry> entry = *entryRef(indexKey, true, generation);

  std::unique_lock lock(entry->recordingsLock);
  const auto [stored, inserted] = entry->recorded.try_emplace(entryKey, value);
  if (inserted) {
    entry->version.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // An unchanged value leaves the version alone, which spares every thread's cached answers.
  // Example: a first recording raises 1 to 2, repeating it stays at 2, and overwriting with
  // another value gives 3.
  if (!overwrite || stored->second == value) return;
  stored->second = value;
  entry->version.fetch_add(1, std::memory_order_acq_rel);
}

void ClasspathIndex::clear() {
  std::unique_lock lock(entriesLock_);
  entries_.clear();
  // Raised while the lock is still held, so a thread that finds the map emptied also sees the new
  // generation and retries. Calls already holding an old entry finish on it, detached from the
  // index.
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace zolv::compiler
