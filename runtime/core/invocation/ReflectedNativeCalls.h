// Typed native calls: runtime values converted to the machine forms of an
// entry's parameters (pointer, i64, double, truth value), the entry called
// through a function pointer of the exact C signature chosen at run time, and
// its result boxed by the declared result type. A call with a receiver takes
// at most three further arguments, a call without one at most two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime {

struct RuntimeMethodRecord;

enum class ReflectedArgumentKind : std::int32_t { Pointer = 0, Integer = 1, Real = 2, Truth = 3 };

// One converted argument: zero-filled, only the word of its kind set.
struct ReflectedArgument {
  std::int32_t kind = 0;
  void *pointer = nullptr;
  std::int64_t integer = 0;
  double real = 0.0;
  std::int32_t truth = 0;
};

// The machine form of an entry's result, chosen by the declared result type.
enum class ReflectedResultKind { Void, Integral, Floating, Boolean, Object };
ReflectedResultKind reflectedResultKindOf(std::string_view returnTypeName);

// Converts one runtime value for a parameter of the declared type; `index` is
// zero-based. False with a message, or with an empty message after a failed
// checked cast (its ClassCastException is then pending).
bool convertReflectedArgument(const void *value, std::string_view declaredType, std::string_view methodName,
                              std::size_t index, ReflectedArgument &out, std::string &message);

// The parameter that a collection native takes its element in, boxed
// whatever the element type (add, remove, count, indexOf, lastIndexOf and
// operatorin of ArrayList, HashSet, Array and ImmutableList, their Sync
// subclasses and their generic instances: the second of a two-parameter add, else the first); -1 for any
// other method or class.
std::int32_t collectionNativeElementParameter(std::string_view className, std::string_view methodName,
                                              std::size_t parameterCount);

// Whether the method is the element read (operator[]) of one of those
// collection classes: its native returns the element as a runtime value
// whatever an instance's record declares the element to be.
bool collectionNativeReturnsElement(std::string_view className, std::string_view methodName);

// The box of an integral or floating result re-made as the declared type; any
// other value, null, or a pending error leaves it unchanged.
void *reboxAsDeclaredNumericType(void *boxed, std::string_view declaredType);

// Calls entry(receiver, a1..an), n <= 3, and boxes the result by the method's
// return type. False with a message when the arity is not supported.
bool callReflectedNative(void *entry, void *receiver, const RuntimeMethodRecord &method,
                         const std::vector<ReflectedArgument> &arguments, void *&result, std::string &message);
// Calls entry(a1..an), n <= 2.
bool callCallbackNative(void *entry, std::string_view returnTypeName, const std::vector<ReflectedArgument> &arguments,
                        void *&result, std::string &message);

} // namespace zolv::runtime

extern "C" {
// The argument a dynamic invoke thunk passes to an integer or floating
// parameter: a boxed number or Boolean of any kind is taken as it is, to be
// read in the parameter's form as reflective calls convert arguments (an Int
// for a Long or Double parameter, a Double cut toward zero for an integer
// one); any other value goes through the checked cast to the declared type.
void *Zolv_reflectedNumberArgument(void *value, const char *declaredType);
}
