/*
 * Works out the static types that loop variables take when a value of some type is walked or taken
 * apart. A type name is first turned into a shape (instance, base, generic arguments, resolved
 * class), and the element type or destructuring kind is chosen from that shape.
 * destructuringElementTypes ties the parts together: one variable takes the plain element type,
 * several go through classification and then the count check. A type that cannot be told gives an
 * empty result, which becomes an error only when several variables need it. No state is kept here,
 * but a query may instantiate or load classes through ClassLoader.
 */
#include "compiler/codegen/statements/LoopElementTypes.h"

#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/statements/IterationMessages.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>

namespace zolv::compiler {

namespace loop_element_detail {

// A type split into its base and generic arguments, with the registered
// arguments of generated instances and the registered generic base.
struct IterableShape {
  std::string instance;  // the type instantiated (or as written)
  std::string base;
  // In source order, so a map has its key type first. Stays empty when no lookup finds any, so
  // test it before front().
  std::vector<std::string> arguments;
  // Class name after resolution, used for the built-in kind tests; empty when neither base nor
  // instance resolves.
  std::string resolvedBase;
};

std::string instanceOrSelf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// `load` adds an explicit class load before the lookups. `withInterfaces` lets a class without
// arguments of its own borrow those of a list or set interface it implements; destructuring turns
// this off, so its map test sees only the type's own arguments.
IterableShape shapeOf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type,
                      bool load, bool withInterfaces) {
  IterableShape shape;
  shape.instance = instanceOrSelf(context, token, type);
  if (load) ClassLoader::ensureClassLoaded(shape.instance, context, token);
  splitBaseAndGenericArguments(shape.instance, shape.base, shape.arguments);
  if (shape.base.empty()) shape.base = shape.instance;
  // Arguments written in the name win. Each later source is asked only while the list is still
  // empty: the instance's registration, then the base's, then the interfaces.
  if (shape.arguments.empty()) ClassLoader::genericInstanceArguments(shape.instance, shape.arguments);
  if (shape.arguments.empty()) ClassLoader::genericInstanceArguments(shape.base, shape.arguments);
  if (withInterfaces && shape.arguments.empty()) {
    if (!collectionInterfaceArguments(context, token, shape.instance, shape.arguments)) {
      collectionInterfaceArguments(context, token, shape.base, shape.arguments);
    }
  }
  std::string genericBase;
  // This replaces the base, so it has to follow the lookups above, which need the base as it was
  // split from the name.
  if (ClassLoader::genericInstanceDisplayName(shape.base, genericBase)) shape.base = genericBase;
  shape.resolvedBase = ClassLoader::resolveTypeName(shape.base, context, token);
  if (shape.resolvedBase.empty()) shape.resolvedBase = ClassLoader::resolveTypeName(shape.instance, context, token);
  return shape;
}

// The one argument all arguments agree on, else "Object".
std::string commonTupleArgument(const std::vector<std::string> &arguments) {
  // The list must not be empty, since front() is read either way; both callers test this first.
  // Int, Int gives Int, while Int, String gives Object.
  const bool allEqual = std::all_of(arguments.begin(), arguments.end(),
                                    [&](const std::string &argument) { return argument == arguments.front(); });
  return allEqual ? arguments.front() : "Object";
}

bool isUndeterminedType(const std::string &type) { return type.empty() || type == AutoTypedMarker; }

}  // namespace loop_element_detail

bool isStringIterable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  if (loop_element_detail::isUndeterminedType(type)) return false;
  const std::string instance = loop_element_detail::instanceOrSelf(context, token, type);
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(instance, base, arguments);
  if (base.empty()) base = instance;
  const std::string resolved = ClassLoader::resolveTypeName(base, context, token);
  // The unresolved base is compared as well, so a String is still recognised when resolution gives
  // another or an empty name.
  return resolved == "zolv.String" || resolved == "String" || base == "zolv.String" || base == "String";
}

bool collectionInterfaceArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &type, std::vector<std::string> &arguments) {
  if (!context) return false;
  for (const std::string &interfaceName : context->interfacesOf(type)) {
    std::string base;
    std::vector<std::string> interfaceArguments;
    splitBaseAndGenericArguments(interfaceName, base, interfaceArguments);
    // An interface name may be that of a generated instance with no arguments in its text; the
    // registered ones are then used.
    if (interfaceArguments.empty()) ClassLoader::genericInstanceArguments(interfaceName, interfaceArguments);
    const std::string resolved = ClassLoader::resolveTypeName(base.empty() ? interfaceName : base, context, token);
    if ((resolved == "zolv.collections.IList" || resolved == "zolv.collections.List" ||
         resolved == "zolv.collections.Collection" || resolved == "zolv.collections.Set") &&
        !interfaceArguments.empty()) {
      // The first match with arguments ends the search: a class implementing IList<Int> gives Int.
      // On a false result the caller's list is left untouched.
      arguments = std::move(interfaceArguments);
      return true;
    }
  }
  return false;
}

