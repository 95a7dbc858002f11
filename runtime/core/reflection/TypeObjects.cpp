#include "runtime/core/reflection/TypeObjects.h"

#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/objects/NativeFields.h"
#include "runtime/core/objects/RuntimeObject.h"

extern "C" void *Zolv_typeByName(const char *name) {
  namespace rt = zolv::runtime;
  if (name == nullptr) return nullptr;
  try {
    const std::string trimmed(rt::trimTypeNameBlanks(name));
    const std::string simple = rt::displaySimpleTypeName(trimmed);
    const std::string full = rt::displayFullTypeName(trimmed);
    const bool generic = trimmed.find('<') != std::string::npos && trimmed.find('>') != std::string::npos;

    std::string shownName = simple;
    std::string shownFullName = full.empty() ? simple : full;
    std::int64_t flags = 0;
    std::string superName;
    {
      rt::RegistryLock lock;
      if (const rt::RuntimeTypeRecord *record = rt::findRuntimeType(trimmed)) {
        if (!generic) {
          // A generated instance's registered name carries the file keys of
          // the script classes in it ("_f_app$Box<_f_app$Point>"); the
          // simple name shows the classes' own names.
          shownName = !record->displayName.empty() ? rt::withoutFileKeys(record->displayName)
                      : !simple.empty()            ? simple
                                                   : record->name;
          shownFullName = !record->displayFullName.empty() ? record->displayFullName
                          : !full.empty()                  ? full
                                                           : record->fullName;
        } else {
          shownFullName = full;
        }
        flags = record->flags;
        superName = record->superName;
      }
    }
    // The full name the look-ups of the type's members read keeps the file
    // keys of the script classes in it; the full name shown has the classes'
    // own names ("Box<zolv.Int>" for "_f_app$Box<zolv.Int>").
    const std::string registeredName = shownFullName;
    shownFullName = rt::withoutFileKeys(shownFullName);
    void *type = Zolv_allocObject("Type");
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::Name>(type, Zolv_gcDuplicateCString(shownName.c_str()));
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::ReflectFullName>(type, Zolv_gcDuplicateCString(shownFullName.c_str()));
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::ReflectRegisteredName>(
        type, Zolv_gcDuplicateCString(registeredName.c_str()));
    zolv::runtime::nf::writeInt<zolv::runtime::NativeField::Flags>(type, flags);
    zolv::runtime::nf::writeText<zolv::runtime::NativeField::ReflectSuperName>(type, Zolv_gcDuplicateCString(superName.c_str()));
    return type;
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
    return nullptr;
  }
}

namespace zolv::runtime {

std::string typeObjectRegisteredName(const void *type) {
  for (const char *field : {"_registeredName", "_fullName", "_name"}) {
    const void *text = Zolv_getField_ptr(type, field);
    if (isRuntimeText(text) && *static_cast<const char *>(text) != '\0') return static_cast<const char *>(text);
  }
  return {};
}

void *typeByWrittenName(const char *name) {
  if (name == nullptr) return nullptr;
  std::string key;
  try {
    const std::string trimmed(trimTypeNameBlanks(name));
    bool ambiguous = false;
    {
      RegistryLock lock;
      if (findRuntimeType(trimmed) == nullptr) {
        if (const RuntimeTypeRecord *record = findFilePrivateType(trimmed, ambiguous)) key = record->name;
      }
    }
    if (ambiguous) {
      Zolv_raise(raised::ClassNotFoundException,
                 ("Ambiguous plugin entry type '" + trimmed + "'; use its fully qualified name").c_str());
      return nullptr;
    }
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
    return nullptr;
  }
  return Zolv_typeByName(key.empty() ? name : key.c_str());
}

} // namespace zolv::runtime
