// The collection natives as generated code calls them (C ABI, receiver
// first): runtime values as void*, integers and indices as int64, booleans
// as bool, out-slots as void**. A null receiver gives the neutral result.
#pragma once

#include <cstdint>

#include "runtime/lib/LibraryServices.h"

extern "C" {

// ArrayList construction.
void *zolv_collections_ArrayList_literal(std::int64_t count, ...);
void *zolv_collections_ArrayList_literal0();
void *zolv_collections_ArrayList_literal1(void *a);
void *zolv_collections_ArrayList_literal5(void *a, void *b, void *c, void *d, void *e);
void *zolv_collections_ArrayList_literal10(void *a, void *b, void *c, void *d, void *e, void *f, void *g, void *h,
                                           void *i, void *j);
void *zolv_collections_ArrayListSync_literal(std::int64_t count, ...);
void *zolv_collections_ArrayListSync_literal0();
void *zolv_collections_ArrayList_intLiteral(std::int64_t count, ...);
void *zolv_collections_ArrayList_intLiteral0();
void *zolv_collections_ArrayList_intLiteral1(std::int64_t a);
void *zolv_collections_ArrayList_intLiteral5(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                             std::int64_t e);
void *zolv_collections_ArrayList_intLiteral10(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                              std::int64_t e, std::int64_t f, std::int64_t g, std::int64_t h,
                                              std::int64_t i, std::int64_t j);
void *zolv_collections_ArrayList_intLiteral20(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                                              std::int64_t e, std::int64_t f, std::int64_t g, std::int64_t h,
                                              std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l,
                                              std::int64_t m, std::int64_t n, std::int64_t o, std::int64_t p,
                                              std::int64_t q, std::int64_t r, std::int64_t s, std::int64_t t);
void *zolv_collections_ArrayListSync_intLiteral0();
void *zolv_collections_ArrayList_primitiveLiteral0(const char *typeName);
void *zolv_collections_ArrayListSync_primitiveLiteral0(const char *typeName);

// ArrayList elements.
void zolv_collections_ArrayList_add(void *list, void *value);
void zolv_collections_ArrayList_addAt(void *list, std::int64_t index, void *value);
void zolv_collections_ArrayList_addAll(void *list, void *collection);
void zolv_collections_ArrayList_addAllAt(void *list, std::int64_t index, void *collection);
void zolv_collections_ArrayList_addInt(void *list, std::int64_t value);
void zolv_collections_ArrayList_addPrimitiveBool(void *list, bool value);
void zolv_collections_ArrayList_addPrimitiveDouble(void *list, double value, const char *typeName);
void zolv_collections_ArrayList_addPrimitiveI64(void *list, std::int64_t value, const char *typeName);
void zolv_collections_ArrayList_operator_index_eq(void *list, std::int64_t index, void *value);
std::int64_t zolv_collections_ArrayList_getInt(void *list, std::int64_t index);
double zolv_collections_ArrayList_getDouble(void *list, std::int64_t index);
void zolv_collections_ArrayList_removeAt(void *list, std::int64_t index);
bool zolv_collections_ArrayList_remove(void *list, void *value);
void zolv_collections_ArrayList_reserve(void *list, std::int64_t count);
std::int64_t zolv_collections_ArrayList_indexOf(void *list, void *value, std::int64_t start);
std::int64_t zolv_collections_ArrayList_lastIndexOf(void *list, void *value, std::int64_t start);
std::int64_t zolv_collections_ArrayList_count(void *list, void *value);
bool zolv_collections_ArrayList_operator_in(void *list, void *value);

// ArrayList raw data.
void *zolv_collections_ArrayList_newPrimitiveData(std::int64_t count, const char *typeName, void **listOut);
void *zolv_collections_ArrayListSync_newPrimitiveData(std::int64_t count, const char *typeName, void **listOut);
std::int64_t *zolv_collections_ArrayList_newPrimitiveI64Data(std::int64_t count, const char *typeName, void **listOut);
double *zolv_collections_ArrayList_newDoubleData(std::int64_t count, const char *typeName, void **listOut);
std::int64_t *zolv_collections_ArrayList_prepareIntData(void *list, std::int64_t count);
std::int64_t *zolv_collections_ArrayList_preparePrimitiveI64Data(void *list, std::int64_t count, const char *typeName);
double *zolv_collections_ArrayList_prepareDoubleData(void *list, std::int64_t count, const char *typeName);
void zolv_collections_ArrayList_commitPrimitiveDataSize(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitPrimitiveDataSizeFast(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitPrimitiveI64DataSize(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitPrimitiveI64DataSizeFast(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitIntDataSize(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitDoubleDataSize(void *list, std::int64_t count);
void zolv_collections_ArrayList_commitDoubleDataSizeFast(void *list, std::int64_t count);
void *zolv_collections_ArrayList_primitiveDataPtr(void *list);
std::int64_t *zolv_collections_ArrayList_i64DataPtr(void *list);
double *zolv_collections_ArrayList_f64DataPtr(void *list);
void *zolv_collections_ArrayList_dataHandle(void *list);
void zolv_collections_ArrayList_addIntToData(void *handle, std::int64_t value);
std::int64_t zolv_collections_ArrayList_getIntFromData(void *handle, std::int64_t index);
std::int64_t zolv_collections_ArrayList_getIntFast(void *list, std::int64_t index);
std::int64_t zolv_collections_ArrayList_sizeFast(void *list);

// The argument of a dynamic invoke thunk's integer or floating parameter,
// read from its argument list (ReflectedListArguments.cpp).
std::int64_t zolv_collections_ArrayList_reflectedIntegerArgument(void *list, std::int64_t index,
                                                                 const char *declaredType);
double zolv_collections_ArrayList_reflectedFloatingArgument(void *list, std::int64_t index, const char *declaredType);

// ArrayList bulk operations.
void *zolv_collections_ArrayList_concat(void *a, void *b);
void *zolv_collections_ArrayList_repeat(void *list, std::int64_t count);
void *zolv_collections_ArrayList_slice(void *list, std::int64_t start, std::int64_t stop, std::int64_t step,
                                       std::int64_t hasStart, std::int64_t hasStop);
void zolv_collections_ArrayList_sliceAssign(void *list, std::int64_t start, std::int64_t stop, std::int64_t step,
                                            std::int64_t hasStart, std::int64_t hasStop, void *source);
void zolv_collections_ArrayList_reverse(void *list);
void *zolv_collections_ArrayList_reverseNew(void *list);
void zolv_collections_ArrayList_sort(void *list);
void zolv_collections_ArrayList_sortI64Fast(void *list);
void zolv_collections_ArrayList_sortF64Fast(void *list);
void *zolv_collections_ArrayList_sortNew(void *list);
void zolv_collections_ArrayList_shuffle(void *list);
char *zolv_collections_ArrayList_join(void *list, const char *separator);
std::int64_t zolv_collections_ArrayList_sumI64Fast(void *list);
double zolv_collections_ArrayList_sumF64Fast(void *list);

// Text forms.
char *zolv_collections_ArrayList_toString(void *list);
char *zolv_collections_ImmutableList_toString(void *list);
char *zolv_collections_Tuple_toString(void *tuple);
char *zolv_collections_Map_toString(void *map);
char *zolv_collections_HashSet_toString(void *set);

// Array.
void zolv_collections_Array_ctor(void *array, std::int64_t count);
void zolv_collections_Array_copyCtor(void *array, void *source);
std::int64_t zolv_collections_Array_size(void *array);
std::int64_t zolv_collections_Array_rawSize(void *array);
void *zolv_collections_Array_rawDataPtr(void *array);
std::int64_t *zolv_collections_Array_i64DataPtr(void *array);
double *zolv_collections_Array_f64DataPtr(void *array);
void *zolv_collections_Array_concat(void *a, void *b);
void *zolv_collections_Array_slice(void *array, std::int64_t start, std::int64_t stop, std::int64_t step,
                                   std::int64_t hasStart, std::int64_t hasStop);
void zolv_collections_Array_sliceAssign(void *array, std::int64_t start, std::int64_t stop, std::int64_t step,
                                        std::int64_t hasStart, std::int64_t hasStop, void *source);
void zolv_collections_Array_reverse(void *array);
void *zolv_collections_Array_reverseNew(void *array);
void zolv_collections_Array_sort(void *array);
void *zolv_collections_Array_sortNew(void *array);
char *zolv_collections_Array_join(void *array, const char *separator);
char *zolv_collections_Array_toString(void *array);
std::int64_t zolv_collections_Array_sumI64Fast(void *array);
double zolv_collections_Array_sumF64Fast(void *array);
bool zolv_collections_Array_operator_eq(void *a, void *b);
bool zolv_collections_Array_operator_ne(void *a, void *b);
void *zolv_collections_Array_operator_index(void *array, std::int64_t index);
void zolv_collections_Array_operator_index_eq(void *array, std::int64_t index, void *value);
std::int64_t zolv_collections_Array_getInt(void *array, std::int64_t index);
double zolv_collections_Array_getDouble(void *array, std::int64_t index);
void zolv_collections_Array_setInt(void *array, std::int64_t index, std::int64_t value);
void zolv_collections_Array_setDouble(void *array, std::int64_t index, double value);
void zolv_collections_Array_setBool(void *array, std::int64_t index, bool value);
std::int64_t zolv_collections_Array_indexOf(void *array, void *value, std::int64_t start);
std::int64_t zolv_collections_Array_lastIndexOf(void *array, void *value, std::int64_t start);
std::int64_t zolv_collections_Array_count(void *array, void *value);
bool zolv_collections_Array_operator_in(void *array, void *value);

// Map.
void zolv_collections_Map_put(void *map, void *key, void *value);
void zolv_collections_Map_operator_index_eq(void *map, void *key, void *value);
void zolv_collections_Map_putPairsFast(void *map, void **pairs, std::int64_t count);
// Typed Int stores and reads of generated code: the value (and for the
// grouped store the key too) held as a number in the entry, without a box.
void zolv_collections_Map_putInt(void *map, void *key, std::int64_t value);
void zolv_collections_Map_putIntPairsFast(void *map, const std::int64_t *pairs, std::int64_t count);
// The three integer reads take the value type's code (0 Byte .. 7 ULong, as
// the casts number them): a map viewed as holding a narrower type than it
// does gives the number exactly or raises as a checked cast would
// (ValueException "Invalid Int value" for a number out of range,
// ClassCastException for a Double), never a part of it.
bool zolv_collections_Map_readIntForIndex(void *map, void *key, std::int64_t *out, std::int32_t code);
// get(key, default) of a value read as an Int: tryGet and the read of the
// "_value" of the value it gives (Zolv_getField_i64), a held number taken
// as it is, without a box.
bool zolv_collections_Map_tryGetInt(void *map, void *key, std::int64_t *out, std::int32_t code);
// The two lookups for compiled code that gives a program's class extending
// the map its own _tryGet: 1 found, 0 absent, 2 (nothing read, the out slot
// cleared) when the map's object is of such a class.
std::int32_t zolv_collections_Map_tryGetOrDefer(void *map, void *key, void **out);
std::int32_t zolv_collections_Map_tryGetIntOrDefer(void *map, void *key, std::int64_t *out, std::int32_t code);
// The same with an Int key passed as its number (no box for the key either).
void zolv_collections_Map_putIntKeyed(void *map, std::int64_t key, std::int64_t value);
bool zolv_collections_Map_readIntKeyed(void *map, std::int64_t key, std::int64_t *out, std::int32_t code);
void *zolv_collections_Map__get(void *map, void *key);
void *zolv_collections_Map_operator_index(void *map, void *key);
// map[key] in one probe: operator_index's value (null when absent) in *out,
// its errors raised alike, and whether the key was found.
bool zolv_collections_Map_readForIndex(void *map, void *key, void **out);
bool zolv_collections_Map_tryGet(void *map, void *key, void **out);
bool zolv_collections_Map_operator_in(void *map, void *key);
bool zolv_collections_Map_containsValue(void *map, void *value);
bool zolv_collections_Map_remove(void *map, void *key);
std::int64_t zolv_collections_Map_size(void *map);
void zolv_collections_Map_clear(void *map);
void zolv_collections_Map_reserve(void *map, std::int64_t count);
void *zolv_collections_Map_keys(void *map);
void *zolv_collections_Map_values(void *map);
void *zolv_collections_Map_items(void *map);

// HashSet.
bool zolv_collections_HashSet_operator_in(void *set, void *value);
std::int64_t zolv_collections_HashSet_count(void *set, void *value);
bool zolv_collections_HashSet_remove(void *set, void *value);
std::int64_t zolv_collections_HashSet_size(void *set);
void zolv_collections_HashSet_clear(void *set);
void zolv_collections_HashSet_reserve(void *set, std::int64_t count);
void zolv_collections_HashSet_addAllFast(void *set, void **elements, std::int64_t count);
// Adds Int elements given as numbers, as that many adds of their boxes would;
// no box is made (the entries keep none).
void zolv_collections_HashSet_addIntsFast(void *set, const std::int64_t *elements, std::int64_t count);
void *zolv_collections_HashSet_operator_index(void *set, std::int64_t index);
void *zolv_collections_HashSet_items(void *set);

// ImmutableList and Tuple.
void zolv_collections_ImmutableList_ctor(void *list, void *source);
void zolv_collections_ImmutableList_operator_index_eq(void *list, std::int64_t index, void *value);
std::int64_t zolv_collections_ImmutableList_indexOf(void *list, void *value, std::int64_t start);
std::int64_t zolv_collections_ImmutableList_lastIndexOf(void *list, void *value, std::int64_t start);
void *zolv_collections_ImmutableList_sortNew(void *list);
void zolv_collections_Tuple_ctor(void *tuple, void *source);
void *zolv_collections_Tuple_operator_index(void *tuple, std::int64_t index);
void zolv_collections_Tuple_operator_index_eq(void *tuple, std::int64_t index, void *value);
std::int64_t zolv_collections_Tuple_size(void *tuple);
// The elements of a value whose class is known only at run time, as a list a
// loop walks by index: an array list or linked list itself, a map's keys, a
// copy of the elements of an array, immutable list, tuple or set, a text's
// characters. Null for null; TypeError "<Class> is not iterable" otherwise.
void *zolv_collections_ArrayList_elementsOf(void *value);

// Strings from character arrays.
char *Zolv_stringFromCharArray(void *array);
char *Zolv_stringFromCodeUnitArray(void *array);
}
