// The collection methods whose natives take their element boxed, whatever
// the element type: add, remove, count, indexOf, lastIndexOf and operatorin
// of ArrayList, HashSet, Array and ImmutableList (and of their subclasses and
// generic instances); so do a map's natives their key (remove, operatorin,
// _tryGet) and value (containsValue). Compiled calls box that argument;
// reflective calls of the natives pass it boxed too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zolv::collection_elements {

inline constexpr std::string_view kElementMethods[] = {"add", "remove", "count", "indexOf", "lastIndexOf",
                                                       "operatorin"};
inline constexpr std::string_view kElementClasses[] = {"HashSet", "ArrayList", "Array", "ImmutableList"};

inline constexpr std::string_view kKeyMethods[] = {"remove", "operatorin", "_tryGet", "containsValue"};
inline constexpr std::string_view kKeyClasses[] = {"HashMap", "SortedMap"};

inline bool isElementMethodName(std::string_view methodName) {
  for (std::string_view method : kElementMethods) {
    if (methodName == method) return true;
  }
  return false;
}

inline bool isKeyMethodName(std::string_view methodName) {
  for (std::string_view method : kKeyMethods) {
    if (methodName == method) return true;
  }
  return false;
}

// The element parameter of such a method: the second of an add with two
// parameters or more, else the first.
inline std::int32_t elementParameterIndex(std::string_view methodName, std::size_t parameterCount) {
  return methodName == "add" && parameterCount >= 2 ? 1 : 0;
}

} // namespace zolv::collection_elements
