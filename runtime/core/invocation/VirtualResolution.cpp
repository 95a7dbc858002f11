#include "runtime/core/invocation/VirtualResolution.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <string>

#include "compiler/base/VirtualSiteLayout.h"

#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/InstanceTests.h"

namespace zolv::runtime {

namespace virtual_detail {

struct VirtualTargetCacheEntry {
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  const char *name = nullptr;
  const char *signature = nullptr;
  std::int32_t count = 0;
  void *target = nullptr;
};

thread_local std::array<VirtualTargetCacheEntry, kVirtualTargetSlots> virtualTargetCache;

std::size_t virtualTargetSlot(std::int32_t typeId, const char *name, const char *signature, std::int32_t count) {
  // The text addresses enter whole: constants of one module lie a few bytes
  // apart ("lock" and "unlock"), so dropping their low bits would put the
  // calls of one loop in one slot, each evicting the other. An odd multiplier
  // keeps the low six bits of the name address a one-to-one map, so names
  // within any 64 bytes of each other never share a slot.
  const auto id = static_cast<std::uint64_t>(static_cast<std::uint32_t>(typeId));
  const auto countBits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(count));
  const auto nameBits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name));
  const auto signatureBits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(signature));
  return static_cast<std::size_t>((id ^ countBits * 0xC2B2AE35ULL ^ nameBits * 0x9E3779B1ULL ^
                                   signatureBits * 0x85EBCA6BULL) &
                                  (kVirtualTargetSlots - 1));
}

bool countAccepted(std::int64_t count) {
  return static_cast<std::uint64_t>(count) <= 2147483647ULL;
}

// The direct address through the dispatch cache, else a resolution that
// accepts a method with only a direct address; the dispatch found is left in
// `dispatch`.
void *resolveDirectAddress(void *receiver, std::int32_t typeId, const char *name, const char *signature,
                           std::int32_t count, ReflectedDispatch &dispatch) {
  const std::string_view signatureText = signature == nullptr ? std::string_view() : std::string_view(signature);
  if (typeId != 0 && probeDispatchCache(typeId, name, count, signatureText, dispatch)) return dispatch.directAddress;
  dispatch = ReflectedDispatch{};
  if (!resolveReflectedDispatch(receiver, name, count, signatureText, dispatch, nullptr, true)) return nullptr;
  return dispatch.directAddress;
}

void *resolveDirectAddress(void *receiver, std::int32_t typeId, const char *name, const char *signature,
                           std::int32_t count) {
  ReflectedDispatch dispatch;
  return resolveDirectAddress(receiver, typeId, name, signature, count, dispatch);
}

// The answers of the result-checked resolution, per thread: an address, or
// none because the method's result is of another kind than the call site's.
struct ResultTargetCacheEntry {
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  const char *name = nullptr;
  const char *signature = nullptr;
  std::int32_t count = 0;
  std::int32_t resultKind = -1;
  void *target = nullptr;
};

thread_local std::array<ResultTargetCacheEntry, kVirtualTargetSlots> resultTargetCache;

// The answers of the overriding-method test, per thread; a null target is an
// answer too (the native runs), so `answered` marks a filled entry.
struct OverrideCacheEntry {
  std::uint64_t generation = 0;
  std::int32_t typeId = 0;
  const char *name = nullptr;
  const char *signature = nullptr;
  std::int32_t count = 0;
  bool answered = false;
  void *target = nullptr;
};

thread_local std::array<OverrideCacheEntry, kVirtualTargetSlots> overrideCache;

namespace site = zolv::virtual_site_layout;
static_assert(offsetof(RuntimeObject, classWord) == site::kObjectClassOffset &&
              object_detail::kClassIdMask == site::kObjectClassIdMask);
static_assert(offsetof(VirtualSiteRecord, classId) == site::kRecordClassIdOffset &&
              offsetof(VirtualSiteRecord, generation) == site::kRecordGenerationOffset &&
              offsetof(VirtualSiteRecord, target) == site::kRecordTargetOffset);

// Publishes the target found for the receiver in `generation` as the site's
// record, unless the site has replaced its record often enough already.
void rememberSiteTarget(void **site, const void *receiver, std::uint64_t generation, void *target) {
  RuntimeObject *object = asRuntimeObject(receiver);
  if (site == nullptr || target == nullptr || object == nullptr) return;
  // The class read once: its type id is the one the target was found for.
  const std::uint32_t classId = objectClassId(object);
  if (objectClassById(classId).typeId == 0) return;
  std::atomic_ref<void *> word(*site);
  const auto *previous = static_cast<const VirtualSiteRecord *>(word.load(std::memory_order_acquire));
  if (previous != nullptr && previous->replacements >= site::kVirtualSiteReplacements) return;
  // Plain memory, not the collector's: the record holds no object, and it
  // outlives no module that could still read it (sites are never unmapped
  // while their code may run).
  auto *record = new (std::nothrow) VirtualSiteRecord{
      classId, previous == nullptr ? 0 : previous->replacements + 1, generation, target};
  if (record == nullptr) return;
  word.store(record, std::memory_order_release);
}

} // namespace virtual_detail

void clearThreadVirtualTargetCache() {
  for (virtual_detail::VirtualTargetCacheEntry &entry : virtual_detail::virtualTargetCache) entry = {};
  for (virtual_detail::ResultTargetCacheEntry &entry : virtual_detail::resultTargetCache) entry = {};
  for (virtual_detail::OverrideCacheEntry &entry : virtual_detail::overrideCache) entry = {};
}

} // namespace zolv::runtime

