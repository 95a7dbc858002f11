/*
 * Checks that an integer is a valid character code and returns it unchanged, or raises an error
 * and returns 0, so callers must test for the pending error.
 */
#include "runtime/core/objects/CharacterConversions.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"

namespace raised = zolv::runtime::raised;

extern "C" {

std::int64_t Zolv_intToChar(std::int64_t value) {
  // As unsigned, a negative value becomes huge and fails the upper bound without a test of its
  // own.
  const auto code = static_cast<std::uint64_t>(value);
  if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) return value;
  Zolv_raise(raised::ValueException, zolv::runtime::kCharRangeMessage);
  return 0;
}

std::int64_t Zolv_intToCodeUnit(std::int64_t value) {
  if (static_cast<std::uint64_t>(value) <= 0xFFFF) return value;
  Zolv_raise(raised::TypeError, zolv::runtime::kCodeUnitRangeMessage);
  return 0;
}

// The constructor native of CodeUnit: the same body under its own name.
std::int64_t zolv_CodeUnit_toInt(std::int64_t value) __attribute__((alias("Zolv_intToCodeUnit")));

} // extern "C"
