// Reflected method lookup and dispatch, and callback type tests, as the value
// services of the runtime core call them. The reflected dispatch of the
// runtime (method lookup tables, argument conversion, invokers) is not built
// yet: until it is, lookups find no method, so `toString`, `operator==`,
// `operator<` and `hash` take their fallbacks, and an invocation fails with
// a clear message. Callback objects match no function type yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime {

// The resolved target of a reflected method.
struct ReflectedDispatch {
  std::int32_t kind = 0;
  void *entry = nullptr;
  void *directAddress = nullptr;
  std::int64_t ownerTypeIndex = -1;
  std::int64_t methodIndex = -1;
  bool usable() const { return kind != 0 && entry != nullptr; }
};

inline constexpr const char *kReflectedDispatchUnavailable = "reflected method dispatch is not available in this build";

// The method of the receiver's class by name, argument count and signature
// text (parameter type names joined by 0x1F; empty: any).
ReflectedDispatch resolveReflectedDispatch(const void *receiver, std::string_view methodName, std::int32_t argumentCount,
                                           std::string_view signature);
// Calls a resolved method with a list object of arguments; false with the
// error text when the call failed.
bool invokeReflectedDispatch(const ReflectedDispatch &target, void *receiver, void *argumentList, void *&result,
                             std::string &errorText);

// True for a parenthesised parameter list followed by "->" and a result type.
bool isFunctionTypeText(std::string_view text);
// Whether a runtime value is a callback of that function type.
bool callbackMatchesFunctionType(const void *value, std::string_view functionType);

} // namespace zolv::runtime
