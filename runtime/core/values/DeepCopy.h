// Deep copy and dictionary conversion: `deepCopy` clones a whole object
// graph (fields, collection contents, NDArray data), keeping shared
// references shared and cycles cyclic; `toDict` turns an object's public
// instance members into a sorted map from member name to value. Strings are
// shared, never copied.
//
// The memo of one copy (source -> copy) lives in rooted memory, and so do the
// element lists that wait between reading a source and filling its copy: the
// copies stay reachable however many allocations the copy makes.
#pragma once

#include <unordered_map>

#include "runtime/core/objects/GcAllocators.h"

extern "C" {
void *zolv_Object_deepCopy(void *value);
void *zolv_Object_toDict(void *value);
}

namespace zolv::runtime {

struct AddressFnvHash {
  std::size_t operator()(const void *address) const;
};
using DeepCopyMemo = std::unordered_map<const void *, void *, AddressFnvHash, std::equal_to<const void *>,
                                        RootedAllocator<std::pair<const void *const, void *>>>;

void *deepCopyValue(void *value, DeepCopyMemo &memo);
// A field read as a runtime value by its declared type text.
void *readFieldAsValue(void *object, const char *fieldName, std::string_view declaredType);

} // namespace zolv::runtime
