// Reflected method lookup and dispatch: the method of a receiver's run-time
// class found by name, argument count and signature text (the declared
// parameter type names joined by 0x1F) in per-type lookup tables that carry
// the inherited entries, a per-thread dispatch cache in front of them, and the
// invocation of the found target (an invoke wrapper taking the argument list,
// or a direct native called through its typed C signature).
//
// Locks: the tables, the method search and the binding of a target run under
// the registry lock; the per-thread caches take none and are valid for one
// registry generation. A call runs with no lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime {

struct RuntimeMethodRecord;
struct RuntimeTypeRecord;

// The resolved target of a reflected method: kind 0 none, 1 an invoke
// wrapper entry(receiver, argument list), 2 a direct native.
struct ReflectedDispatch {
  std::uint8_t kind = 0;
  void *entry = nullptr;
  void *directAddress = nullptr;
  std::uint64_t typeIndex = 0;
  std::uint64_t methodIndex = 0;
  bool usable() const { return kind != 0 && entry != nullptr; }
};

inline constexpr char kSignatureSeparator = '\x1f';

// The signature text of the method for a count of arguments; "Object" past
// the declared parameters, empty for a negative or zero count.
std::string methodSignatureText(const RuntimeMethodRecord &method, std::int32_t count);
// Each piece normalised as a type name; the thread's last text is
// remembered for the registry generation.
std::string normalizeSignatureText(std::string_view text);
std::string normalizeSignatureTextUncached(std::string_view text);
std::string normalizeSignatureTypeName(std::string_view text);

// The caller holds the registry lock.
void buildMethodLookupTable(std::size_t typeIndex);
bool findReflectedMethod(const RuntimeTypeRecord *type, std::string_view name, std::int32_t count,
                         std::string_view signature, std::uint64_t &typeIndex, std::uint64_t &methodIndex);

// The registry record of the receiver's class: by its type id, else by its
// type name text, else by the object's interned class name (the id found is
// stored in the object). The caller holds the registry lock.
RuntimeTypeRecord *receiverTypeRecord(const void *receiver, std::int32_t typeId);
// The method of the receiver's class; the class name, when asked for, is the
// receiver's simple (or registered source) class name. With `allowDirectOnly`
// a method without a callable entry but with a direct address is found too.
bool resolveReflectedDispatch(const void *receiver, std::string_view name, std::int32_t count,
                              std::string_view signature, ReflectedDispatch &dispatch, std::string *className,
                              bool allowDirectOnly);
// A compiled instance method whose parameters are all Int, called through
// its typed entry with the values its invoke wrapper would read out of an
// Int argument list, its result boxed as the wrapper boxes it.
struct DirectIntCall {
  void *address = nullptr; // null: the method is not called this way
  std::size_t parameters = 0;
  std::uint8_t result = 0; // 0 none, 1 an integer, 2 a floating value, 3 a text
  // The declared result type without its package, interned (null: none).
  const std::string *resultType = nullptr;
};
inline constexpr std::size_t kDirectIntParameters = 4;
// The direct call of a resolved invoke wrapper's method, when it has one.
// Takes the registry lock.
DirectIntCall directIntCallOf(const ReflectedDispatch &dispatch);
// Calls it with `call.parameters` values; the result as the wrapper returns it.
void *callDirectInt(void *receiver, const DirectIntCall &call, const std::int64_t *values);

// The dispatch of the receiver's method; kind 0 when none is found.
inline ReflectedDispatch reflectedDispatchOf(const void *receiver, std::string_view name, std::int32_t count,
                                             std::string_view signature) {
  ReflectedDispatch dispatch;
  if (!resolveReflectedDispatch(receiver, name, count, signature, dispatch, nullptr, false)) return {};
  return dispatch;
}
// Calls a resolved method with a list of runtime arguments (null: none). False
// with the message of the failure; an empty message when the error raised is
// already pending.
bool invokeReflectedDispatch(void *receiver, const ReflectedDispatch &dispatch, void *argumentList, void *&result,
                             std::string &message);

// The probe of the per-thread dispatch cache (used by virtual resolution);
// true with the cached dispatch on a hit.
bool probeDispatchCache(std::int32_t typeId, std::string_view name, std::int32_t count, std::string_view signature,
                        ReflectedDispatch &dispatch);
// The IR kind of the resolved method's declared result, as compiled code
// reads it: 0 none, 1 i64, 2 double, 3 i1, 4 pointer; -1 for a dispatch that
// names no method record. Takes the registry lock.
std::int32_t dispatchResultIrKind(const ReflectedDispatch &dispatch);
// Empties the calling thread's dispatch caches (after an evaluation).
void clearThreadDispatchCaches();

// True for a parenthesised parameter list followed by "->" and a result type.
bool isFunctionTypeText(std::string_view text);

} // namespace zolv::runtime
