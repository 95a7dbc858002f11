// The reflective invocation natives: a method called by name on a receiver
// whose class compiled code does not know (interface calls, calls on values
// typed Object, calls of invocable values). Each tries the language's special
// receivers (callback objects, functional objects, built-in collections) and
// then the reflected dispatch of the receiver's class; every failure becomes
// a pending error and a null result.
//
// Arguments come as one runtime list (zolv.collections.ArrayList) or null for
// none. The natives take the registry lock only while resolving; the called
// method runs with no lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/invocation/ReflectedDispatch.h"

extern "C" {
void *Zolv_invokeReflectedMethod(void *target, const char *name, void *arguments);
// 1 when "invoke" or "call" on the value runs a callback object directly
// (Zolv_invokeCallbackValueAt), else 0.
std::int32_t Zolv_isCallbackValue(void *target, const char *name);
// The callback object called with `count` boxed arguments, its call site
// pushed as Zolv_invokeReflectedMethodAt does; failures as the reflective
// "invoke" reports them.
void *Zolv_invokeCallbackValueAt(void *target, const char *sourcePath, std::int64_t line, std::int64_t column,
                                 std::int64_t count, ...);
// The same for a call site that takes the result as resultType (a lambda
// with parameters of no type, typed there with the arguments' types): the
// result is checked against that type, a narrower number widened to it; a
// value that is no callback object has its "invoke" called reflectively.
void *Zolv_invokeCallbackValueAsAt(void *target, const char *resultType, const char *sourcePath, std::int64_t line,
                                   std::int64_t column, std::int64_t count, ...);
void *Zolv_invokeReflectedMethodSig(void *target, const char *name, const char *signature, void *arguments);
void *Zolv_invokeReflectedMethodAt(void *target, const char *name, void *arguments, const char *sourcePath,
                                   std::int64_t line, std::int64_t column);
}

namespace zolv::runtime {

inline constexpr const char *kNullTargetMessage = "Invalid reflected method invocation: null target";
inline constexpr const char *kNullMethodNameMessage = "Invalid reflected method invocation: null method name";

// The indexer that "operator[]" with one argument uses on a collection class
// without a registry lookup: 0 mutable list, 1 immutable list, 2 array, 3
// tuple; -1 for any other class. Takes the class's name as the object gives it.
std::int32_t directIndexerKind(std::string_view className);

// The method that one caller's last receiver class resolved to, for a caller
// that repeats one name and signature (a method descriptor): it holds for
// receivers of that type id while the registry generation is unchanged.
struct ResolvedMethodMemo {
  std::int32_t typeId = 0;
  std::uint64_t generation = 0;
  ReflectedDispatch dispatch;
  DirectIntCall direct;
  // The receiver's class is none of the collections whose operations are
  // answered before the lookup.
  bool plainClass = false;
};

// The shared body of the natives: the signature text may be empty. With a
// memo, the receiver's method is taken from it when it holds, and stored in
// it when found; every other step is unchanged.
void *invokeReflectedMethod(void *target, const char *name, std::string_view signature, void *arguments,
                            bool indexerFastPath, ResolvedMethodMemo *memo = nullptr);

} // namespace zolv::runtime
