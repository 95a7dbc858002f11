// The text and collection natives that implement the runtime core's library
// services (runtime/core/services/LibraryServices.h): the natives of
// runtime/lib/text and runtime/lib/collections define them;
// LibraryServicesInstall.cpp installs them as the core's seam.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
// Element count of a mutable or immutable list; 0 for null; locked when synchronised.
std::int64_t zolv_collections_ArrayList_size(void *list);
std::int64_t zolv_collections_ImmutableList_size(void *list);
// Element at an index (negative counts from the end), boxed by its kind;
// IndexException "Index out of bounds: index I, size N" and null outside the list.
void *zolv_collections_ArrayList_operator_index(void *list, std::int64_t index);
void *zolv_collections_ImmutableList_operator_index(void *list, std::int64_t index);
// Wrapping sum of an integer list; TypeError "sum does not support null values" and 0 for a null element.
std::int64_t zolv_collections_ArrayList_sumInt(void *list);
// Empties the list's storage (locked when synchronised); nothing for null.
void zolv_collections_ArrayList_clear(void *list);
// The map's put: NullException "Map key cannot be null" for a null key.
void zolv_collections_Map__set(void *map, void *key, void *value);
// Adds a value to the set (an equal element is replaced).
void zolv_collections_HashSet_add(void *set, void *value);
// The list's add.
void zolv_collections_ArrayList_add(void *list, void *value);
// Slices of a text, an array and a mutable list.
char *zolv_String__slice(const char *text, std::int64_t start, std::int64_t stop, std::int64_t step, bool hasStart,
                         bool hasStop);
void *zolv_collections_Array_slice(void *array, std::int64_t start, std::int64_t stop, std::int64_t step,
                                   std::int64_t hasStart, std::int64_t hasStop);
void *zolv_collections_ArrayList_slice(void *list, std::int64_t start, std::int64_t stop, std::int64_t step,
                                       std::int64_t hasStart, std::int64_t hasStop);

// Formatting of formatted-string fields.
char *Zolv_formatText(const char *text, std::int64_t width, std::int32_t alignment);
char *Zolv_formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad);
char *Zolv_formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                         std::int32_t upperCase);
char *Zolv_formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                              std::int32_t upperCase);
char *Zolv_formatDoubleEx(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                          std::int32_t conversion);

// The text with the character at the index replaced.
char *Zolv_stringSetCharAt(const char *text, std::int64_t index, std::int64_t character);
// Number of characters of a text; 0 for null.
std::int64_t __zolv_propget_zolv_String_size(const char *text);
// Indexers of arrays and tuples (negative indices count from the end).
void *zolv_collections_Array_operator_index(void *array, std::int64_t index);
void *zolv_collections_Tuple_operator_index(void *tuple, std::int64_t index);
// Element counts of arrays, tuples, maps and hash sets.
std::int64_t zolv_collections_Array_size(void *array);
std::int64_t zolv_collections_Tuple_size(void *tuple);
std::int64_t zolv_collections_Map_size(void *map);
std::int64_t zolv_collections_HashSet_size(void *set);
// A new empty list.
void *zolv_collections_ArrayList_literal0();
}

namespace zolv::runtime {

// The text of one value inside a collection's text form: collections by
// their renderers, every other value as `formatScalarElement` gives it.
std::string formatCollectionElement(const void *value);

// The elements of an unsynchronised mutable list held packed as Int, read
// without boxing; false, with nothing read, for any other list and for more
// than `capacity` elements.
bool packedIntListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count);

} // namespace zolv::runtime
