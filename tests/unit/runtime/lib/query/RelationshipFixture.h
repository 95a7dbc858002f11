// Entities and loaders for the relationship tests: an owner class whose
// relationship "customer" lives in the backing field "_customer", and a
// loader class whose loadRelationshipForAccess(owner, name) stores a fresh
// customer through the relationship's setter path and counts its runs.
#pragma once

#include <atomic>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/lib/query/EntityRelationshipNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing {

// What a loader does when it runs.
enum class LoaderMode { Store, ReadWhileLoading, Fail };

// One record serves the whole test program and nothing here resets it, so a test has to set the
// mode and the counter it relies on. The counter is atomic, so loads running on several threads
// are all counted; the other fields are plain.
struct LoaderRecord {
  std::atomic<int> runs{0};
  LoaderMode mode = LoaderMode::Store;
  void *seenOwner = nullptr;
  std::string seenName;
  // Starts as a non-null marker that must not be dereferenced. A read during loading that yields
  // null can thus be told from no read at all.
  void *readWhileLoading = reinterpret_cast<void *>(1);
};

inline LoaderRecord &loaderRecord() {
  static LoaderRecord record;
  return record;
}

inline const std::string &customerType() {
  static const std::string type = [] {
    std::string name = uniqueName("Customer");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    return name;
  }();
  return type;
}

// The arguments arrive as one list, the owner at 0 and the relationship name at 1, in the order
// loaderType() registers them.
inline void *loadRelationship(void *, void *arguments) {
  LoaderRecord &record = loaderRecord();
  // Counted before the mode is looked at, so a failing run counts too.
  record.runs.fetch_add(1);
  void *owner = libraryServices().listElement(arguments, 0);
  const char *name = static_cast<const char *>(libraryServices().listElement(arguments, 1));
  record.seenOwner = owner;
  record.seenName = name == nullptr ? "" : name;
  // Returns with the error pending and the owner untouched: "_customer" keeps its value and no
  // write is reported.
  if (record.mode == LoaderMode::Fail) {
    Zolv_raise("zolv.data.ProviderExecutionException", "store is down");
    return nullptr;
  }
  // Reads the relationship from inside its own load, before a customer is stored, and keeps the
  // answer for the test.
  if (record.mode == LoaderMode::ReadWhileLoading)
    record.readWhileLoading = Zolv_entityRelationshipRead(owner, "customer", Zolv_getField_ptr(owner, "_customer"));
  void *customer = Zolv_allocObject(customerType().c_str());
  Zolv_setField_ptr(customer, "_name", newRuntimeString(std::string("loaded")));
  // The backing field is set first and the write reported afterwards, so the field already holds
  // the customer when the runtime hears of it.
  Zolv_setField_ptr(owner, "_customer", customer);
  Zolv_entityRelationshipWritten(owner, "customer", customer);
  return nullptr;
}

inline const std::string &loaderType() {
  static const std::string type = [] {
    std::string name = uniqueName("RelationshipLoader");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    Reflection_registerMethod(name.c_str(), "loadRelationshipForAccess", "Object", 0);
    Reflection_registerMethodParameter(name.c_str(), "loadRelationshipForAccess", "owner", "Object");
    Reflection_registerMethodParameter(name.c_str(), "loadRelationshipForAccess", "name", "String");
    Reflection_registerMethodArity(name.c_str(), "loadRelationshipForAccess", 2, 2);
    // The address is passed untyped, so loadRelationship must keep its two-pointer signature by
    // hand; the compiler does not check it against the registration.
    Reflection_registerMethodInvokeAddress(name.c_str(), "loadRelationshipForAccess",
                                           reinterpret_cast<void *>(loadRelationship));
    return name;
  }();
  return type;
}

inline const std::string &orderType() {
  static const std::string type = [] {
    std::string name = uniqueName("Order");
    Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
    return name;
  }();
  return type;
}

// "_customer" is explicitly set to null, so a new order has the field but no customer yet.
inline void *newOrder(std::int64_t number) {
  void *order = Zolv_allocObject(orderType().c_str());
  Zolv_setField_i64(order, "_number", number);
  Zolv_setField_ptr(order, "_customer", nullptr);
  return order;
}

inline void *runtimeText(const char *value) { return newRuntimeString(std::string(value)); }

inline void *newLoader() { return Zolv_allocObject(loaderType().c_str()); }

// The getter of the relationship, as generated code calls it.
inline void *readCustomer(void *order) {
  // The current field value is passed along with the owner and name; what the getter returns is
  // the runtime's answer, not that value.
  return Zolv_entityRelationshipRead(order, "customer", Zolv_getField_ptr(order, "_customer"));
}

} // namespace zolv::runtime::testing
