// Reflection registration and query natives: the interface between compiled
// modules and the reflection registry (objects/TypeRegistry.h holds its
// storage). Module registration functions open a batch, register each class
// with its names, generics, annotations, ancestors and members, and close the
// batch; queries answer one number or one text at a time.
//
// Every native takes the registry lock for its whole body (descriptor natives
// parse their parameter lists first), copies every text it keeps, raises
// nothing and never lets an exception out: a call with a missing required
// argument, an unknown type or member, a bad index or a malformed parameter
// list changes nothing. Text results of queries are collected copies made
// under the lock (or the static empty text), so they stay readable however
// the registry changes afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/objects/TypeRegistry.h"

namespace zolv::runtime {

// One 72-byte row of a descriptor table: seven pointer words, four i32.
struct ReflectionDescriptor {
  const char *typeName;
  const char *memberName;
  const char *typeText;
  const char *invokeSymbol;
  void *firstAddress;
  void *secondAddress;
  const char *encodedParameters;
  std::int32_t flags;
  std::int32_t minArity;
  std::int32_t maxArity;
  std::int32_t kind;
};
static_assert(sizeof(ReflectionDescriptor) == 72, "descriptor rows are 72 bytes");

inline constexpr std::int32_t kMethodDescriptorKind = 0;
inline constexpr std::int32_t kConstructorDescriptorKind = 1;
inline constexpr std::int32_t kPropertyDescriptorKind = 2;
inline constexpr const char *kImplementsAnnotationPrefix = "__implements__:";

// Property flag bits copied into the record's four bytes.
inline constexpr std::int32_t kPropertyFlagBit12 = 0x1000;
inline constexpr std::int32_t kPropertyHasGetterFlag = 0x2000;
inline constexpr std::int32_t kPropertyHasSetterFlag = 0x4000;
inline constexpr std::int32_t kPropertyNativeFlag = 0x8000;

// "<len>:<name><len>:<type>" per parameter; false (and an empty list) when malformed.
bool parseEncodedParameterList(const char *text, std::vector<RuntimeParameterRecord> &parameters);
// The annotation list of a target: "type", "method" (last of the name),
// "property" and "field" (first of the name); null for anything else.
std::vector<RuntimeAnnotationRecord> *findAnnotationTarget(RuntimeTypeRecord &record, std::string_view kind,
                                                           const char *memberName);
RuntimeAnnotationRecord *findLastAnnotationByName(std::vector<RuntimeAnnotationRecord> &annotations,
                                                  const char *name);
void appendAnnotationArgument(RuntimeAnnotationRecord *annotation, const char *name, const char *value,
                              const char *type);

} // namespace zolv::runtime

extern "C" {
void Reflection_beginRegistrationBatch();
void Reflection_endRegistrationBatch();
void Reflection_registerType(const char *name, const char *fullName, std::int32_t flags, const char *superName);
void Reflection_registerTypeDisplay(const char *type, const char *displayName, const char *displayFullName);
void Reflection_registerTypeAncestor(const char *type, const char *ancestor);
void Reflection_registerTypeGenericParameter(const char *type, const char *parameter);
void Reflection_registerTypeGenericDefinition(const char *type, const char *definition);
void Reflection_registerTypeGenericArgument(const char *type, const char *argument);
void Reflection_registerAnnotation(const char *kind, const char *type, const char *member, const char *annotation);
void Reflection_registerAnnotationArgument(const char *kind, const char *type, const char *member,
                                           const char *annotation, const char *argumentName, const char *value,
                                           const char *argumentType);
void Reflection_registerField(const char *type, const char *name, const char *fieldType, std::int32_t flags);
void Reflection_registerMethod(const char *type, const char *name, const char *returnType, std::int32_t flags);
void Reflection_registerMethodDescriptor(const char *type, const char *name, const char *returnType, std::int32_t flags,
                                         std::int32_t minArity, std::int32_t maxArity, const char *invokeSymbol,
                                         void *invokeAddress, void *directAddress, const char *encodedParameters);
void Reflection_registerMethodArity(const char *type, const char *method, std::int32_t minArity, std::int32_t maxArity);
void Reflection_registerMethodParameter(const char *type, const char *method, const char *parameter,
                                        const char *parameterType);
void Reflection_registerMethodInvokeSymbol(const char *type, const char *method, const char *symbol);
void Reflection_registerMethodInvokeAddress(const char *type, const char *method, void *address);
void Reflection_registerMethodDirectAddress(const char *type, const char *method, void *address);
void Reflection_registerMethodParameterAnnotation(const char *type, const char *method, const char *parameter,
                                                  const char *annotation);
void Reflection_registerMethodParameterAnnotationArgument(const char *type, const char *method, const char *parameter,
                                                          const char *annotation, const char *argumentName,
                                                          const char *value, const char *argumentType);
void Reflection_registerConstructor(const char *type, std::int32_t flags);
void Reflection_registerConstructorDescriptor(const char *type, std::int32_t flags, std::int32_t minArity,
                                              std::int32_t maxArity, const char *invokeSymbol, void *invokeAddress,
                                              const char *encodedParameters);
void Reflection_registerConstructorArity(const char *type, std::int32_t index, std::int32_t minArity,
                                         std::int32_t maxArity);
void Reflection_registerConstructorParameter(const char *type, std::int32_t index, const char *name,
                                             const char *parameterType);
void Reflection_registerConstructorInvokeSymbol(const char *type, std::int32_t index, const char *symbol);
void Reflection_registerConstructorInvokeAddress(const char *type, std::int32_t index, void *address);
void Reflection_registerConstructorAnnotation(const char *type, std::int32_t index, const char *annotation);
void Reflection_registerConstructorAnnotationArgument(const char *type, std::int32_t index, const char *annotation,
                                                      const char *argumentName, const char *value,
                                                      const char *argumentType);
void Reflection_registerConstructorParameterAnnotation(const char *type, std::int32_t index, const char *parameter,
                                                       const char *annotation);
void Reflection_registerConstructorParameterAnnotationArgument(const char *type, std::int32_t index,
                                                               const char *parameter, const char *annotation,
                                                               const char *argumentName, const char *value,
                                                               const char *argumentType);
void Reflection_registerProperty(const char *type, const char *name, const char *propertyType, std::int32_t flags);
void Reflection_registerPropertyDescriptor(const char *type, const char *name, const char *propertyType,
                                           std::int32_t flags, void *getterAddress, void *setterAddress);
void Reflection_registerPropertyGetterAddress(const char *type, const char *property, void *address);
void Reflection_registerPropertySetterAddress(const char *type, const char *property, void *address);
void Reflection_registerDescriptorBatch(const zolv::runtime::ReflectionDescriptor *rows, std::uint64_t count);

// The five type enumeration queries, also bound under "Reflection_" names.
std::int32_t Reflection_getTypeCount();
const char *Reflection_getTypeName(std::int32_t index);
const char *Reflection_getTypeFullName(std::int32_t index);
const char *Reflection_getTypeSuperName(std::int32_t index);
std::int32_t Reflection_getTypeFlags(std::int32_t index);
}
