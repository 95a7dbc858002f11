// What the runtime core needs of the standard library's text and collection
// natives, as an installed seam (compiler/base/Seam.h): runtime/lib implements
// it and installs it while a program starts (zolvw's main, and the start-up
// object that comes with zolv_runtime); the core's own tests install a
// double. A call before anything installed it is the seam's internal error.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/base/Seam.h"

namespace zolv::runtime {

class LibraryServices {
public:
  virtual ~LibraryServices() = default;

  // Element count of a mutable or immutable list; 0 for null; locked when synchronised.
  virtual std::int64_t listSize(void *list) = 0;
  virtual std::int64_t immutableListSize(void *list) = 0;
  // Element at an index (negative counts from the end), boxed by its kind;
  // IndexException "Index out of bounds: index I, size N" and null outside the list.
  virtual void *listElement(void *list, std::int64_t index) = 0;
  virtual void *immutableListElement(void *list, std::int64_t index) = 0;
  // Wrapping sum of an integer list; TypeError "sum does not support null
  // values" and 0 for a null element.
  virtual std::int64_t sumIntList(void *list) = 0;
  // Empties the list's storage (locked when synchronised); nothing for null.
  virtual void clearList(void *list) = 0;
  // The map's put: NullException "Map key cannot be null" for a null key.
  virtual void putMapEntry(void *map, void *key, void *value) = 0;
  // Adds a value to the set (an equal element is replaced).
  virtual void addSetElement(void *set, void *value) = 0;
  // The list's add (an element of a typed list is converted to its kind).
  virtual void appendListElement(void *list, void *value) = 0;
  // Removes the element at an index of a mutable list (nothing outside it).
  virtual void removeListElementAt(void *list, std::int64_t index) = 0;
  // Slices of a text, an array or a mutable list (kind 0, 1, 2) with the
  // language's slice rules; null with an error pending on failure.
  virtual void *sliceSequence(void *target, std::int32_t kind, std::int64_t start, std::int64_t stop,
                              std::int64_t step, bool hasStart, bool hasStop) = 0;

  // Formatting of formatted-string fields. Text alignment: below 0 pads on
  // the right, 0 on the left, above 0 on both sides.
  virtual char *formatText(const char *text, std::int64_t width, std::int32_t alignment) = 0;
  virtual char *formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) = 0;
  virtual char *formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                              std::int32_t upperCase) = 0;
  virtual char *formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                             std::int32_t conversion) = 0;
  // formatIntBase of the 64 bits read as an unsigned number (base 10 too).
  virtual char *formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                                   std::int32_t upperCase) = 0;

  // The text with the character at the index replaced.
  virtual char *setCharacterAt(const char *text, std::int64_t index, std::int64_t character) = 0;
  // Number of characters of a text; 0 for null.
  virtual std::int64_t textSize(const char *text) = 0;
  // The text of one Char (codeUnit false) or CodeUnit value, as printing the
  // value writes it; a pending error for a value outside its range.
  virtual char *characterText(std::int64_t value, bool codeUnit) = 0;
  // The text of a Char[] (codeUnits false) or CodeUnit[] array; a pending
  // error for an element that makes no text (a lone surrogate code unit).
  virtual char *textFromCharacterArray(void *array, bool codeUnits) = 0;

  // The text of one value inside a collection's text form: collections by
  // their renderers, every other value as `formatScalarElement` gives it.
  virtual std::string formatCollectionElement(const void *value) = 0;

  // The element at an index of a mutable list, immutable list, array or tuple
  // (kind 0, 1, 2, 3), by the collection's own indexer.
  virtual void *sequenceElement(void *sequence, std::int32_t kind, std::int64_t index) = 0;
  // The element count of a collection: the kinds of sequenceElement, then 4 a
  // map and 5 a hash set.
  virtual std::int64_t collectionSize(void *collection, std::int32_t kind) = 0;
  // A new empty mutable list (zolv.collections.ArrayList).
  virtual void *newList() = 0;
  // The immutable list (form 1) or fixed array (form 2) of the given type
  // holding a list's elements in order; null with an error pending on failure.
  virtual void *sequenceOfList(void *list, std::int32_t form, const char *type) = 0;
  // The elements of an unsynchronised mutable list whose elements are all Int
  // values, unboxed into `values`: false, with nothing read, for any other
  // list, for more than `capacity` elements, and wherever reading them
  // unboxed would cost more than boxing (a list not held packed).
  virtual bool intListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count) = 0;
  // A converting cast of a value held boxed: to the primitive type `targetType`
  // (as written) or, for a number, Boolean or character, to String, as
  // generated code converts a value of the static type `operandType` (its
  // simple name; empty for a value held as an Object). The result is boxed
  // (a text for String); null with the cast's error pending on failure.
  virtual void *convertForCast(void *value, const char *operandType, const char *targetType) = 0;
};

// The one seam of the process. Constant-initialised: a call costs a load, a
// test and the virtual call.
inline compiler::Seam<LibraryServices> &librarySeam() {
  static constinit compiler::Seam<LibraryServices> seam("library services");
  return seam;
}
inline LibraryServices &libraryServices() { return librarySeam().get(); }

} // namespace zolv::runtime
