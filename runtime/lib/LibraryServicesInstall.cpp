/*
 * Gives the runtime core one object whose virtual methods forward to the library's native
 * functions, so that core code reaches lists, maps, sets, slicing and text formatting through an
 * interface. Most methods pass their arguments straight on. Those taking an integer kind, a form
 * or a code-unit flag first choose among several natives, and the numbering of kinds is not the
 * same in every method. The object keeps no state, so results and failures are whatever the chosen
 * native produces. Installing it means passing its address to the core's seam.
 */
#include "runtime/lib/LibraryServicesInstall.h"

#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/text/TextNatives.h"

namespace zolv::runtime {
namespace {

// Has no data members, so the single instance below can be shared freely. A member added here
// needs a constant initialiser, or the constinit definition no longer compiles.
class StandardLibraryServices final : public LibraryServices {
public:
  std::int64_t listSize(void *list) override { return zolv_collections_ArrayList_size(list); }
  std::int64_t immutableListSize(void *list) override { return zolv_collections_ImmutableList_size(list); }
  void *listElement(void *list, std::int64_t index) override {
    return zolv_collections_ArrayList_operator_index(list, index);
  }
  void *immutableListElement(void *list, std::int64_t index) override {
    return zolv_collections_ImmutableList_operator_index(list, index);
  }
  std::int64_t sumIntList(void *list) override { return zolv_collections_ArrayList_sumInt(list); }
  void clearList(void *list) override { zolv_collections_ArrayList_clear(list); }
  void putMapEntry(void *map, void *key, void *value) override { zolv_collections_Map__set(map, key, value); }
  void addSetElement(void *set, void *value) override { zolv_collections_HashSet_add(set, value); }
  void appendListElement(void *list, void *value) override { zolv_collections_ArrayList_add(list, value); }
  void removeListElementAt(void *list, std::int64_t index) override {
    zolv_collections_ArrayList_removeAt(list, index);
  }
  // Kind 0 is a text, 1 an array, and every other value a mutable list. This differs from
  // sequenceElement and collectionSize, where 0 is the mutable list, so a kind must not be carried
  // from one method to the other.
  void *sliceSequence(void *target, std::int32_t kind, std::int64_t start, std::int64_t stop, std::int64_t step,
                      bool hasStart, bool hasStop) override {
    if (kind == 0)
      return zolv_String__slice(static_cast<const char *>(target), start, stop, step, hasStart, hasStop);
    // The array and list natives take the two flags as 64-bit integers, so the bools widen here:
    // hasStop false arrives as 0, true as 1.
    if (kind == 1) return zolv_collections_Array_slice(target, start, stop, step, hasStart, hasStop);
    return zolv_collections_ArrayList_slice(target, start, stop, step, hasStart, hasStop);
  }

  char *formatText(const char *text, std::int64_t width, std::int32_t alignment) override {
    return Zolv_formatText(text, width, alignment);
  }
  char *formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) override {
    return Zolv_formatInt(value, width, zeroPad);
  }
  char *formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                      std::int32_t upperCase) override {
    return Zolv_formatIntBase(value, width, zeroPad, base, upperCase);
  }
  char *formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                           std::int32_t upperCase) override {
    return Zolv_formatUnsignedBase(bits, width, zeroPad, base, upperCase);
  }
  char *formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                     std::int32_t conversion) override {
    return Zolv_formatDoubleEx(value, width, precision, zeroPad, conversion);
  }

  char *setCharacterAt(const char *text, std::int64_t index, std::int64_t character) override {
    return Zolv_stringSetCharAt(text, index, character);
  }
  std::int64_t textSize(const char *text) override { return __zolv_propget_zolv_String_size(text); }
  // The flag decides how the number is read: as one code unit when true, as a character when
  // false. textFromCharacterArray makes the same choice for a whole array.
  char *characterText(std::int64_t value, bool codeUnit) override {
    return codeUnit ? Zolv_codeUnitToString(value) : Zolv_charToString(value);
  }
  char *textFromCharacterArray(void *array, bool codeUnits) override {
    return codeUnits ? Zolv_stringFromCodeUnitArray(array) : Zolv_stringFromCharArray(array);
  }

  // The full qualification is needed: inside this class the bare name finds this method first, and
  // the call would recurse without end.
  std::string formatCollectionElement(const void *value) override {
    return zolv::runtime::formatCollectionElement(value);
  }

  // Kinds 0 to 3 mean mutable list, immutable list, array and tuple, as in collectionSize. The
  // object is not checked against its kind, and any other number is treated as a tuple.
  void *sequenceElement(void *sequence, std::int32_t kind, std::int64_t index) override {
    switch (kind) {
    case 0: return zolv_collections_ArrayList_operator_index(sequence, index);
    case 1: return zolv_collections_ImmutableList_operator_index(sequence, index);
    case 2: return zolv_collections_Array_operator_index(sequence, index);
    default: return zolv_collections_Tuple_operator_index(sequence, index);
    }
  }
  void *newList() override { return zolv_collections_ArrayList_literal0(); }
  // Builds an immutable list when form is 1 and an array for every other form. The type name only
  // selects what is allocated, so the caller must pass one that fits the form.
  void *sequenceOfList(void *list, std::int32_t form, const char *type) override {
    void *sequence = Zolv_allocObject(type);
    // Without an object there is nothing to construct, so the constructors are skipped and the
    // caller gets null.
    if (sequence == nullptr) return nullptr;
    if (form == 1) {
      zolv_collections_ImmutableList_ctor(sequence, list);
      return sequence;
    }
    // The size is read once and serves both as the array's length and as the loop's bound: a list
    // of 3 gives an array of 3, filled at indices 0, 1 and 2.
    const std::int64_t count = zolv_collections_ArrayList_size(list);
    zolv_collections_Array_ctor(sequence, count);
    for (std::int64_t i = 0; i < count; ++i) {
      // Elements leave the list boxed and enter through the array's own indexed store, so this
      // loop needs no knowledge of how either side lays out its elements.
      zolv_collections_Array_operator_index_eq(sequence, i, zolv_collections_ArrayList_operator_index(list, i));
    }
    return sequence;
  }
  bool intListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count) override {
    return packedIntListElements(list, values, capacity, count);
  }
  void *convertForCast(void *value, const char *operandType, const char *targetType) override {
    return convertHeldValueForCast(value, operandType, targetType);
  }
  // Extends the numbering of sequenceElement: 0 to 3 are the same sequences, 4 is a map, and any
  // other value is taken as a hash set.
  std::int64_t collectionSize(void *collection, std::int32_t kind) override {
    switch (kind) {
    case 0: return zolv_collections_ArrayList_size(collection);
    case 1: return zolv_collections_ImmutableList_size(collection);
    case 2: return zolv_collections_Array_size(collection);
    case 3: return zolv_collections_Tuple_size(collection);
    case 4: return zolv_collections_Map_size(collection);
    default: return zolv_collections_HashSet_size(collection);
    }
  }
};

// Stateless and constant-initialised: installing it never depends on the
// order of the program's initialisers.
constinit StandardLibraryServices standardLibraryServices;

} // namespace

// The object has static storage duration, so the seam's pointer needs no owner, and a repeated
// call hands over the same address.
void installLibraryServices() { librarySeam().install(&standardLibraryServices); }

} // namespace zolv::runtime
