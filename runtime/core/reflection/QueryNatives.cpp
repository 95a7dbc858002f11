/*
 * Answers reflection queries about the types in the runtime registry through flat C functions that
 * return plain numbers and C strings. A typical call finds a type record by name or by index under
 * the registry lock, lets a small finder lambda pick a list inside that record, and lets a shared
 * reader count the list or copy one text out of it. Unknown types, indexes out of range and
 * unmatched names produce a neutral result such as 0, -1 or the empty text, never a null string.
 * Generic arguments and definitions have a second source: when the registry has none, the class
 * loader is asked after the lock is released. The lock is taken anew for each query, so a count
 * followed by reads by index is not one snapshot of the registry.
 */
#include "runtime/core/reflection/QueryNatives.h"

#include <new>
#include <string>
#include <vector>

#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"

namespace zolv::runtime {

namespace queries_detail {

using Annotations = std::vector<RuntimeAnnotationRecord>;
using Parameters = std::vector<RuntimeParameterRecord>;

// The shared result for "nothing there". It is a static literal and not a runtime string, so
// handing it out allocates nothing, but a caller can't tell a miss from a text that is really
// empty.
const char *const kEmptyText = "";

// A collected copy of a registry text, made while the lock is held; the
// registry may move or rewrite its own text as soon as the lock is released.
const char *copyOut(const std::string &text) {
  // An empty text needs no allocation. It also means that testing the first character of a result
  // is enough to learn whether anything was found, as genericDefinition does.
  if (text.empty()) return kEmptyText;
  // A null from newRuntimeString is turned into the empty text, so the functions built on this one
  // can pass the result on, or dereference it, without a null check.
  const char *copy = newRuntimeString(text);
  return copy == nullptr ? kEmptyText : copy;
}

// Runs a query on the record of T under the registry lock; `miss` when T is
// unknown (or memory runs out).
template <class Result, class Body> Result onType(const char *type, Result miss, Body body) {
  // The try block encloses the lock, so when an allocation fails the lock object is destroyed
  // during unwinding, before the handler returns the miss value.
  try {
    RegistryLock lock;
    // Building a string_view from a null pointer is undefined behaviour, so a null type name
    // becomes an empty view and goes through the lookup like any other name.
    const std::string_view name = type == nullptr ? std::string_view() : std::string_view(type);
    // The record belongs to the registry and is only to be used while the lock lives. That is why
    // the body runs here, inside the scope, instead of the record being returned to the caller.
    RuntimeTypeRecord *record = findRuntimeType(name);
    // A script's class named as its type shows it ("Tools", registered as
    // "app$Tools"), when one file alone has a class of that name.
    bool ambiguous = false;
    // The exact name wins, and the short name is tried only after it fails: "Tools" reaches
    // "app$Tools" only if no type is registered as plain "Tools". An empty name skips this second
    // search.
    if (record == nullptr && !name.empty()) record = findFilePrivateType(name, ambiguous);
    // An ambiguous short name counts as unknown even if a record came back, so a query never
    // answers for an arbitrary one of several classes that share the name.
    if (record == nullptr || ambiguous) return miss;
    // The result is computed before the lock object is destroyed. A body must therefore return a
    // number or a copied text, not a pointer into the record.
    return body(*record);
  } catch (const std::bad_alloc &) {
    return miss;
  }
}

// Bounds-checked access that the index queries rely on, since their indexes come straight from the
// caller. With three items, 0 to 2 give a pointer, while -1 and 3 give null. The pointer refers
// into the vector itself, so for registry data it is valid only under the lock.
template <class T> const T *at(const std::vector<T> &items, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
  return &items[static_cast<std::size_t>(index)];
}

// Linear search in list order. For overloaded methods this means the earliest one in the list
// stands for the name, and the later ones can be reached only by index.
template <class T> const T *firstNamed(const std::vector<T> &items, const char *name) {
  // A null name matches nothing, and this check keeps the null pointer out of the comparison
  // below.
  if (name == nullptr) return nullptr;
  for (const T &item : items)
    if (item.name == name) return &item;
  // Null is also what an empty list gives; the finders pass it on as "no such target".
  return nullptr;
}

// The exported interface uses 32-bit signed counts and indexes. The conversion is unchecked and
// assumes that the list size fits.
std::int32_t countOf(std::size_t size) { return static_cast<std::int32_t>(size); }

// Selects which of the three texts of an annotation argument annotationArgumentText copies, so
// that one function can serve the name, value and type queries.
enum class ArgumentText { Name, Value, Type };

// The four annotation queries over the annotation list that `find` picks.
template <class Find> std::int32_t annotationCount(const char *type, Find find) {
  // The miss value also fixes the result type of onType, hence the explicit std::int32_t. The
  // finder is called inside the body because the list it returns lives in the record and needs the
  // lock.
  return onType(type, std::int32_t{0}, [&](RuntimeTypeRecord &record) {
    const Annotations *list = find(record);
    // Zero stands for an unknown type, a missing member and a member without annotations alike;
    // the number alone doesn't tell them apart.
    return list == nullptr ? 0 : countOf(list->size());
  });
}

// The index counts within the list chosen by the finder, from 0 up to one less than what
// annotationCount gives for the same finder.
template <class Find> const char *annotationName(const char *type, std::int32_t annotation, Find find) {
  return onType(type, kEmptyText, [&](RuntimeTypeRecord &record) {
    const Annotations *list = find(record);
    // A null list must be caught before the index is tried, because at() takes a reference.
    const RuntimeAnnotationRecord *item = list == nullptr ? nullptr : at(*list, annotation);
    return item == nullptr ? kEmptyText : copyOut(item->name);
  });
}

// Follows the same path as annotationName but ends in the size of the argument list, which bounds
// the argument index of annotationArgumentText.
template <class Find> std::int32_t annotationArgumentCount(const char *type, std::int32_t annotation, Find find) {
  return onType(type, std::int32_t{0}, [&](RuntimeTypeRecord &record) {
    const Annotations *list = find(record);
    const RuntimeAnnotationRecord *item = list == nullptr ? nullptr : at(*list, annotation);
    return item == nullptr ? 0 : countOf(item->arguments.size());
  });
}

// Walks three levels: the list from the finder, the annotation in it, then the argument in that
// annotation. A null at one level carries through to the next, so a single check at the end covers
// a missing member and both bad indexes.
template <class Find>
const char *annotationArgumentText(const char *type, std::int32_t annotation, std::int32_t argument, ArgumentText which,
                                   Find find) {
  return onType(type, kEmptyText, [&](RuntimeTypeRecord &record) {
    const Annotations *list = find(record);
    const RuntimeAnnotationRecord *item = list == nullptr ? nullptr : at(*list, annotation);
    const RuntimeAnnotationArgument *arg = item == nullptr ? nullptr : at(item->arguments, argument);
    if (arg == nullptr) return kEmptyText;
    // Whatever is neither Name nor Value reads the type text, so a new enumerator needs its own
    // branch here or it would silently return the type.
    return copyOut(which == ArgumentText::Name ? arg->name : which == ArgumentText::Value ? arg->value : arg->type);
  });
}

// Annotation-list finders of each target.
auto typeAnnotations() {
  // The finders return lambdas, whose types have no name, so they are declared auto and the
  // readers take them as a template parameter. A function with a deduced return type must be
  // defined before it is used, so the finders have to stay above the exported functions. This one
  // never yields null, since a record always holds its own list.
  return [](RuntimeTypeRecord &record) -> const Annotations * { return &record.annotations; };
}
// The index is captured by value because the lambda is run after this function has returned; a
// reference to the parameter would dangle by then.
auto constructorAnnotations(std::int32_t c) {
  return [c](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeConstructorRecord *constructor = at(record.constructors, c);
    return constructor == nullptr ? nullptr : &constructor->annotations;
  };
}
// The constructor is chosen by index but its parameter by name, so overloaded constructors stay
// distinct. The lambda keeps only the pointer to the name, and the caller's text has to stay alive
// until the query is finished.
auto constructorParameterAnnotations(std::int32_t c, const char *parameter) {
  return [c, parameter](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeConstructorRecord *constructor = at(record.constructors, c);
    // If the constructor has two parameters of the same name, the annotations of the first one are
    // reported.
    const RuntimeParameterRecord *named = constructor == nullptr ? nullptr : firstNamed(constructor->parameters, parameter);
    return named == nullptr ? nullptr : &named->annotations;
  };
}
// Selecting by index reaches each overload separately, which selection by name can't do.
auto methodAnnotationsAt(std::int32_t m) {
  return [m](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeMethodRecord *method = at(record.methods, m);
    return method == nullptr ? nullptr : &method->annotations;
  };
}
// Both the method and the parameter are indexes here. The parameter index is checked against the
// list of that one method, so the same number can be valid for one overload and a miss for
// another.
auto methodParameterAnnotationsAt(std::int32_t m, std::int32_t p) {
  return [m, p](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeMethodRecord *method = at(record.methods, m);
    const RuntimeParameterRecord *parameter = method == nullptr ? nullptr : at(method->parameters, p);
    return parameter == nullptr ? nullptr : &parameter->annotations;
  };
}
// Looks at the first overload only. If "run" is in the list twice and just the second entry has
// annotations, the result is the first entry's empty list.
auto methodAnnotationsNamed(const char *name) {
  return [name](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeMethodRecord *method = firstNamed(record.methods, name);
    return method == nullptr ? nullptr : &method->annotations;
  };
}
// The first method named M that has a parameter named P.
auto methodParameterAnnotationsNamed(const char *name, const char *parameter) {
  return [name, parameter](RuntimeTypeRecord &record) -> const Annotations * {
    // The loop compares method names itself instead of going through firstNamed, so it needs its
    // own null check.
    if (name == nullptr || parameter == nullptr) return nullptr;
    for (const RuntimeMethodRecord &method : record.methods) {
      // The search goes on past overloads that lack the parameter. With run(a) before run(b),
      // asking for "run" and "b" passes over the first and answers from the second, although
      // methodParametersNamed would describe run(a) for the same name.
      if (method.name != name) continue;
      // The first overload that has the parameter ends the search even if its annotation list is
      // empty; later overloads are not consulted for annotations.
      if (const RuntimeParameterRecord *named = firstNamed(method.parameters, parameter)) return &named->annotations;
    }
    return nullptr;
  };
}
// Properties and fields are kept in separate lists of the record, so a property and a field of the
// same name don't hide each other.
auto propertyAnnotations(const char *name) {
  return [name](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimePropertyRecord *property = firstNamed(record.properties, name);
    return property == nullptr ? nullptr : &property->annotations;
  };
}
// Searches the fields list, which the exported functions call attributes.
auto fieldAnnotations(const char *name) {
  return [name](RuntimeTypeRecord &record) -> const Annotations * {
    const RuntimeFieldRecord *field = firstNamed(record.fields, name);
    return field == nullptr ? nullptr : &field->annotations;
  };
}

// A registry record by index, for the enumeration queries.
template <class Result, class Body> Result onIndex(std::int32_t index, Result miss, Body body) {
  try {
    RegistryLock lock;
    // The index is a position in the registry as it is at this moment. The caller may have got its
    // count under an earlier lock, so the range is checked again here.
    const RuntimeTypeRecord *record = at(reflectionRegistry().records, index);
    return record == nullptr ? miss : body(*record);
  } catch (const std::bad_alloc &) {
    return miss;
  }
}

// Returns -1 for an unknown type or constructor index. Zero can't serve as the miss value, because
// it is a real answer for a constructor that takes no arguments.
std::int32_t constructorArity(const char *type, std::int32_t c, bool minimum) {
  return onType(type, std::int32_t{-1}, [&](RuntimeTypeRecord &record) {
    const RuntimeConstructorRecord *constructor = at(record.constructors, c);
    if (constructor == nullptr) return -1;
    const std::int32_t arity = minimum ? constructor->minArity : constructor->maxArity;
    // A negative stored arity means that none was given, and the parameter count takes its place.
    // With three parameters, a minArity of 1 and a maxArity of -1, the minimum is 1 and the
    // maximum is 3. Since this step removes negative values, -1 can come only from a miss.
    return arity < 0 ? countOf(constructor->parameters.size()) : arity;
  });
}

// Works like annotationCount, but over parameter lists, with a finder that returns Parameters. A
// result of 0 can mean no parameters or no such member.
template <class Find> std::int32_t parameterCount(const char *type, Find find) {
  return onType(type, std::int32_t{0}, [&](RuntimeTypeRecord &record) {
    const Parameters *list = find(record);
    return list == nullptr ? 0 : countOf(list->size());
  });
}

// The flag picks between the two texts of a parameter: true gives the type, false the name. The
// finder chooses the member, and p is then checked against that member's own list.
template <class Find> const char *parameterText(const char *type, std::int32_t p, bool wantType, Find find) {
  return onType(type, kEmptyText, [&](RuntimeTypeRecord &record) {
    const Parameters *list = find(record);
    const RuntimeParameterRecord *parameter = list == nullptr ? nullptr : at(*list, p);
    if (parameter == nullptr) return kEmptyText;
    return copyOut(wantType ? parameter->type : parameter->name);
  });
}

// Returns the whole list rather than one parameter, so the count and the text queries can share
// it.
auto constructorParameters(std::int32_t c) {
  return [c](RuntimeTypeRecord &record) -> const Parameters * {
    const RuntimeConstructorRecord *constructor = at(record.constructors, c);
    return constructor == nullptr ? nullptr : &constructor->parameters;
  };
}
auto methodParametersAt(std::int32_t m) {
  return [m](RuntimeTypeRecord &record) -> const Parameters * {
    const RuntimeMethodRecord *method = at(record.methods, m);
    return method == nullptr ? nullptr : &method->parameters;
  };
}
// Takes the first overload, so the parameter count, names and types asked for by method name all
// describe the same method as long as the registry doesn't change.
auto methodParametersNamed(const char *name) {
  return [name](RuntimeTypeRecord &record) -> const Parameters * {
    const RuntimeMethodRecord *method = firstNamed(record.methods, name);
    return method == nullptr ? nullptr : &method->parameters;
  };
}

// The class loader's arguments of a generic instance, asked without the lock.
bool classLoaderArguments(const char *type, std::vector<std::string> &arguments) {
  // Null and empty names are refused before the class loader is asked, since they can't name a
  // generic instance.
  if (type == nullptr || *type == '\0') return false;
  try {
    // Whatever is thrown during the class loader query becomes a plain "no". Callers then ignore
    // the vector, which may be partly filled.
    return genericInstanceArgumentsOf(type, arguments);
  } catch (...) {
    return false;
  }
}

// The registry is asked first, and its arguments win if there are any. A count of 0 can mean an
// unknown type or a record without arguments, and both cases go on to the class loader.
std::int32_t genericArgumentCount(const char *type) {
  const std::int32_t registered =
      onType(type, std::int32_t{0}, [](RuntimeTypeRecord &record) { return countOf(record.genericArguments.size()); });
  // At this point onType has returned and its lock is gone, which the class loader query below
  // depends on.
  if (registered > 0) return registered;
  std::vector<std::string> arguments;
  return classLoaderArguments(type, arguments) ? countOf(arguments.size()) : 0;
}

// Must choose its source by the same rule as genericArgumentCount, or an index that is valid for
// the count could be looked up in the other list.
const char *genericArgumentName(const char *type, std::int32_t index) {
  bool registeredAny = false;
  const char *registered = onType(type, kEmptyText, [&](RuntimeTypeRecord &record) {
    // The flag records that the registry has arguments at all, which the returned text can't show.
    // With two registered arguments and index 5 the text is empty but the flag is true, so the
    // class loader is not asked. It stays false when the type is unknown.
    registeredAny = !record.genericArguments.empty();
    const std::string *argument = at(record.genericArguments, index);
    return argument == nullptr ? kEmptyText : copyOut(*argument);
  });
  if (registeredAny) return registered;
  std::vector<std::string> arguments;
  // A negative index is turned away first, which avoids asking the class loader for a result that
  // could not be used.
  if (index < 0 || !classLoaderArguments(type, arguments)) return kEmptyText;
  const std::string *argument = at(arguments, index);
  // The vector is local, so its text has to be copied before the function returns; a pointer into
  // it would dangle.
  return argument == nullptr ? kEmptyText : copyOut(*argument);
}

// One text is all there is to find, so an empty result itself serves as the sign that the registry
// has no definition, and no separate flag is needed.
const char *genericDefinition(const char *type) {
  const char *registered =
      onType(type, kEmptyText, [](RuntimeTypeRecord &record) { return copyOut(record.genericDefinition); });
  // Reading the first character relies on copyOut and the miss value never being null. With a null
  // or empty type name there is nothing to ask the class loader, and the empty text is returned.
  if (*registered != '\0' || type == nullptr || *type == '\0') return registered;
  try {
    std::string base;
    // The base name is a local string, so it too is copied out before it goes away.
    return genericInstanceBaseNameOf(type, base) ? copyOut(base) : kEmptyText;
  } catch (...) {
    return kEmptyText;
  }
}

} // namespace queries_detail

} // namespace zolv::runtime

