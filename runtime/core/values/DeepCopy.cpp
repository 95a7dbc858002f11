/*
 * Clones object graphs and turns objects into name-to-value maps. A copy is allocated by class
 * name, entered in the memo, and only then filled: header and NDArray data first, then fields,
 * then whichever list, array, map or set storage the source has. Each filling step may call
 * deepCopyValue again for the references it meets, so sources are read into local snapshots under
 * their lock and the lock is dropped before the recursion. The map conversion goes by the
 * registered members of the type, or by the object's own fields when the type is not registered.
 */
#include "runtime/core/values/DeepCopy.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/core/services/LibraryServices.h"

namespace zolv::runtime {

namespace copy_detail {

// What is copied from the source before its copy is filled.
struct ObjectHeaderSnapshot {
  PrimitiveKind primitiveKind = PrimitiveKind::None;
  std::int64_t intValue = 0;
  double doubleValue = 0.0;
  std::int32_t typeId = 0;
  bool hasNDArray = false;
  // A plain copy of the record: shape, strides and data still refer to the source's objects until
  // applyObjectHeader replaces them with copies.
  NDArrayRecord ndarray{};
  // Holds just the two NDArray bits of the class word; the other flags are not carried over.
  std::uint32_t ndarrayFlags = 0;
  bool hasCache = false;
  std::uint8_t cacheValid = 0;
  std::uint8_t cacheSumValid = 0;
  double cachedSum = 0.0;
  std::vector<double> doubles;
};

ObjectHeaderSnapshot captureObjectHeader(RuntimeObject *source) {
  ObjectHeaderSnapshot snapshot;
  // Held for the whole capture, so that the kind, its payload and the cache belong to one state of
  // the source.
  auto lock = lockIfThreadsStarted();
  snapshot.primitiveKind = source->primitiveKind;
  // The payload word holds the member the kind names; an object that is no
  // box holds its storage there, copied on its own.
  if (source->primitiveKind == PrimitiveKind::Floating) snapshot.doubleValue = source->doubleValue;
  else if (source->primitiveKind != PrimitiveKind::None) snapshot.intValue = source->intValue;
  snapshot.typeId = source->typeId();
  snapshot.hasNDArray = sideRecordsOf(source).ndarray != nullptr;
  if (snapshot.hasNDArray) snapshot.ndarray = *sideRecordsOf(source).ndarray;
  snapshot.ndarrayFlags = objectClassWord(source) & (kObjectFlagNDArrayTypeTested | kObjectFlagNDArrayIsDouble);
  const NDArrayDoubleCache *cache = ndarrayDoublesOf(source);
  snapshot.hasCache = cache != nullptr;
  if (cache != nullptr) {
    snapshot.cacheValid = cache->valid;
    snapshot.cacheSumValid = cache->sumValid;
    snapshot.cachedSum = cache->cachedSum;
    // The flag says which of the two places holds the numbers; the snapshot flattens both into one
    // vector, and the copy picks its own place by length.
    const double *values = cache->heapFlag != 0 ? cache->heapBlock : cache->inlineValues;
    if (values != nullptr) snapshot.doubles.assign(values, values + cache->length);
  }
  return snapshot;
}

void applyObjectHeader(RuntimeObject *copy, const ObjectHeaderSnapshot &snapshot, DeepCopyMemo &memo) {
  {
    // The scope ends this lock before the NDArray parts are copied, because each nested
    // deepCopyValue asks for the same lock in captureObjectHeader.
    auto lock = lockIfThreadsStarted();
    // The copy is of the source's class, so of its kind; a payload never
    // takes the place of a storage the copy has.
    const bool wordFree =
        copy->primitiveKind != PrimitiveKind::None || (copy->fixedFieldBytes == 0 && copy->storage == nullptr);
    if (snapshot.primitiveKind != PrimitiveKind::None && wordFree) {
      copy->primitiveKind = snapshot.primitiveKind;
      if (snapshot.primitiveKind == PrimitiveKind::Floating) copy->doubleValue = snapshot.doubleValue;
      else copy->intValue = snapshot.intValue;
    } else if (snapshot.primitiveKind == PrimitiveKind::None && copy->primitiveKind != PrimitiveKind::None) {
      // The copy was allocated as a box but the source is none. The word is zeroed before the kind
      // is cleared, since without a kind the old payload would be read as a storage pointer.
      copy->intValue = 0;
      copy->primitiveKind = PrimitiveKind::None;
    }
    setObjectTypeId(copy, snapshot.typeId);
    setObjectFlags(copy, kObjectFlagNDArrayTypeTested | kObjectFlagNDArrayIsDouble, snapshot.ndarrayFlags);
  }
  if (snapshot.hasNDArray) {
    // Works on a local record, so the copy's own record is written in one go under the lock after
    // all three parts have been copied.
    NDArrayRecord record = snapshot.ndarray;
    record.shape = deepCopyValue(record.shape, memo);
    record.strides = deepCopyValue(record.strides, memo);
    record.data = deepCopyValue(record.data, memo);
    auto lock = lockIfThreadsStarted();
    NDArrayRecord *target = ndarrayStorageOf(copy);
    *target = record;
    // The shape object was replaced by its copy, so what is cached from it has to be derived
    // again.
    refreshNDArrayShapeCache(*target);
  }
  if (snapshot.hasCache) {
    auto lock = lockIfThreadsStarted();
    NDArrayDoubleCache *cache = ndarrayAuxRecordOf(copy);
    const std::uint64_t n = snapshot.doubles.size();
    // Up to 32 numbers fit in the record itself and 33 or more need a block of their own. The flag
    // has to agree with the choice, because readers use it to find the numbers.
    if (n > 32) {
      cache->heapBlock = gcAllocScalarWords(n);
      cache->heapFlag = 1;
      std::memcpy(cache->heapBlock, snapshot.doubles.data(), n * sizeof(double));
    } else {
      cache->heapBlock = nullptr;
      cache->heapFlag = 0;
      std::memcpy(cache->inlineValues, snapshot.doubles.data(), n * sizeof(double));
    }
    cache->length = n;
    cache->valid = snapshot.cacheValid;
    cache->sumValid = snapshot.cacheSumValid;
    cache->cachedSum = snapshot.cachedSum;
  }
}

// Reads all fields of the source before writing any, so no field is being walked while nested
// copies run. Numbers and Booleans are written as they are, references go through the memo, and a
// slot never written stays unset in the copy.
void copyFields(void *source, void *copy, DeepCopyMemo &memo) {
  const FieldSnapshots fields = snapshotObjectFields(source);
  for (const FieldSnapshot &field : fields) {
    const char *name = field.name.c_str();
    switch (field.kind) {
    case FieldSlotKind::I64: Zolv_setField_i64(copy, name, field.integer); break;
    case FieldSlotKind::Double: Zolv_setField_double(copy, name, field.number); break;
    case FieldSlotKind::I1: Zolv_setField_i1(copy, name, field.integer != 0 ? 1 : 0); break;
    case FieldSlotKind::Pointer: Zolv_setField_ptr(copy, name, deepCopyValue(field.pointer, memo)); break;
    case FieldSlotKind::Unset: break;
    }
  }
}

// Puts the storage back to holding references, which is what kind 0 means. The element size is
// left alone, so a caller that stores scalars next has to check the width. The caller holds the
// storage's lock.
void clearScalarState(ListStorage &storage) {
  storage.buffers.scalars.count = 0;
  storage.buffers.dropStaged();
  storage.scalarKind = 0;
  storage.scalarTypeName = nullptr;
}

// Unboxed numbers hold no references, so they are copied as a block with both storages locked. A
// list of references is copied out, then its elements are cloned with no lock held, then the
// result is assigned. This order lets a list that contains itself be copied without locking it
// twice.
void copyListStorageDeep(RuntimeObject *source, void *copy, DeepCopyMemo &memo) {
  ListStorage *from = listStorageIn(source);
  ListStorage *to = listStorageOf(copy);
  std::uint8_t scalarKind = 0;
  {
    std::unique_lock<std::mutex> sourceLock = lockListStorage(from);
    scalarKind = from->scalarKind;
    if (scalarKind != 0) {
      std::unique_lock<std::mutex> copyLock = lockListStorage(to);
      clearScalarState(*to);
      to->clear();
      to->scalarKind = from->scalarKind;
      to->scalarTypeName = from->scalarTypeName;
      to->elementTypeName = from->elementTypeName != nullptr ? from->elementTypeName : from->scalarTypeName;
      const std::uint64_t width = scalarKindByteSize(scalarKind);
      // The buffer must have the element width of the source's kind before the block copy, or the
      // numbers would be laid out wrongly.
      if (to->buffers.scalars.elementSize != width) to->buffers.scalars.reset(width);
      copyScalarStorage(to->buffers.scalars, from->buffers.scalars);
      return;
    }
  }
  std::string elementType;
  RootedValueVector values;
  {
    std::unique_lock<std::mutex> sourceLock = lockListStorage(from);
    elementType = internedNameText(from->elementTypeName);
    from->copyTo(values);
  }
  // Values that are not runtime objects, null among them, stay in the list as they are.
  for (void *&value : values)
    if (isRuntimeObject(value)) value = deepCopyValue(value, memo);
  std::unique_lock<std::mutex> copyLock = lockListStorage(to);
  clearScalarState(*to);
  to->assign(values.data(), values.size());
  to->elementTypeName = elementType.empty() ? nullptr : internName(elementType);
}

// Follows the same two paths as the list copy: an array of another element kind is taken over
// whole under both locks, while an array of references is copied out, cloned unlocked and written
// back.
void copyArrayStorageDeep(RuntimeObject *source, void *copy, DeepCopyMemo &memo) {
  ArrayStorage *from = arrayStorageIn(source);
  ArrayStorage *to = arrayStorageOf(copy);
  {
    std::unique_lock<std::mutex> sourceLock = lockArrayStorage(from);
    if (from->elementKind != kValueElementKind) {
      std::unique_lock<std::mutex> copyLock = lockArrayStorage(to);
      to->assignFrom(*from);
      return;
    }
  }
  std::string elementType;
  RootedValueVector values;
  {
    std::unique_lock<std::mutex> sourceLock = lockArrayStorage(from);
    elementType = from->elementTypeName;
    const auto *slots = reinterpret_cast<void *const *>(from->buffers.slots.data);
    values.assign(slots, slots + from->buffers.slots.count);
  }
  for (void *&value : values)
    if (isRuntimeObject(value)) value = deepCopyValue(value, memo);
  std::unique_lock<std::mutex> copyLock = lockArrayStorage(to);
  to->clear();
  to->elementTypeName = elementType;
  to->elementKind = kValueElementKind;
  assignWords(to->buffers.slots, values.data(), values.size());
}

// Rebuilds the map entry by entry from the copied keys and values instead of duplicating its
// layout. The caller has checked that the source has a map storage.
void copyMapStorageDeep(RuntimeObject *source, void *copy, DeepCopyMemo &memo) {
  MapStorage *from = sideRecordsOf(source).mapStorage;
  const auto entries = mapStorageEntries(from);
  std::uint8_t hashed = 0;
  std::string keyType;
  {
    std::unique_lock<std::mutex> sourceLock = lockMapStorage(from);
    hashed = from->hashed;
    keyType = internedNameText(from->keyTypeName);
  }
  MapStorage *to = mapStorageOf(copy);
  {
    std::unique_lock<std::mutex> copyLock = lockMapStorage(to);
    // The form of the map and its key type are set, and both entry tables emptied, before the
    // first entry is put.
    to->hashed = hashed;
    to->keyTypeName = keyType.empty() ? nullptr : internName(keyType);
    clearSortedMapEntries(*to);
    hashClear(to->hashedEntries);
  }
  for (const MapEntry &entry : entries) {
    void *key = entry.key();
    void *value = entry.value();
    if (isRuntimeObject(key)) key = deepCopyValue(key, memo);
    if (isRuntimeObject(value)) value = deepCopyValue(value, memo);
    libraryServices().putMapEntry(copy, key, value);
  }
}

void copySetStorageDeep(RuntimeObject *source, void *copy, DeepCopyMemo &memo) {
  RootedValueVector elements = setStorageElements(sideRecordsOf(source).setStorage);
  for (void *&element : elements)
    if (isRuntimeObject(element)) element = deepCopyValue(element, memo);
  SetStorage *to = setStorageOf(copy);
  {
    std::unique_lock<std::mutex> copyLock = lockSetStorage(to);
    hashClear(to->elements);
  }
  // Elements are added one by one, so each copied element is placed by the set's own insertion and
  // not at its source's position.
  for (void *element : elements) libraryServices().addSetElement(copy, element);
}

// A member of a registered type as toDict reads it.
struct MemberSnapshot {
  std::string name;
  std::string type;
  std::int32_t flags;
  // A declared field, read by name even before its first write (its default
  // value); a property is read from its backing field or its getter.
  bool field = false;
};

bool isPrivateOrStatic(std::int32_t flags) { return (flags & (kDeclarationPrivateFlag | kDeclarationStaticFlag)) != 0; }

void *slotAsValue(const FieldSnapshot &field) {
  switch (field.kind) {
  case FieldSlotKind::I64: return Zolv_boxInt(field.integer);
  case FieldSlotKind::Double: return Zolv_boxDouble(field.number);
  case FieldSlotKind::I1: return Zolv_boxBool(field.integer != 0 ? 1 : 0);
  case FieldSlotKind::Pointer: return field.pointer;
  case FieldSlotKind::Unset: return nullptr;
  }
  return nullptr;
}

} // namespace copy_detail

// FNV-1a over the eight bytes of the address, lowest byte first: each byte is mixed in by
// exclusive or before the multiplication.
std::size_t AddressFnvHash::operator()(const void *address) const {
  const auto word = reinterpret_cast<std::uintptr_t>(address);
  std::uint64_t hash = kFnvOffsetBasis;
  for (int i = 0; i < 8; ++i) {
    hash ^= (word >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
  return hash;
}

void *deepCopyValue(void *value, DeepCopyMemo &memo) {
  RuntimeObject *source = asRuntimeObject(value);
  // What is not a runtime object, such as null or a string, is handed back and so shared with the
  // source.
  if (source == nullptr) return value;
  // An object reached twice is cloned once: a list holding the same item two times gets one copy
  // of it, held two times.
  if (auto found = memo.find(value); found != memo.end()) return found->second;
  std::string className = objectTypeNameText(value);
  if (className.empty()) className = classNameText(source);
  if (className.empty()) className = "Object";
  void *copy = Zolv_allocObject(className.c_str());
  if (copy == nullptr) return nullptr;
  // Has to come before any filling. An object that refers back to itself then finds its unfinished
  // copy here; otherwise the recursion would not end.
  memo.emplace(value, copy);
  RuntimeObject *target = asRuntimeObject(copy);
  copy_detail::applyObjectHeader(target, copy_detail::captureObjectHeader(source), memo);
  copy_detail::copyFields(value, copy, memo);
  if (listStorageIn(source) != nullptr) copy_detail::copyListStorageDeep(source, copy, memo);
  if (arrayStorageIn(source) != nullptr) copy_detail::copyArrayStorageDeep(source, copy, memo);
  if (sideRecordsOf(source).mapStorage != nullptr) copy_detail::copyMapStorageDeep(source, copy, memo);
  if (sideRecordsOf(source).setStorage != nullptr) copy_detail::copySetStorageDeep(source, copy, memo);
  return copy;
}

// A Float field is read as a double and boxed as Double. A declared type that is none of the plain
// scalar names, including an integer name with a package in front, is read as a reference.
void *readFieldAsValue(void *object, const char *fieldName, std::string_view declaredType) {
  if (declaredType == "Double" || declaredType == "Float") return Zolv_boxDouble(Zolv_getField_double(object, fieldName));
  if (declaredType == "Boolean") return Zolv_boxBool(Zolv_getField_i1(object, fieldName));
  if (isIntegralOrCharSimpleName(declaredType) && declaredType.find('.') == std::string_view::npos)
    return boxIntegerAsType(declaredType, Zolv_getField_i64(object, fieldName));
  return Zolv_getField_ptr(object, fieldName);
}

} // namespace zolv::runtime

namespace copies = zolv::runtime::copy_detail;
namespace rt = zolv::runtime;

extern "C" {

void *zolv_Object_deepCopy(void *value) {
  try {
    rt::DeepCopyMemo memo;
    return rt::deepCopyValue(value, memo);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

void *zolv_Object_toDict(void *value) {
  try {
    void *result = Zolv_allocObject("SortedMap");
    // A null value gives an empty map.
    if (value == nullptr || result == nullptr) return result;
    const std::string simple = rt::objectSimpleTypeName(value);
    bool registered = false;
    // Members are copied out under the registry lock, which is released before any getter runs or
    // any map entry is put.
    std::vector<copies::MemberSnapshot> members;
    {
      rt::RegistryLock lock;
      if (const rt::RuntimeTypeRecord *record = rt::findRuntimeTypeByName(simple)) {
        registered = true;
        for (rt::RegisteredMemberRecord &member : rt::registeredMembersWithBases(*record))
          members.push_back({std::move(member.name), std::move(member.type), member.flags, member.field});
      }
    }
    rt::RuntimeObject *object = rt::asRuntimeObject(value);
    if (registered) {
      for (const copies::MemberSnapshot &member : members) {
        if (copies::isPrivateOrStatic(member.flags)) continue;
        std::string fieldName = member.name;
        bool held = true;
        // A property is looked up under its own name, then with an underscore in front: size held
        // in a field _size is read from there but still stored under the key size.
        if (!member.field) {
          auto lock = rt::lockIfThreadsStarted();
          if (rt::findFieldSlot(object, std::string_view(fieldName)) == nullptr) {
            held = rt::findFieldSlot(object, std::string_view("_" + fieldName)) != nullptr;
            if (held) fieldName = "_" + fieldName;
          }
        }
        // A property that no field holds is computed: its getter gives the value.
        void *fieldValue = held ? rt::readFieldAsValue(value, fieldName.c_str(), member.type)
                                : Zolv_getMemberDynamic(value, member.name.c_str());
        // A failing getter ends the conversion; the entries put so far are returned with the error
        // pending.
        if (!held && Zolv_hasPendingError() != 0) return result;
        rt::libraryServices().putMapEntry(result, rt::newRuntimeString(member.name), fieldValue);
      }
      return result;
    }
    // Without a registered type the field names are all there is to go by: __id is left out, _name
    // becomes name, and other names are kept.
    for (const rt::FieldSnapshot &field : rt::snapshotObjectFields(value)) {
      if (field.name.empty() || field.name.starts_with("__")) continue;
      const std::string key = field.name.starts_with("_") ? field.name.substr(1) : field.name;
      rt::libraryServices().putMapEntry(result, rt::newRuntimeString(key), copies::slotAsValue(field));
    }
    return result;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

} // extern "C"
