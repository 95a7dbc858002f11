// Type names compared as classes: the simple name of the class a type name
// resolves to, and whether a type denotes the class of a simple name (by its
// own name, its collection family, or its generic instance base).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class Token;

// The simple name of the resolved type: a generic instance's base, else the
// class loader's resolution when it differs, else the name's own.
std::string simpleResolvedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const std::string &typeName);
// The type denotes the class of that simple name ("ArrayList", "Array", ...).
bool typeNamesMatch(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, std::string_view simpleClassName);


// The key and value types of a map type: its two generic arguments (split at
// top-level commas, "->" closing nothing, an empty one as "Object"), else
// "Object" twice. Always two names.
std::vector<std::string> typeArgumentsWithObjectDefault(std::string_view typeName);
// The type invoking a value of the type yields: a function type's result, or
// the first argument of the class's generic signature (else of the written
// name), made concrete; empty when there is none.
std::string invocableResultType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                const std::string &typeName);
// The name made concrete by the class loader, its class loaded, and a name
// without package qualified with the package the Context knows for it.
// Generic arguments are kept. Empty stays empty.
std::string loadedQualifiedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                    const std::string &typeName);

// The name denotes a type: it qualifies in the Context, or its concrete
// (instantiated) form does when that differs, or the concrete form (the name
// itself when the concrete form is empty) is known or loadable. False without
// a Context or for an empty name.
bool typeNameResolves(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                      const std::string &typeName, const std::string &concreteName);

// The first name written in a type text (nested generic arguments, array
// elements, function types' parameters and results) that is neither a type
// nor a generic type parameter of the Context; empty when every name is one.
std::string firstUnknownTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                 std::string_view typeText);

// ---- Qualification and canonical names -------------------------------------------------------------

// The fully qualified form of a short, dotted or generic type name, or empty
// when the name denotes no visible type (a name whose deciding part begins
// with '_' or a lower-case letter never does). May load classes.
std::string qualifyTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                            const std::string &typeName);
// The expression read as a type name: the dotted identifier path it spells
// (an identifier, or "." operators over such operands) qualified by
// qualifyTypeName; empty for any other expression. A null token stands for
// the expression's own.
std::string qualifyTypeNameFromNodeContext(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                           const std::shared_ptr<ExpressionNode> &expression);
// Every simple component of a type name prefixed by its package (generic
// arguments and function-type parts mapped in turn, a suffix after the last
// '>' kept); built-in names, dotted names and names of no package stay.
std::string qualifyTypeNameComponents(const std::shared_ptr<Context> &context, const std::string &typeName);
// A generic instance ("__T_") whose generic class declares a native method.
bool genericInstanceHasNativeMethods(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                     const std::string &typeName);
// The name cut at its first '<'; a "zolv." name of a built-in type without
// the prefix.
std::string normalizeBuiltinTypeName(std::string_view typeName);
// The spelling under which types are compared and key tables: an instance
// name cut at '<', a generic name made concrete, else the class loader's
// resolution with built-in names bare.
std::string resolveCanonicalTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
// The type is the target or reaches it through superclasses and interfaces
// (every type the class loader makes concrete reaches Object); the compile-
// time answer of "is" and "isnot".
bool typeConformsTo(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, const std::string &targetName);
// For the ten numeric primitive names (bare or "zolv."): the class loader's
// concrete name (the name itself when it has none) in out; false otherwise.
bool concreteNumericPrimitiveName(const std::string &typeName, std::string &out);
// The text strictly between the first '<' and the last '>', untrimmed;
// "Object" without both in that order.
std::string genericArgumentTextOrObject(std::string_view typeName);

} // namespace zolv::compiler