namespace qd = zolv::runtime::queries_detail;
namespace rt = zolv::runtime;

extern "C" {

// Types by registry index.
std::int32_t TypeLoader_getTypeCount() {
  // Takes the lock directly, since there is no record to look up. The count gives the range of the
  // index queries below, but only for the registry as it is during this call.
  rt::RegistryLock lock;
  return qd::countOf(rt::reflectionRegistry().records.size());
}
const char *TypeLoader_getTypeName(std::int32_t i) {
  return qd::onIndex(i, qd::kEmptyText, [](const rt::RuntimeTypeRecord &r) { return qd::copyOut(r.name); });
}
const char *TypeLoader_getTypeFullName(std::int32_t i) {
  return qd::onIndex(i, qd::kEmptyText, [](const rt::RuntimeTypeRecord &r) { return qd::copyOut(r.fullName); });
}
const char *TypeLoader_getTypeSuperName(std::int32_t i) {
  return qd::onIndex(i, qd::kEmptyText, [](const rt::RuntimeTypeRecord &r) { return qd::copyOut(r.superName); });
}
// An index out of range gives 0, the same as a record with no flags set.
std::int32_t TypeLoader_getTypeFlags(std::int32_t i) {
  return qd::onIndex(i, std::int32_t{0}, [](const rt::RuntimeTypeRecord &r) { return r.flags; });
}

// The type's own annotations and generic data.
std::int32_t TypeLoader_getTypeAnnotationCount(const char *t) { return qd::annotationCount(t, qd::typeAnnotations()); }
const char *TypeLoader_getTypeAnnotationName(const char *t, std::int32_t a) {
  return qd::annotationName(t, a, qd::typeAnnotations());
}
std::int32_t TypeLoader_getTypeAnnotationArgumentCount(const char *t, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::typeAnnotations());
}
// In the annotation queries, a is the position of the annotation in its list and g the position of
// the argument within that annotation. Both start at 0.
const char *TypeLoader_getTypeAnnotationArgumentName(const char *t, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::typeAnnotations());
}
const char *TypeLoader_getTypeAnnotationArgumentValue(const char *t, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::typeAnnotations());
}
const char *TypeLoader_getTypeAnnotationArgumentType(const char *t, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::typeAnnotations());
}
// Generic parameters come from the registry record alone. Unlike the generic arguments, they have
// no fallback to the class loader.
std::int32_t TypeLoader_getTypeGenericParameterCount(const char *t) {
  return qd::onType(t, std::int32_t{0}, [](rt::RuntimeTypeRecord &r) { return qd::countOf(r.genericParameters.size()); });
}
const char *TypeLoader_getTypeGenericParameterName(const char *t, std::int32_t i) {
  return qd::onType(t, qd::kEmptyText, [i](rt::RuntimeTypeRecord &r) {
    const std::string *name = qd::at(r.genericParameters, i);
    return name == nullptr ? qd::kEmptyText : qd::copyOut(*name);
  });
}
const char *TypeLoader_getTypeGenericDefinition(const char *t) { return qd::genericDefinition(t); }
std::int32_t TypeLoader_getTypeGenericArgumentCount(const char *t) { return qd::genericArgumentCount(t); }
// Both exported names forward to one helper, so a change to the lookup rule belongs in
// genericArgumentCount, where it reaches both.
std::int32_t zolv_reflection_TypeLoader_getTypeGenericArgumentCount(const char *t) { return qd::genericArgumentCount(t); }
const char *TypeLoader_getTypeGenericArgumentName(const char *t, std::int32_t i) { return qd::genericArgumentName(t, i); }
const char *zolv_reflection_TypeLoader_getTypeGenericArgumentName(const char *t, std::int32_t i) {
  return qd::genericArgumentName(t, i);
}

