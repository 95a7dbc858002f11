// Named field reads of lambda description nodes and callback objects, kept
// per thread so a lambda called again reads its nodes without a search by
// name.
//
// An object read here is entered in a per-thread table together with the
// slots of the fields asked for. The table is ordinary memory that the
// collector does not scan: an entry keeps nothing alive. An entry is trusted
// only within the collector's epoch it was made in (no collection and no
// explicit free since, so the address still holds the same object); after
// that it is made again from the value the caller passes, which the caller
// holds. Values are always read live from the slots: a field written after
// its first read is seen at once, and a field added to the object (its map
// grows) renews the entry. Objects whose reads the field natives treat
// specially (boxed values, arrays of numbers) are never read through the
// slots but through the natives. The table is emptied when half full.
//
// The names must be the constants of compiler/base/LambdaSpecNames.h (or
// other texts of static storage): a name is known by its address.
#pragma once

#include <cstdint>
#include <string_view>

namespace zolv::runtime {

// Whether the value is a runtime object; remembered for entered objects.
bool specIsObject(const void *object);
// The field natives' answers: null, 0 or the empty text when the object is
// none or holds no such field (or one of another kind).
void *specPointerField(const void *object, const char *name);
std::int64_t specIntegerField(const void *object, const char *name);
// A text field read in place: the runtime text stays reachable from the
// object for as long as the view is used.
std::string_view specTextField(const void *object, const char *name);
// Empties the calling thread's table (tests and a thread's end).
void clearSpecFieldCache();

} // namespace zolv::runtime
