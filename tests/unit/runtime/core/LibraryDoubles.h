// Doubles of the library services the runtime core calls, over the core's own
// storages; CoreTestMain.cpp installs one for the whole test run.
#pragma once

#include "runtime/core/services/LibraryServices.h"

namespace zolv::runtime {

class LibraryDoubles final : public LibraryServices {
public:
  std::int64_t listSize(void *list) override;
  std::int64_t immutableListSize(void *list) override;
  void *listElement(void *list, std::int64_t index) override;
  void *immutableListElement(void *list, std::int64_t index) override;
  std::int64_t sumIntList(void *list) override;
  void clearList(void *list) override;
  void putMapEntry(void *map, void *key, void *value) override;
  void addSetElement(void *set, void *value) override;
  void appendListElement(void *list, void *value) override;
  void removeListElementAt(void *list, std::int64_t index) override;
  void *sliceSequence(void *target, std::int32_t kind, std::int64_t start, std::int64_t stop, std::int64_t step,
                      bool hasStart, bool hasStop) override;
  char *formatText(const char *text, std::int64_t width, std::int32_t alignment) override;
  char *formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) override;
  char *formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                      std::int32_t upperCase) override;
  char *formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                     std::int32_t conversion) override;
  char *formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                           std::int32_t upperCase) override;
  char *setCharacterAt(const char *text, std::int64_t index, std::int64_t character) override;
  std::int64_t textSize(const char *text) override;
  char *characterText(std::int64_t value, bool codeUnit) override;
  // Records the array and answers "chars" or "units", so a test sees which
  // conversion the core asked for and with what.
  char *textFromCharacterArray(void *array, bool codeUnits) override;
  static inline void *lastCharacterArray = nullptr;
  std::string formatCollectionElement(const void *value) override;
  // Lists only: arrays and tuples have no storage of their own here.
  void *sequenceElement(void *sequence, std::int32_t kind, std::int64_t index) override;
  std::int64_t collectionSize(void *collection, std::int32_t kind) override;
  void *newList() override;
  void *sequenceOfList(void *list, std::int32_t form, const char *type) override;
  bool intListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count) override;
  // Not needed by the core's tests: a TypeError pending and null.
  void *convertForCast(void *value, const char *operandType, const char *targetType) override;

  // A full collection every that many list appends (0: never), so tests can
  // collect in the middle of an evaluation.
  static inline int collectEveryAppends = 0;
  static inline int appendsSinceCollection = 0;
};

} // namespace zolv::runtime