// Constructors, by registration index.
std::int32_t TypeLoader_getConstructorCount(const char *t) {
  return qd::onType(t, std::int32_t{0}, [](rt::RuntimeTypeRecord &r) { return qd::countOf(r.constructors.size()); });
}
// Returns 0 for a bad index as well as for a constructor without flags; comparing the index with
// the constructor count tells the two apart.
std::int32_t TypeLoader_getConstructorFlags(const char *t, std::int32_t c) {
  return qd::onType(t, std::int32_t{0}, [c](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeConstructorRecord *constructor = qd::at(r.constructors, c);
    return constructor == nullptr ? 0 : constructor->flags;
  });
}
// For the two arity queries the last argument selects the bound: true reads minArity, false reads
// maxArity.
std::int32_t TypeLoader_getConstructorMinArity(const char *t, std::int32_t c) { return qd::constructorArity(t, c, true); }
std::int32_t TypeLoader_getConstructorMaxArity(const char *t, std::int32_t c) { return qd::constructorArity(t, c, false); }
std::int32_t TypeLoader_getConstructorParameterCount(const char *t, std::int32_t c) {
  return qd::parameterCount(t, qd::constructorParameters(c));
}
// Here p is a position in the parameter list, whereas the constructor parameter annotation queries
// below take p as a name.
const char *TypeLoader_getConstructorParameterName(const char *t, std::int32_t c, std::int32_t p) {
  return qd::parameterText(t, p, false, qd::constructorParameters(c));
}
const char *TypeLoader_getConstructorParameterType(const char *t, std::int32_t c, std::int32_t p) {
  return qd::parameterText(t, p, true, qd::constructorParameters(c));
}
std::int32_t TypeLoader_getConstructorAnnotationCount(const char *t, std::int32_t c) {
  return qd::annotationCount(t, qd::constructorAnnotations(c));
}
const char *TypeLoader_getConstructorAnnotationName(const char *t, std::int32_t c, std::int32_t a) {
  return qd::annotationName(t, a, qd::constructorAnnotations(c));
}
std::int32_t TypeLoader_getConstructorAnnotationArgumentCount(const char *t, std::int32_t c, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::constructorAnnotations(c));
}
const char *TypeLoader_getConstructorAnnotationArgumentName(const char *t, std::int32_t c, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::constructorAnnotations(c));
}
const char *TypeLoader_getConstructorAnnotationArgumentValue(const char *t, std::int32_t c, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::constructorAnnotations(c));
}
const char *TypeLoader_getConstructorAnnotationArgumentType(const char *t, std::int32_t c, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::constructorAnnotations(c));
}
// An unknown parameter name gives 0, just like a parameter without annotations.
std::int32_t TypeLoader_getConstructorParameterAnnotationCount(const char *t, std::int32_t c, const char *p) {
  return qd::annotationCount(t, qd::constructorParameterAnnotations(c, p));
}
const char *TypeLoader_getConstructorParameterAnnotationName(const char *t, std::int32_t c, const char *p, std::int32_t a) {
  return qd::annotationName(t, a, qd::constructorParameterAnnotations(c, p));
}
std::int32_t TypeLoader_getConstructorParameterAnnotationArgumentCount(const char *t, std::int32_t c, const char *p,
                                                                       std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::constructorParameterAnnotations(c, p));
}
const char *TypeLoader_getConstructorParameterAnnotationArgumentName(const char *t, std::int32_t c, const char *p,
                                                                     std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::constructorParameterAnnotations(c, p));
}
const char *TypeLoader_getConstructorParameterAnnotationArgumentValue(const char *t, std::int32_t c, const char *p,
                                                                      std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::constructorParameterAnnotations(c, p));
}
const char *TypeLoader_getConstructorParameterAnnotationArgumentType(const char *t, std::int32_t c, const char *p,
                                                                     std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::constructorParameterAnnotations(c, p));
}

