// Keeps one runtime value registered as a collector root for the life of a
// native call: the slot is registered at construction and unregistered at
// destruction, on every exit path.
#pragma once

#include "runtime/core/objects/GcFront.h"

namespace zolv::runtime {

class GcRootSlotGuard {
public:
  explicit GcRootSlotGuard(const void *value) : slot_(const_cast<void *>(value)) { Zolv_gcRegisterRootSlot(&slot_); }
  ~GcRootSlotGuard() { Zolv_gcUnregisterRootSlot(&slot_); }
  GcRootSlotGuard(const GcRootSlotGuard &) = delete;
  GcRootSlotGuard &operator=(const GcRootSlotGuard &) = delete;

private:
  void *slot_;
};

} // namespace zolv::runtime