extern "C" {

void *Zolv_resolveVirtualMethodSig(void *receiver, const char *name, const char *signature, std::int64_t count) {
  namespace rt = zolv::runtime;
  if (receiver == nullptr || name == nullptr || !rt::virtual_detail::countAccepted(count)) return nullptr;
  try {
    const std::int32_t typeId = rt::resolveObjectTypeId(receiver);
    return rt::virtual_detail::resolveDirectAddress(receiver, typeId, name, signature, static_cast<std::int32_t>(count));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *Zolv_resolveVirtualMethodLiteralSig(void *receiver, const char *name, const char *signature,
                                          std::int64_t count) {
  namespace rt = zolv::runtime;
  namespace detail = zolv::runtime::virtual_detail;
  if (receiver == nullptr || name == nullptr || !detail::countAccepted(count)) return nullptr;
  try {
    const auto count32 = static_cast<std::int32_t>(count);
    const std::int32_t typeId = rt::resolveObjectTypeId(receiver);
    detail::VirtualTargetCacheEntry *slot = nullptr;
    if (typeId != 0) {
      slot = &detail::virtualTargetCache[detail::virtualTargetSlot(typeId, name, signature, count32)];
      if (slot->generation == rt::registryGeneration() && slot->typeId == typeId && slot->name == name &&
          slot->signature == signature && slot->count == count32 && slot->target != nullptr)
        return slot->target;
    }
    const std::uint64_t generation = rt::registryGeneration();
    void *target = detail::resolveDirectAddress(receiver, typeId, name, signature, count32);
    if (slot != nullptr && target != nullptr) *slot = {generation, typeId, name, signature, count32, target};
    return target;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *Zolv_resolveVirtualMethodResultSig(void *receiver, const char *name, const char *signature, std::int64_t count,
                                         std::int64_t resultKind) {
  namespace rt = zolv::runtime;
  namespace detail = zolv::runtime::virtual_detail;
  if (receiver == nullptr || name == nullptr || !detail::countAccepted(count) || resultKind < 0 || resultKind > 4)
    return nullptr;
  try {
    const auto count32 = static_cast<std::int32_t>(count);
    const auto kind32 = static_cast<std::int32_t>(resultKind);
    const std::int32_t typeId = rt::resolveObjectTypeId(receiver);
    detail::ResultTargetCacheEntry *slot = nullptr;
    if (typeId != 0) {
      slot = &detail::resultTargetCache[detail::virtualTargetSlot(typeId, name, signature, count32)];
      if (slot->generation == rt::registryGeneration() && slot->typeId == typeId && slot->name == name &&
          slot->signature == signature && slot->count == count32 && slot->resultKind == kind32)
        return slot->target;
    }
    const std::uint64_t generation = rt::registryGeneration();
    rt::ReflectedDispatch dispatch;
    void *target = detail::resolveDirectAddress(receiver, typeId, name, signature, count32, dispatch);
    if (target == nullptr) return nullptr;
    // A method whose result compiled code would read in another register or
    // width is not called directly.
    if (rt::dispatchResultIrKind(dispatch) != kind32) target = nullptr;
    if (slot != nullptr) *slot = {generation, typeId, name, signature, count32, kind32, target};
    return target;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *Zolv_resolveVirtualMethodAtSite(void *receiver, const char *name, const char *signature, std::int64_t count,
                                      void **site) {
  const std::uint64_t generation = zolv::runtime::registryGeneration();
  void *target = Zolv_resolveVirtualMethodLiteralSig(receiver, name, signature, count);
  zolv::runtime::virtual_detail::rememberSiteTarget(site, receiver, generation, target);
  return target;
}

void *Zolv_resolveVirtualMethodResultAtSite(void *receiver, const char *name, const char *signature,
                                            std::int64_t count, std::int64_t resultKind, void **site) {
  const std::uint64_t generation = zolv::runtime::registryGeneration();
  void *target = Zolv_resolveVirtualMethodResultSig(receiver, name, signature, count, resultKind);
  zolv::runtime::virtual_detail::rememberSiteTarget(site, receiver, generation, target);
  return target;
}

void *Zolv_resolveOverridingMethod(void *receiver, const char *name, const char *signature, std::int64_t count) {
  namespace rt = zolv::runtime;
  namespace detail = zolv::runtime::virtual_detail;
  if (receiver == nullptr || name == nullptr || !detail::countAccepted(count)) return nullptr;
  try {
    const auto count32 = static_cast<std::int32_t>(count);
    const std::int32_t typeId = rt::resolveObjectTypeId(receiver);
    detail::OverrideCacheEntry *slot = nullptr;
    if (typeId != 0) {
      slot = &detail::overrideCache[detail::virtualTargetSlot(typeId, name, signature, count32)];
      if (slot->answered && slot->generation == rt::registryGeneration() && slot->typeId == typeId &&
          slot->name == name && slot->signature == signature && slot->count == count32)
        return slot->target;
    }
    const std::uint64_t generation = rt::registryGeneration();
    rt::ReflectedDispatch dispatch;
    void *target = detail::resolveDirectAddress(receiver, typeId, name, signature, count32, dispatch);
    // Kind 2 is a native of the runtime: no program's method.
    if (dispatch.kind == 2) target = nullptr;
    if (slot != nullptr) *slot = {generation, typeId, name, signature, count32, true, target};
    return target;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *Zolv_resolveOverridingMethodAtSite(void *receiver, const char *name, const char *signature,
                                         std::int64_t count, void **site) {
  const std::uint64_t generation = zolv::runtime::registryGeneration();
  void *target = Zolv_resolveOverridingMethod(receiver, name, signature, count);
  if (target == nullptr) target = reinterpret_cast<void *>(&Zolv_resolveOverridingMethodAtSite);
  zolv::runtime::virtual_detail::rememberSiteTarget(site, receiver, generation, target);
  return target;
}

} // extern "C"