// Methods by registration index.
std::int32_t TypeLoader_getMethodCount(const char *t) {
  return qd::onType(t, std::int32_t{0}, [](rt::RuntimeTypeRecord &r) { return qd::countOf(r.methods.size()); });
}
// Overloads appear as separate entries, so the same name can come back for several indexes.
const char *TypeLoader_getMethodName(const char *t, std::int32_t m) {
  return qd::onType(t, qd::kEmptyText, [m](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeMethodRecord *method = qd::at(r.methods, m);
    return method == nullptr ? qd::kEmptyText : qd::copyOut(method->name);
  });
}
const char *TypeLoader_getMethodReturnType(const char *t, std::int32_t m) {
  return qd::onType(t, qd::kEmptyText, [m](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeMethodRecord *method = qd::at(r.methods, m);
    return method == nullptr ? qd::kEmptyText : qd::copyOut(method->returnType);
  });
}
std::int32_t TypeLoader_getMethodFlags(const char *t, std::int32_t m) {
  return qd::onType(t, std::int32_t{0}, [m](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeMethodRecord *method = qd::at(r.methods, m);
    return method == nullptr ? 0 : method->flags;
  });
}
// The functions ending in "At" take the method by index. They are the ones to use with overloads,
// because their counterparts without the suffix take a name and settle on one method.
std::int32_t TypeLoader_getMethodParameterCountAt(const char *t, std::int32_t m) {
  return qd::parameterCount(t, qd::methodParametersAt(m));
}
const char *TypeLoader_getMethodParameterNameAt(const char *t, std::int32_t m, std::int32_t p) {
  return qd::parameterText(t, p, false, qd::methodParametersAt(m));
}
const char *TypeLoader_getMethodParameterTypeAt(const char *t, std::int32_t m, std::int32_t p) {
  return qd::parameterText(t, p, true, qd::methodParametersAt(m));
}
std::int32_t zolv_reflection_TypeLoader_getMethodAnnotationCountAt(const char *t, std::int32_t m) {
  return qd::annotationCount(t, qd::methodAnnotationsAt(m));
}
const char *zolv_reflection_TypeLoader_getMethodAnnotationNameAt(const char *t, std::int32_t m, std::int32_t a) {
  return qd::annotationName(t, a, qd::methodAnnotationsAt(m));
}
std::int32_t zolv_reflection_TypeLoader_getMethodAnnotationArgumentCountAt(const char *t, std::int32_t m, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::methodAnnotationsAt(m));
}
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentNameAt(const char *t, std::int32_t m, std::int32_t a,
                                                                         std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::methodAnnotationsAt(m));
}
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentValueAt(const char *t, std::int32_t m, std::int32_t a,
                                                                          std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::methodAnnotationsAt(m));
}
const char *zolv_reflection_TypeLoader_getMethodAnnotationArgumentTypeAt(const char *t, std::int32_t m, std::int32_t a,
                                                                         std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::methodAnnotationsAt(m));
}
// Both positions are passed to the finder, so a bad method index and a bad parameter index each
// end in the same 0.
std::int32_t zolv_reflection_TypeLoader_getMethodParameterAnnotationCountAt(const char *t, std::int32_t m, std::int32_t p) {
  return qd::annotationCount(t, qd::methodParameterAnnotationsAt(m, p));
}
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationNameAt(const char *t, std::int32_t m, std::int32_t p,
                                                                          std::int32_t a) {
  return qd::annotationName(t, a, qd::methodParameterAnnotationsAt(m, p));
}
std::int32_t zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentCountAt(const char *t, std::int32_t m,
                                                                                   std::int32_t p, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::methodParameterAnnotationsAt(m, p));
}
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentNameAt(const char *t, std::int32_t m,
                                                                                  std::int32_t p, std::int32_t a,
                                                                                  std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::methodParameterAnnotationsAt(m, p));
}
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentValueAt(const char *t, std::int32_t m,
                                                                                   std::int32_t p, std::int32_t a,
                                                                                   std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::methodParameterAnnotationsAt(m, p));
}
const char *zolv_reflection_TypeLoader_getMethodParameterAnnotationArgumentTypeAt(const char *t, std::int32_t m,
                                                                                  std::int32_t p, std::int32_t a,
                                                                                  std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::methodParameterAnnotationsAt(m, p));
}

