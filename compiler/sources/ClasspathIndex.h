// ClasspathIndex: the process-wide memory of class-path searches.
//
// Users name each index by a key of their own and ask it for a map built once
// per key by their builder, for the value of an entry key (recorded values
// first, then the built map), or for a value computed on demand by their
// resolver. Everything stays valid until clear(); one generation counter then
// invalidates every thread's private caches at once.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compiler/sources/AtomicSnapshot.h"
#include "compiler/sources/SourceHashing.h"

namespace zolv::compiler {

class ClasspathIndex {
public:
  using Map = std::unordered_map<std::string, std::string>;
  using Builder = std::function<Map()>;
  using Resolver = std::function<std::string()>;

  // One index key's state.
  struct IndexEntry {
    using StringMap = std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>>;
    static constexpr std::size_t kStripeCount = 64;

    struct ResolverStripe {
      std::shared_mutex lock;
      StringMap values;
    };

    std::mutex buildMutex;
    std::condition_variable buildDone;
    bool building = false;  // guarded by buildMutex
    // Set once by the builder; readers never take the build mutex.
    AtomicSnapshot<Map> builtMap;
    std::shared_mutex recordingsLock;
    StringMap recorded;  // guarded by recordingsLock
    std::array<ResolverStripe, kStripeCount> stripes;
    // Raised when the built map is stored and when a recording is added or changed.
    std::atomic<std::uint64_t> version{1};
  };

  // The process-wide index, created on first use.
  static ClasspathIndex &instance();

  ClasspathIndex(const ClasspathIndex &) = delete;
  ClasspathIndex &operator=(const ClasspathIndex &) = delete;

  // The map of indexKey, built once by builder and shared. Throws
  // std::invalid_argument for an empty key or builder; a builder's exception passes through.
  std::shared_ptr<const Map> getOrBuild(const std::string &indexKey, const Builder &builder);
  // The recorded value of entryKey, else the built map's; empty when nothing is known.
  std::string lookup(const std::string &indexKey, const std::string &entryKey);
  // lookup, else the value the resolver gives (computed at most once per key
  // once stored). Throws std::invalid_argument for an empty key or resolver.
  std::string resolve(const std::string &indexKey, const std::string &entryKey, const Resolver &resolver);
  // Records entryKey -> value; an existing value is replaced only with overwrite.
  void recordResolution(const std::string &indexKey, const std::string &entryKey, const std::string &value,
                        bool overwrite);
  // Forgets every index.
  void clear();

  // The entry of indexKey; null when absent and create is false.
  std::shared_ptr<IndexEntry> entryFor(const std::string &indexKey, bool create);

private:
  ClasspathIndex() = default;

  // The entry of indexKey as this thread's cache holds it, with the generation
  // it belongs to; null when absent and create is false.
  const std::shared_ptr<IndexEntry> *entryRef(std::string_view indexKey, bool create, std::uint64_t &generation);

  std::shared_mutex entriesLock_;
  std::unordered_map<std::string, std::shared_ptr<IndexEntry>, TransparentStringHash, std::equal_to<>> entries_;
  std::atomic<std::uint64_t> generation_{1};
};

} // namespace zolv::compiler
