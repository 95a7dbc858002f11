// Collection sums and materialised ranges: `sum` over a list or set of
// numbers (the result's type follows the elements), the neutral sum of an
// empty collection, and `range`, which fills a Generator's list storage at
// once (at most 100,000,000 elements).
#pragma once

#include <cstdint>
#include <string_view>

extern "C" {
void *zolv_Application__sumNative(void *collection);
void *zolv_Application__sumNativeTyped(void *collection, const char *elementType);
// One body for the three overload names of `sum`.
std::int64_t zolv_Application_sum(void *collection);
std::int64_t zolv_Application_sum__dup2(void *collection);
std::int64_t zolv_Application_sum__dup3(void *collection);
void zolv_collections_Generator_range_ctor(void *generator, std::int64_t start, std::int64_t end, std::int64_t step);
}

namespace zolv::runtime {

inline constexpr std::uint64_t kLargestMaterialisedRange = 100'000'000;

void *sumCollection(void *collection, std::string_view elementTypeHint);
void *zeroValueOfType(std::string_view typeName);

} // namespace zolv::runtime