// Methods by name: the first method of the name.
std::int32_t TypeLoader_getMethodParameterCount(const char *t, const char *m) {
  // Describes the first method of the name only. With run(a) registered before run(a, b), "run"
  // gives 1.
  return qd::parameterCount(t, qd::methodParametersNamed(m));
}
const char *TypeLoader_getMethodParameterName(const char *t, const char *m, std::int32_t p) {
  return qd::parameterText(t, p, false, qd::methodParametersNamed(m));
}
const char *TypeLoader_getMethodParameterType(const char *t, const char *m, std::int32_t p) {
  return qd::parameterText(t, p, true, qd::methodParametersNamed(m));
}
// Uses the first method of the name even if a later overload is the one with annotations.
std::int32_t TypeLoader_getMethodAnnotationCount(const char *t, const char *m) {
  return qd::annotationCount(t, qd::methodAnnotationsNamed(m));
}
const char *TypeLoader_getMethodAnnotationName(const char *t, const char *m, std::int32_t a) {
  return qd::annotationName(t, a, qd::methodAnnotationsNamed(m));
}
std::int32_t TypeLoader_getMethodAnnotationArgumentCount(const char *t, const char *m, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::methodAnnotationsNamed(m));
}
const char *TypeLoader_getMethodAnnotationArgumentName(const char *t, const char *m, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::methodAnnotationsNamed(m));
}
const char *TypeLoader_getMethodAnnotationArgumentValue(const char *t, const char *m, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::methodAnnotationsNamed(m));
}
const char *TypeLoader_getMethodAnnotationArgumentType(const char *t, const char *m, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::methodAnnotationsNamed(m));
}
// Unlike the other queries by name, this group moves on to later overloads until one has the named
// parameter. It can therefore answer for a different method than the parameter queries above.
std::int32_t TypeLoader_getMethodParameterAnnotationCount(const char *t, const char *m, const char *p) {
  return qd::annotationCount(t, qd::methodParameterAnnotationsNamed(m, p));
}
const char *TypeLoader_getMethodParameterAnnotationName(const char *t, const char *m, const char *p, std::int32_t a) {
  return qd::annotationName(t, a, qd::methodParameterAnnotationsNamed(m, p));
}
std::int32_t TypeLoader_getMethodParameterAnnotationArgumentCount(const char *t, const char *m, const char *p,
                                                                  std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::methodParameterAnnotationsNamed(m, p));
}
const char *TypeLoader_getMethodParameterAnnotationArgumentName(const char *t, const char *m, const char *p,
                                                                std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::methodParameterAnnotationsNamed(m, p));
}
const char *TypeLoader_getMethodParameterAnnotationArgumentValue(const char *t, const char *m, const char *p,
                                                                 std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::methodParameterAnnotationsNamed(m, p));
}
const char *TypeLoader_getMethodParameterAnnotationArgumentType(const char *t, const char *m, const char *p,
                                                                std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::methodParameterAnnotationsNamed(m, p));
}

