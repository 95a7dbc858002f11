// Members read and written by name on any runtime value: the value's type,
// the size of native collections, the flags of reflection descriptors, the
// properties of its registered type, then its own fields with the private
// field "_" + name as fallback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
void *Zolv_getMemberDynamic(void *value, const char *member);
void Zolv_setMemberDynamic(void *object, const char *member, void *value);
// An object property read by the object's run-time class: through the
// property registered for that class (its field or its getter), else the
// member of that name; null when absent, with the pending error of the read.
void *Zolv_getVirtualProperty_ptr(void *object, const char *member);
// The typed reads and the writes of a property by the run-time class.
std::int64_t Zolv_getVirtualProperty_i64(void *object, const char *member);
double Zolv_getVirtualProperty_double(void *object, const char *member);
bool Zolv_getVirtualProperty_i1(void *object, const char *member);
void Zolv_setVirtualProperty_i64(void *object, const char *member, std::int64_t value);
void Zolv_setVirtualProperty_double(void *object, const char *member, double value);
void Zolv_setVirtualProperty_i1(void *object, const char *member, bool value);
void Zolv_setVirtualProperty_ptr(void *object, const char *member, void *value);
// The property and field descriptors of a Type object (MemberDescriptors.cpp).
void *__zolv_propget_zolv_Type_properties(void *type);
void *__zolv_propget_zolv_Type_attributes(void *type);
}

namespace zolv::runtime {

struct RuntimeObject;
struct ResolvedPropertyInfo;

// The property that reads of this member on values of this value's type
// resolved to on this thread, as the next read by name answers from it (a
// found property with its getter, or found == 0: the fields); null when this
// thread holds no such answer for the current registry generation.
const ResolvedPropertyInfo *cachedPropertyRead(const void *value, std::string_view member);

// Assigns to a field the object already has, checked against the field's
// kind; false when there is no such field.
bool assignExistingField(void *object, const char *fieldName, void *value, std::string_view member);
// Assigns to a declared field that holds no value yet, converting the value
// to the field's declared type as assignExistingField converts to a slot's
// kind; false when the object declares no field of that name.
bool assignUnwrittenDeclaredField(void *object, const char *fieldName, void *value, std::string_view member);
// A declared field of the object that nothing has written yet: true with the
// value the program reads from it (0, 0.0, false, or null for an object);
// false when the object's classes declare no field of that name.
bool readUnwrittenDeclaredField(void *object, std::string_view fieldName, void *&result);
// A field's value boxed by its slot kind (an integer of its declared class,
// Double, Boolean, or the pointer); null for an unset slot or a null pointer.
void *readFieldByKind(void *object, const std::string &fieldName);
// The class a by-name read boxes the integer slot of the object's field as:
// the field's declared integer or character class ("Long", "Char", ...),
// empty for an Int field or one of no such class.
std::string_view integerFieldBoxType(RuntimeObject *object, std::string_view field);
// An integer slot's value boxed as integerFieldBoxType gives it (an Int when
// empty).
void *boxIntegerFieldValue(std::string_view boxType, std::int64_t value);
// The numeric value of a Boolean, integer or floating box.
bool valueAsInt64(const void *value, std::int64_t &out);
bool valueAsDouble(const void *value, double &out);
// The collection kind "size" reads (LibraryServices::collectionSize), or -1.
std::int32_t sizedCollectionKind(std::string_view simpleTypeName);

} // namespace zolv::runtime
