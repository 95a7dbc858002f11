// Canonical type spelling and type-name rewriting: the operations that turn
// one spelling of a type into another, built on the type-name grammar.
//
// All are stateless; those that take a Context only read it or call the
// class loader. Any thread may call them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

// "Boolean" and "zolv.Boolean" give "zolv.Bool"; an undotted name of the
// built-in qualification set gives "zolv." + name; every other name is
// returned unchanged.
std::string qualifiedBuiltinTypeName(std::string_view name);

// The spelling by which generated code names a type to the runtime: function
// types and generic arguments spelled canonically and recursively, built-in
// names qualified, generated instances written as their generic form (a
// generated array instance as Element[]), array suffixes kept.
std::string canonicalTypeSpelling(std::string_view typeName);

// The name with every whole type name inside it (generic arguments, array
// elements, function parts; never a generic class name) replaced through
// the pairs from[i] -> to[i], over the positions both lists have.
std::string rewriteTypeNames(std::string_view typeName, const std::vector<std::string> &from,
                             const std::vector<std::string> &to);

// The middle part of a class's generated symbol names: package and enclosing
// classes joined with '_', followed by '_'; empty for a top-level class
// without a package. The Context may be null.
std::string classSymbolPrefix(const std::shared_ptr<Context> &context, std::string_view typeName);

// True when a generic argument of the type (recursively) is a generic type
// parameter visible in the Context: the type is still open.
bool hasOpenGenericArguments(std::string_view typeName, const std::shared_ptr<Context> &context);

// The concrete instance class of base<arguments> made by the class loader,
// when it can be loaded or is already known; empty otherwise. Exceptions of
// the class loader and the Context become an empty result.
std::string resolveTypeNameThroughClassLoader(std::string_view baseName, const std::vector<std::string> &arguments,
                                              const std::shared_ptr<Context> &context,
                                              const std::shared_ptr<Token> &token);

}  // namespace zolv::compiler