// Properties and fields ("attributes"): by index, annotations by name.
std::int32_t TypeLoader_getPropertyCount(const char *t) {
  return qd::onType(t, std::int32_t{0}, [](rt::RuntimeTypeRecord &r) { return qd::countOf(r.properties.size()); });
}
// The name found here by index is what the property annotation queries take as their key.
const char *TypeLoader_getPropertyName(const char *t, std::int32_t i) {
  return qd::onType(t, qd::kEmptyText, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimePropertyRecord *property = qd::at(r.properties, i);
    return property == nullptr ? qd::kEmptyText : qd::copyOut(property->name);
  });
}
const char *TypeLoader_getPropertyType(const char *t, std::int32_t i) {
  return qd::onType(t, qd::kEmptyText, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimePropertyRecord *property = qd::at(r.properties, i);
    return property == nullptr ? qd::kEmptyText : qd::copyOut(property->type);
  });
}
std::int32_t TypeLoader_getPropertyFlags(const char *t, std::int32_t i) {
  return qd::onType(t, std::int32_t{0}, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimePropertyRecord *property = qd::at(r.properties, i);
    return property == nullptr ? 0 : property->flags;
  });
}
// An unknown property name, a null name and a property without annotations all give 0.
std::int32_t TypeLoader_getPropertyAnnotationCount(const char *t, const char *p) {
  return qd::annotationCount(t, qd::propertyAnnotations(p));
}
const char *TypeLoader_getPropertyAnnotationName(const char *t, const char *p, std::int32_t a) {
  return qd::annotationName(t, a, qd::propertyAnnotations(p));
}
std::int32_t TypeLoader_getPropertyAnnotationArgumentCount(const char *t, const char *p, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::propertyAnnotations(p));
}
const char *TypeLoader_getPropertyAnnotationArgumentName(const char *t, const char *p, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::propertyAnnotations(p));
}
const char *TypeLoader_getPropertyAnnotationArgumentValue(const char *t, const char *p, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::propertyAnnotations(p));
}
const char *TypeLoader_getPropertyAnnotationArgumentType(const char *t, const char *p, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::propertyAnnotations(p));
}
std::int32_t TypeLoader_getAttributeCount(const char *t) {
  return qd::onType(t, std::int32_t{0}, [](rt::RuntimeTypeRecord &r) { return qd::countOf(r.fields.size()); });
}
// Indexes the fields list and not the properties, so an attribute index and a property index are
// not interchangeable.
const char *TypeLoader_getAttributeName(const char *t, std::int32_t i) {
  return qd::onType(t, qd::kEmptyText, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeFieldRecord *field = qd::at(r.fields, i);
    return field == nullptr ? qd::kEmptyText : qd::copyOut(field->name);
  });
}
const char *TypeLoader_getAttributeType(const char *t, std::int32_t i) {
  return qd::onType(t, qd::kEmptyText, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeFieldRecord *field = qd::at(r.fields, i);
    return field == nullptr ? qd::kEmptyText : qd::copyOut(field->type);
  });
}
std::int32_t TypeLoader_getAttributeFlags(const char *t, std::int32_t i) {
  return qd::onType(t, std::int32_t{0}, [i](rt::RuntimeTypeRecord &r) {
    const rt::RuntimeFieldRecord *field = qd::at(r.fields, i);
    return field == nullptr ? 0 : field->flags;
  });
}
// Looks the name up among the fields alone; the name of a property that has no field of the same
// name gives 0.
std::int32_t TypeLoader_getAttributeAnnotationCount(const char *t, const char *f) {
  return qd::annotationCount(t, qd::fieldAnnotations(f));
}
const char *TypeLoader_getAttributeAnnotationName(const char *t, const char *f, std::int32_t a) {
  return qd::annotationName(t, a, qd::fieldAnnotations(f));
}
std::int32_t TypeLoader_getAttributeAnnotationArgumentCount(const char *t, const char *f, std::int32_t a) {
  return qd::annotationArgumentCount(t, a, qd::fieldAnnotations(f));
}
const char *TypeLoader_getAttributeAnnotationArgumentName(const char *t, const char *f, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Name, qd::fieldAnnotations(f));
}
const char *TypeLoader_getAttributeAnnotationArgumentValue(const char *t, const char *f, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Value, qd::fieldAnnotations(f));
}
const char *TypeLoader_getAttributeAnnotationArgumentType(const char *t, const char *f, std::int32_t a, std::int32_t g) {
  return qd::annotationArgumentText(t, a, g, qd::ArgumentText::Type, qd::fieldAnnotations(f));
}

// The second names of the shared queries: one function each.
#define ZOLV_TYPE_LOADER_QUERY(name, result, parameters)                                                                \
  result zolv_reflection_TypeLoader_##name parameters __attribute__((alias("TypeLoader_" #name)));
#include "runtime/core/reflection/TypeLoaderQueries.def"
#undef ZOLV_TYPE_LOADER_QUERY

// An alias is a second symbol for the same function, with no body of its own. Its target must be
// defined in this translation unit and is given by its linker name, which is why these lines stay
// in this file and inside the extern "C" block. The result and parameter types are repeated by
// hand and have to follow the target when it changes.
std::int32_t Reflection_getTypeCount() __attribute__((alias("TypeLoader_getTypeCount")));
const char *Reflection_getTypeName(std::int32_t) __attribute__((alias("TypeLoader_getTypeName")));
const char *Reflection_getTypeFullName(std::int32_t) __attribute__((alias("TypeLoader_getTypeFullName")));
const char *Reflection_getTypeSuperName(std::int32_t) __attribute__((alias("TypeLoader_getTypeSuperName")));
std::int32_t Reflection_getTypeFlags(std::int32_t) __attribute__((alias("TypeLoader_getTypeFlags")));

} // extern "C"
