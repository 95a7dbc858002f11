// Storage operations of the maps: put, remove and membership on the hashed
// or sorted pairs of a MapStorage, keeping the key and value type hints and
// the map object's "size" field current. The caller holds the mutex of a
// synchronised map and has converted the key before taking it.
#pragma once


#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/MapKeyValue.h"

namespace zolv::runtime {

// The type names are interned texts, null for an empty name. `entry` holds
// the key object and the value (or the value's Int number).
void putMapEntry(MapStorage &storage, InternedName keyType, InternedName valueType, const MapKeyValue &key,
                 const MapEntry &entry, void *map);
bool removeMapEntry(MapStorage &storage, const MapKeyValue &key, void *map);
namespace map_storage_detail {
void recordTypeHints(MapStorage &storage, InternedName keyType, InternedName valueType);
// The same on the two recorded names of a map being built.
void recordTypeHints(InternedName &keyTypeName, InternedName &valueTypeName, InternedName keyType,
                     InternedName valueType);
void writeSize(MapStorage &storage, void *map);
} // namespace map_storage_detail
bool mapContainsKey(const MapStorage &storage, const MapKeyValue &key);
// The type names a put records: the key's simple class name ("Int" for a
// small word, "String" for a runtime string) and the value's ("Object" for null),
// interned. An object's name is remembered per class on each thread while
// the type registry is unchanged, as boxed keys and values repeat their class.
InternedName mapKeyTypeName(const void *key);
InternedName mapValueTypeName(const void *value);

} // namespace zolv::runtime
