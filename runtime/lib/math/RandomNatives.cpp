// The natives of zolv.math.Random over the general random source, and the
// random fill of lists that they and the list-backed arrays share.
#include <mutex>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/math/NDArrayNatives.h"
#include "runtime/lib/math/RandomSource.h"

namespace zolv::runtime {

namespace random_natives_detail {

// Both bounds are included. A reversed range raises and answers 0, which can also be a regular
// result, so the pending error is what tells them apart.
std::int64_t randomBetween(std::int64_t minimum, std::int64_t maximum) {
  if (maximum < minimum) {
    Zolv_raise(raised::ValueException, "max must be >= min");
    return 0;
  }
  // For 1 to 6 the range is 6 and the threshold 4: upper halves 0 to 3 are drawn again, and 10
  // gives 1 + 10 % 6 = 5. Equal bounds still use up one draw.
  return uniformIntegerBetween(minimum, maximum, [] { return nextRandomU64(); });
}

} // namespace random_natives_detail

// Overwrites the first count elements and grows a shorter list to that length; elements past count
// keep their values. The list is rooted because boxing allocates while it is being filled.
void fillListRandom(void *list, std::int64_t count) {
  if (list == nullptr) return;
  GcRootSlotGuard rooted(list);
  guardNativeVoid([&] {
    ListStorage *storage = listStorageOf(list);
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    // Tested before the cast below, which would turn -1 into 2^64 - 1.
    if (count < 0) {
      Zolv_raise(raised::ValueException, "random fill count must be non-negative");
      return;
    }
    const auto n = static_cast<std::uint64_t>(count);
    const std::uint8_t kind = storage->scalarKind;
    if (kind != kObjectFormKind) {
      // Integer storage is refused before its size or contents change.
      if (kind != kFloatScalarKind && kind != kDoubleScalarKind) {
        Zolv_raise(raised::TypeError, "random fill requires a floating-point list");
        return;
      }
      // Must come before the loop, which steps through the bytes by elementSize.
      matchElementSize(*storage, kind);
      ScalarBuffer &scalars = storage->buffers.scalars;
      if (scalars.count < n) {
        reserveScalars(*storage, n);
        // The new elements are all written below.
        scalars.count = n;
      }
      for (std::uint64_t i = 0; i < n; ++i)
        writeScalarBytes(kind, scalars.data + i * scalars.elementSize, 0, unitDoubleOfDraw(nextRandomU64()));
      return;
    }
    // The null slots added here are all replaced by the loop.
    if (elementCount(*storage) < n) resizeSlots(*storage, n, nullptr);
    const bool isFloat = elementTypeNameOf(Zolv_objectTypeName(list)) == "Float";
    for (std::uint64_t i = 0; i < n; ++i) {
      const double x = unitDoubleOfDraw(nextRandomU64());
      setObjectAt(*storage, i, isFloat ? boxFloatingAsType("Float", x) : Zolv_boxDouble(x));
    }
  });
}

} // namespace zolv::runtime

namespace rt = zolv::runtime;

extern "C" {

std::int64_t zolv_math_Random_randInt(std::int64_t minimum, std::int64_t maximum) {
  return rt::random_natives_detail::randomBetween(minimum, maximum);
}

std::int64_t zolv_math_Random_randLongNative(std::int64_t minimum, std::int64_t maximum) {
  return rt::random_natives_detail::randomBetween(minimum, maximum);
}

double zolv_math_Random_random() { return rt::unitDoubleOfDraw(rt::nextRandomU64()); }

void zolv_math_Random_fillRandom(void *list, std::int64_t count) { rt::fillListRandom(list, count); }

} // extern "C"
