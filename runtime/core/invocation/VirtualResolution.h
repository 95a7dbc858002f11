// Virtual method resolution by signature: the direct-call address of the
// method that a receiver's run-time class provides for a method name,
// signature text and argument count, as compiled code asks for it at a
// virtual call site without a static slot. The literal form adds a per-thread
// cache keyed by the addresses of the constant name and signature texts.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void *Zolv_resolveVirtualMethodSig(void *receiver, const char *name, const char *signature, std::int64_t count);
void *Zolv_resolveVirtualMethodLiteralSig(void *receiver, const char *name, const char *signature,
                                          std::int64_t count);
// The literal form for a call site that reads the result in one IR kind (0
// none, 1 i64, 2 double, 3 i1, 4 pointer): null also when the method found
// declares a result of another kind (a method declared to return Object
// implemented returning Int), so the caller invokes it reflectively and gets
// the result boxed.
void *Zolv_resolveVirtualMethodResultSig(void *receiver, const char *name, const char *signature, std::int64_t count,
                                         std::int64_t resultKind);
// The two literal forms for a call site of compiled code that remembers its
// target in the pointer word `site` (compiler/base/VirtualSiteLayout.h):
// the same answer, and a target found for an object of a known type id
// becomes the site's record.
void *Zolv_resolveVirtualMethodAtSite(void *receiver, const char *name, const char *signature, std::int64_t count,
                                      void **site);
void *Zolv_resolveVirtualMethodResultAtSite(void *receiver, const char *name, const char *signature,
                                            std::int64_t count, std::int64_t resultKind, void **site);
// The direct-call address of the method the receiver's class runs for the
// name, signature and count when a program's class declares it, null when
// the one that runs is a native of the runtime (or there is none): the test
// of a call compiled to a native that a class may declare again. Answers,
// null ones included, are cached per thread and class.
void *Zolv_resolveOverridingMethod(void *receiver, const char *name, const char *signature, std::int64_t count);
// The same for a site of compiled code that remembers the answer for the
// receiver's class in the pointer word `site`, as a virtual call site does:
// a native is answered (and remembered) as this function's own address.
void *Zolv_resolveOverridingMethodAtSite(void *receiver, const char *name, const char *signature,
                                         std::int64_t count, void **site);
}

namespace zolv::runtime {

namespace virtual_detail {
inline constexpr std::size_t kVirtualTargetSlots = 64;
// The slot of a call site's entry in the per-thread caches of targets.
std::size_t virtualTargetSlot(std::int32_t typeId, const char *name, const char *signature, std::int32_t count);
} // namespace virtual_detail

// What a virtual call site remembers (compiler/base/VirtualSiteLayout.h).
struct VirtualSiteRecord {
  // The receiver's class (objectClassId): one class name and one type id.
  std::uint32_t classId;
  std::int32_t replacements;
  std::uint64_t generation;
  void *target;
};

// Empties the calling thread's cache of virtual targets.
void clearThreadVirtualTargetCache();

} // namespace zolv::runtime
