// Virtual method resolution by signature: the direct-call address of the
// method that a receiver's run-time class provides for a method name,
// signature text and argument count, as compiled code asks for it at a
// virtual call site without a static slot. The literal form adds a per-thread
// cache keyed by the addresses of the constant name and signature texts.
#pragma once

#include <cstdint>

extern "C" {
void *Zolv_resolveVirtualMethodSig(void *receiver, const char *name, const char *signature, std::int64_t count);
void *Zolv_resolveVirtualMethodLiteralSig(void *receiver, const char *name, const char *signature,
                                          std::int64_t count);
}

namespace zolv::runtime {

// Empties the calling thread's cache of virtual targets.
void clearThreadVirtualTargetCache();

} // namespace zolv::runtime