std::string iterationElementType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &iterableType) {
  // Nothing to tell; text iterates by character.
  if (!context || loop_element_detail::isUndeterminedType(iterableType)) return {};
  if (isStringIterable(context, token, iterableType)) return "Char";
  // A built-in collection written with its arguments.
  std::string base;
  std::vector<std::string> arguments;
  // Answers straight from the written arguments, before shapeOf loads anything. Other bases, maps
  // included unless their kind lies in the range below, go on to the full lookup.
  if (splitBaseAndGenericArguments(iterableType, base, arguments) && !arguments.empty()) {
    const BuiltinCollectionClass *row = findBuiltinCollectionClass(base);
    // Relies on the order of the CollectionKind enumerators: one added between Array and Set would
    // also yield its first argument here.
    if (row != nullptr && row->kind >= CollectionKind::Array && row->kind <= CollectionKind::Set) {
      return arguments.front();
    }
    if (row != nullptr && row->kind == CollectionKind::Tuple) return loop_element_detail::commonTupleArgument(arguments);
  }
  // The instance, its arguments and its resolved class.
  const loop_element_detail::IterableShape shape =
      loop_element_detail::shapeOf(context, token, iterableType, true, true);
  // A class of the program reading its elements as the ArrayList it
  // extends walks as that list does.
  if (shape.arguments.empty()) {
    // Starts over with the list type in place of the class, so a class with no arguments takes its
    // element type from its ancestor.
    const std::string list = arrayListReaderAncestorOf(shape.instance, context, token);
    if (!list.empty()) return iterationElementType(context, token, list);
  }
  // The element type by the collection family.
  if (shape.arguments.empty()) return {};
  // At least one argument exists from here on, which makes the front() calls below valid.
  const CollectionKind kind = builtinCollectionClassKind(shape.resolvedBase);
  // The kind covers the built-in classes; the assignability tests admit other types that can stand
  // for one of these interfaces.
  if (kind == CollectionKind::Array || kind == CollectionKind::List || kind == CollectionKind::Set ||
      context->isAssignable("zolv.collections.IList", shape.instance) ||
      context->isAssignable("zolv.collections.Collection", shape.instance) ||
      context->isAssignable("zolv.collections.Set", shape.instance)) {
    return shape.arguments.front();
  }
  if (kind == CollectionKind::Tuple) return loop_element_detail::commonTupleArgument(shape.arguments);
  // A map walked with one variable yields its keys: Map<String, Int> gives String.
  if (kind == CollectionKind::Map) return shape.arguments.front();
  if (context->isAssignable("zolv.collections.Map<Object, Object>", shape.instance)) return shape.arguments.front();
  return {};
}

DestructuringSource classifyDestructuringSource(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                const std::string &iterableType) {
  // Nothing to classify.
  if (!context || loop_element_detail::isUndeterminedType(iterableType)) return {};
  // A map gives its key and value types.
  const loop_element_detail::IterableShape shape =
      loop_element_detail::shapeOf(context, token, iterableType, true, false);
  // Tested before the tuple case, because asking a map for its element type would give only the
  // key. Without two arguments the type falls through to the tuple test.
  if ((builtinCollectionClassKind(shape.resolvedBase) == CollectionKind::Map ||
       context->isAssignable("zolv.collections.Map", shape.instance)) &&
      shape.arguments.size() >= 2) {
    return {1, {shape.arguments[0], shape.arguments[1]}};
  }
  // An iterable of tuples gives the tuple's element types.
  const std::string element = iterationElementType(context, token, shape.instance);
  if (element.empty()) return {};
  const loop_element_detail::IterableShape elementShape =
      loop_element_detail::shapeOf(context, token, element, false, false);
  // A tuple with a single argument is not accepted, so it ends as kind 0. For a List<Tuple<Int,
  // String>> the element is Tuple<Int, String>, and the result is kind 2 with Int and String.
  if ((elementShape.resolvedBase == "zolv.collections.Tuple" || elementShape.resolvedBase == "Tuple") &&
      elementShape.arguments.size() >= 2) {
    return {2, elementShape.arguments};
  }
  // Anything else.
  return {};
}

// Kind 0 passes both tests without an error, so the caller has to reject it separately.
void checkDestructuringArity(const DestructuringSource &source, std::size_t variableCount, const TokenPtr &token) {
  if (source.kind == 1 && variableCount != 2) {
    throw CompilerException(token, IterationMessages::mapDestructuringArity, CompilerException::TypeErrorKind);
  }
  // A tuple must be taken apart completely: three element types and two variables give "Tuple
  // destructuring requires 3 loop variable(s), not 2".
  if (source.kind == 2 && variableCount != source.elementTypes.size()) {
    throw CompilerException(token,
                            IterationMessages::tupleDestructuringRequires + std::to_string(source.elementTypes.size()) +
                                IterationMessages::tupleDestructuringNot + std::to_string(variableCount),
                            CompilerException::TypeErrorKind);
  }
}

std::vector<std::string> destructuringElementTypes(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                   const std::string &iterableType, std::size_t variableCount) {
  // One variable takes the element.
  if (variableCount == 1) {
    // An unknown element type becomes Object here, so a single variable never fails for lack of a
    // type.
    std::string element = iterationElementType(context, token, iterableType);
    return {element.empty() ? "Object" : element};
  }
  // Several variables destructure a map entry or a tuple.
  const DestructuringSource source = classifyDestructuringSource(context, token, iterableType);
  // Has to come before the arity check, which lets kind 0 through and would leave an empty list to
  // be returned.
  if (source.kind == 0) {
    throw CompilerException(token, IterationMessages::destructuringSourceRequired, CompilerException::TypeErrorKind);
  }
  checkDestructuringArity(source, variableCount, token);
  // The arity check has made the list exactly variableCount long, so it can be indexed by variable
  // position.
  return source.elementTypes;
}

}  // namespace zolv::compiler
