// Methods called through their reflection descriptors (zolv.reflection.Method:
// fields "_name", "_declaringClass", "_flags" with bit 0 public and bit 3
// static, "_isAccessible", "_parameters"), and the descriptors of a type
// listed for `Type.methods`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
void *zolv_reflection_Method_invoke(void *method, void *arguments);
void *zolv_reflection_Method_invokeOn(void *method, void *target, void *arguments);
void *__zolv_propget_zolv_Type_methods(void *type);
}

namespace zolv::runtime {

// A mutable list of the library's own class, as a list literal makes it: an
// argument list that an invoke wrapper may read in place.
bool isPlainArgumentList(const void *arguments);
// The values of an argument container (an array or a list; null: none);
// false with a message for any other container.
bool collectInvocationArguments(void *arguments, std::vector<void *> &values, std::string &message);
// The descriptor's parameter type names joined by 0x1F for `count` arguments,
// "Object" where a type is unknown.
std::string reflectedParameterSignature(void *method, std::int64_t count);
void *invokeStaticReflectedMethod(const std::string &name, const std::string &declaringClass,
                                  const std::string &signature, void *argumentList,
                                  const std::vector<void *> &arguments);

} // namespace zolv::runtime
