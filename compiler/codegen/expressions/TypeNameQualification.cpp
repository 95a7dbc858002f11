/*
 * Turns type names as written in source, or as produced for generic instances, into qualified,
 * canonical or simple forms, and answers questions that depend on those forms. qualifyTypeName is
 * the centre: typeNameResolves, firstUnknownTypeName and qualifyTypeNameFromNodeContext build on
 * it, and an empty result means the name is not a visible type. Context supplies packages,
 * supertypes and known types, while ClassLoader resolves and instantiates names. Several functions
 * may load a class as a side effect, so asking about a name can change what is known afterwards.
 * The text "__T_" marks a generic instance throughout.
 */
#include "compiler/codegen/expressions/TypeNameQualification.h"

#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/context/GenericParameterMentions.h"

#include <algorithm>
#include <cctype>

namespace zolv::compiler {

std::string simpleResolvedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const std::string &typeName) {
  std::string base;
  // The instance registry goes first because it gives the generic base directly. A resolution
  // counts only when it is non-empty and differs from the input; otherwise the written name is
  // reduced.
  if (ClassLoader::genericInstanceBaseName(typeName, base) && !base.empty()) return simpleTypeName(base);
  if (context) {
    const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
    if (!resolved.empty() && resolved != typeName) return simpleTypeName(resolved);
  }
  return simpleTypeName(typeName);
}

bool typeNamesMatch(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, std::string_view simpleClassName) {
  if (simpleClassName.empty()) return false;
  // The marker is part of the prefix so that an instance of Box matches "Box" while an unrelated
  // class such as "BoxReader" does not.
  const std::string instancePrefix = std::string(simpleClassName) + "__T_";
  // The resolved simple name, its family, its instance base.
  const std::string simple = simpleResolvedTypeName(context, token, typeName);
  if (simple == simpleClassName) return true;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(simple);
  // A built-in collection class is also matched by its representation, so it can answer to a name
  // other than its own. Classes without one fall back to their generic base name.
  const std::string family =
      row != nullptr && !row->representation.empty() ? std::string(row->representation) : genericBaseName(simple);
  if (family == simpleClassName || simple.starts_with(instancePrefix)) return true;
  // The name as written.
  const std::string written = simpleTypeName(typeName);
  if (!written.empty() && (written == simpleClassName || written.starts_with(instancePrefix))) return true;
  // The class loader's resolution.
  if (!context) return false;
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  if (resolved.empty()) return false;
  const std::size_t dot = resolved.rfind('.');
  // The last attempt compares the part after the final dot. Without a dot the cut starts at 0 and
  // keeps the whole name.
  return std::string_view(resolved).substr(dot == std::string::npos ? 0 : dot + 1) == simpleClassName;
}

std::vector<std::string> typeArgumentsWithObjectDefault(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  // Each return gives exactly two elements, so a caller can read a key and a value type without
  // checking the size.
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {"Object", "Object"};
  const std::string_view inner = typeName.substr(open + 1, close - open - 1);
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  // The index runs one past the end so that the last piece is pushed too. An empty piece becomes
  // Object: "Map<String,>" gives String and Object.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
      const std::string piece = trimSpacesAndTabs(trimWhitespaceView(inner.substr(start, i - start)));
      pieces.push_back(piece.empty() ? std::string("Object") : piece);
      start = i + 1;
      continue;
    }
    const char c = inner[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    // The '>' of an arrow closes nothing, and counting it would put the depth off by one. In
    // "Map<String, (Int, Int) -> Boolean>" the comma inside the parentheses is at depth 1 and the
    // arrow is skipped, which leaves two pieces: "String" and "(Int, Int) -> Boolean".
    const bool arrow = c == '>' && i > 0 && inner[i - 1] == '-';
    if (c == ')' || c == ']' || (c == '>' && !arrow)) --depth;
  }
  // A single argument, as in "List<Int>", is not kept: the pair is replaced as a whole by Object
  // and Object.
  if (pieces.size() != 2) return {"Object", "Object"};
  return pieces;
}

std::string invocableResultType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                const std::string &typeName) {
  if (!context || typeName.empty()) return {};
  // Gives the instance name of a type, or the type unchanged when it has none. An empty type
  // passes through, so the function returns an empty result when no result type was found.
  const auto concrete = [&](const std::string &type) {
    if (type.empty()) return type;
    std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    return instance.empty() ? type : instance;
  };
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) return concrete(parts.returnType);
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  // For a type that is not written as a function, the first generic argument is taken as the
  // result type. The class's signature is preferred to the written text because it also covers a
  // class that shows no arguments in its name.
  if (ClassLoader::genericSignatureOf(typeName, context, token, names, arguments) && !arguments.empty() &&
      !arguments.front().empty()) {
    return concrete(arguments.front());
  }
  return concrete(firstGenericArgumentText(typeName));
}

std::string loadedQualifiedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                    const std::string &typeName) {
  if (typeName.empty()) return typeName;
  std::string result = ClassLoader::instantiateTypeName(typeName, context, token);
  if (result.empty()) result = typeName;
  if (context) {
    (void)ClassLoader::ensureClassLoaded(result, context, token);
    // The class is loaded before its package is asked for, so that a type first seen here can be
    // found in the context. A failed load is not an error: the name is then returned without a
    // package unless the context knows one. A name with a dot is taken as qualified already.
    if (result.find('.') == std::string::npos) {
      const std::string package = context->packageOfType(result);
      if (!package.empty()) result = package + "." + result;
    }
  }
  return result;
}

bool typeNameResolves(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                      const std::string &typeName, const std::string &concreteName) {
  if (!context || typeName.empty()) return false;
  if (!qualifyTypeName(context, token, typeName).empty()) return true;
  // The concrete name gets its own try only when it differs from the written one, which avoids
  // repeating the same search.
  if (!concreteName.empty() && concreteName != typeName && !qualifyTypeName(context, token, concreteName).empty()) {
    return true;
  }
  // When neither name qualifies, being known or loadable is enough. The concrete name is
  // preferred, and the load comes last because it is the step with a side effect.
  const std::string &candidate = concreteName.empty() ? typeName : concreteName;
  return context->isKnownType(candidate) || ClassLoader::ensureClassLoaded(candidate, context, token);
}

std::string firstUnknownTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                 std::string_view typeText) {
  if (!context) return {};
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= typeText.size(); ++i) {
    // One blank is read past the end of the text, so a name that reaches the end is closed by the
    // same code as one followed by a bracket or comma.
    const char c = i < typeText.size() ? typeText[i] : ' ';
    // Dots belong to the name, so "zolv.io.Path" is checked as one name. "Map<String, Item>" is
    // checked as Map, then String, then Item, and the first failure is returned.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$') {
      if (start == std::string_view::npos) start = i;
      continue;
    }
    if (start == std::string_view::npos) continue;
    std::string name(typeText.substr(start, i - start));
    start = std::string_view::npos;
    // Generic parameters such as a T of the context are passed over, since they name no class that
    // could be loaded.
    if (!context->isGenericTypeParameter(name) && !typeNameResolves(context, token, name, "")) return name;
  }
  return {};
}

// ---- Qualification and canonical names -------------------------------------------------------------

namespace type_name_qualification_detail {

bool startsLowerOrUnderscore(std::string_view text) {
  return !text.empty() && (text.front() == '_' || (text.front() >= 'a' && text.front() <= 'z'));
}

bool startsUpper(std::string_view text) { return !text.empty() && text.front() >= 'A' && text.front() <= 'Z'; }

std::string afterLastDot(const std::string &text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Bundles the lookups that share one context and token. It holds references, so it must not
// outlive the arguments it was built from, and the context must not be null: its methods use it
// unchecked.
struct Qualifier {
  const std::shared_ptr<Context> &context;
  const std::shared_ptr<Token> &token;

  bool knownOrLoadable(const std::string &name) const {
    // The load is attempted only for a type the context does not know yet.
    return context->isKnownType(name) || ClassLoader::ensureClassLoaded(name, context, token);
  }
  bool visible(const std::string &package) const { return ClassLoader::isPackageVisible(package, context, token); }
  bool visiblePackageOf(const std::string &name) const {
    // A type without a package gives false here, even if the type itself is known.
    const std::string package = context->packageOfType(name);
    return !package.empty() && visible(package);
  }
  std::string instantiate(const std::string &name) const { return ClassLoader::instantiateTypeName(name, context, token); }
};

} // namespace type_name_qualification_detail

std::string qualifyTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                            const std::string &typeName) {
  namespace detail = type_name_qualification_detail;
  if (!context || typeName.empty()) return {};
  const detail::Qualifier q{context, token};
  const bool dotted = typeName.find('.') != std::string::npos;
  const std::size_t angle = typeName.find('<');
  // Undotted names: never a variable's spelling; a concrete instance name.
  if (!dotted) {
    if (detail::startsLowerOrUnderscore(typeName)) return {};
    if (angle == std::string::npos) {
      std::string concrete = q.instantiate(typeName);
      // A name that instantiates to something else is finished here, before any package is checked
      // for visibility.
      if (!concrete.empty() && concrete != typeName) return concrete;
    }
  }
  // The Context's qualification, when its package is visible.
  const std::string qualified = context->qualifyTypeName(typeName);
  if (!qualified.empty() && !dotted) {
    std::string package = context->packageOfType(qualified);
    // The context may give a dotted name without listing a package for it; the package is then the
    // part before the last dot. With "Path" in a visible zolv.io the result is "zolv.io.Path". An
    // invisible package does not end the search: the later steps still get their turn.
    if (package.empty() && qualified.find('.') != std::string::npos) package = qualified.substr(0, qualified.rfind('.'));
    if (package.empty()) return qualified;
    if (q.visible(package)) return package + "." + detail::afterLastDot(qualified);
  }
  // Generic names over a base that qualifies.
  const std::size_t close = typeName.rfind('>');
  // The last '>' has to end the text, so "List<Int>[]" is not handled as a generic name here.
  if (angle != std::string::npos && close != std::string::npos && angle < close && close + 1 == typeName.size()) {
    const std::string base = typeName.substr(0, angle);
    if (base.find('.') != std::string::npos && detail::startsLowerOrUnderscore(detail::afterLastDot(base))) return {};
    // The base ends before the first '<', so this recursion goes one level deep at most. The
    // instance name is preferred, and the written name stands when there is none.
    if (!qualifyTypeName(context, token, base).empty()) {
      std::string instance = q.instantiate(typeName);
      return instance.empty() ? typeName : instance;
    }
  }
  // Dotted names.
  const std::string cut = typeName.substr(0, angle);
  if (cut.find('.') != std::string::npos) {
    const std::string head = cut.substr(0, cut.rfind('.'));
    const std::string tail = detail::afterLastDot(cut);
    // A last part that starts in lower case or with an underscore is read as a member access such
    // as "item.size", not as a type.
    if (detail::startsLowerOrUnderscore(tail)) return {};
    if (q.knownOrLoadable(typeName)) return typeName;
    // A type that could not be loaded by its full name is still accepted when the context places
    // its simple name in exactly the written package. For "demo.Item" the package of "Item" must
    // be "demo".
    if (detail::startsUpper(tail)) {
      const std::string package = context->packageOfType(tail);
      if (!package.empty() && package == head) return typeName;
    }
  }
  // Fallbacks.
  const std::size_t dot = typeName.find('.');
  // Tells a dot in the base from one in the arguments. "demo.Box<Int>" stays as written, while
  // "Box<demo.Item>" has its first dot after the bracket and is instantiated.
  const bool dotBeforeAngle = dot != std::string::npos && (angle == std::string::npos || dot < angle);
  const std::string candidate = dotBeforeAngle ? typeName : q.instantiate(typeName);
  const std::string ownPackage = context->packageOfType(typeName);
  // A name that instantiates to itself is accepted in two cases: it has no package and the
  // context's own form of it is undotted too, or it has a package and that package is visible. A
  // known type in an invisible package therefore does not pass here.
  if (candidate == typeName && q.knownOrLoadable(typeName) &&
      ((ownPackage.empty() && !qualified.empty() && qualified.find('.') == std::string::npos) ||
       (!ownPackage.empty() && q.visible(ownPackage)))) {
    return typeName;
  }
  if (angle != std::string::npos) {
    const std::string base = typeName.substr(0, angle);
    const std::string baseInstance = q.instantiate(base);
    // For a generic name it is enough that the base is known, visible or has an instance of its
    // own; the written form with its arguments is then kept.
    if (q.knownOrLoadable(base) || q.visiblePackageOf(base) || (!baseInstance.empty() && baseInstance != base)) {
      return typeName;
    }
  }
  if (!candidate.empty() && candidate != typeName) {
    if (angle != std::string::npos) {
      // The instance can itself be a generic text, so its base is checked before the whole name.
      const std::string candidateBase = candidate.substr(0, candidate.find('<'));
      if (q.knownOrLoadable(candidateBase) || q.visiblePackageOf(candidateBase)) return candidate;
    }
    if (q.knownOrLoadable(candidate)) {
      // A name written with a dot must not lose its qualification: an undotted instance is
      // answered with an empty result.
      if (dotted) return candidate.find('.') != std::string::npos ? candidate : std::string();
      if (q.visiblePackageOf(candidate)) return candidate;
    }
  }
  return {};
}

namespace type_name_qualification_detail {

// The dotted identifier path an expression spells.
bool dottedPathOf(const std::shared_ptr<ExpressionNode> &expression, std::string &path) {
  if (!expression || !expression->token) return false;
  if (dynamic_cast<const ValueExpressionNode *>(expression.get()) != nullptr) {
    // Literals and other values are refused, so only identifiers joined by dots can form a path.
    if (expression->token->type != TokenTypes::IDENTIFIER) return false;
    path = expression->token->text;
    return !path.empty();
  }
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get()) == nullptr || expression->token->text != "." ||
      expression->children.size() != 2) {
    return false;
  }
  std::string left;
  std::string right;
  // Both sides are resolved by the same function, so the path for a.b.Item is the same whichever
  // way the dots are nested. A child that is not an expression becomes null in the cast and fails
  // the first check of the recursive call.
  if (!dottedPathOf(std::dynamic_pointer_cast<ExpressionNode>(expression->children[0]), left) ||
      !dottedPathOf(std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]), right)) {
    return false;
  }
  path = left + "." + right;
  return true;
}

} // namespace type_name_qualification_detail

std::string qualifyTypeNameFromNodeContext(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                           const std::shared_ptr<ExpressionNode> &expression) {
  std::string path;
  if (!type_name_qualification_detail::dottedPathOf(expression, path)) return {};
  // The expression's own token can stand in safely for a missing one, because dottedPathOf has
  // already refused an expression without a token.
  return qualifyTypeName(context, token ? token : expression->token, path);
}

std::string qualifyTypeNameComponents(const std::shared_ptr<Context> &context, const std::string &typeName) {
  // Empty.
  if (typeName.empty()) return typeName;
  // A function type, part by part.
  FunctionTypeParts function;
  if (parseFunctionType(typeName, function)) {
    // Each part is qualified in place and the text is then rebuilt, so a nested function type is
    // handled by the same recursion.
    for (std::string &parameter : function.parameterTypes) parameter = qualifyTypeNameComponents(context, parameter);
    function.returnType = qualifyTypeNameComponents(context, function.returnType);
    return formatFunctionType(function);
  }
  // A generic name: the base and each top-level argument; what follows
  //    the last '>' stays.
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  // With Box and Item in package demo, "Box<Item>[]" becomes "demo.Box<demo.Item>[]": base and
  // argument are qualified separately and the suffix is added back at the end.
  if (open != std::string::npos && close != std::string::npos && open < close) {
    std::vector<std::string> pieces;
    std::string piece;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
      const char c = typeName[i];
      if (c == '<') ++depth;
      if (c == '>') --depth;
      // Only a comma outside inner brackets separates arguments; the commas of a nested generic
      // stay in the piece and are split when that piece is qualified.
      if (c == ',' && depth == 0) {
        pieces.push_back(piece);
        piece.clear();
        continue;
      }
      piece += c;
    }
    pieces.push_back(piece);
    std::string out = qualifyTypeNameComponents(context, typeName.substr(0, open)) + "<";
    bool first = true;
    for (std::string &argument : pieces) {
      const std::size_t begin = argument.find_first_not_of(" \t");
      // A blank argument is dropped. The flag and not the index decides about the separator, so a
      // dropped first argument leaves no leading comma.
      if (begin == std::string::npos) continue;
      argument = argument.substr(begin, argument.find_last_not_of(" \t") - begin + 1);
      out += (first ? "" : ", ") + qualifyTypeNameComponents(context, argument);
      first = false;
    }
    return out + ">" + typeName.substr(close + 1);
  }
  // A plain name, by its package.
  if (!context || typeName.find('.') != std::string::npos || isBuiltinTypeName(typeName)) return typeName;
  const std::string package = context->packageOfType(typeName);
  // A type the context has no package for keeps its written form, so an unknown name passes
  // through and is not reported.
  return package.empty() ? typeName : package + "." + typeName;
}

bool genericInstanceHasNativeMethods(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                     const std::string &typeName) {
  if (typeName.find("__T_") == std::string::npos || !context) return false;
  std::string display;
  // Native methods are listed under the generic class and not under the instance, so the instance
  // name has to be led back to its generic: by the registry, else by resolution. If that gives
  // nothing new, there is no other class to search.
  if (!ClassLoader::genericInstanceDisplayName(typeName, display) || display.empty()) {
    display = ClassLoader::resolveTypeName(typeName, context, token);
  }
  if (display.empty() || display == typeName) return false;
  std::string resolved = ClassLoader::resolveTypeName(display, context, token);
  if (resolved.empty()) resolved = display;
  // The dot at the end keeps the prefix to one class: "demo.Box." matches a key such as
  // "demo.Box.get" but not "demo.Boxes.get".
  const std::string prefix = resolved + ".";
  for (const auto &[key, overloads] : context->methodTable()) {
    if (!key.starts_with(prefix)) continue;
    for (const MethodOverload &overload : overloads) {
      if (overload.isNative) return true;
    }
  }
  return false;
}

std::string normalizeBuiltinTypeName(std::string_view typeName) {
  static const std::vector<std::string_view> builtinNames = {
      "Void", "Boolean", "Byte", "SByte", "Short", "UShort", "Int",  "UInt",   "Long",
      "ULong", "Float",  "Double", "CodeUnit", "Char", "String", "Object", "Type"};
  // The arguments are cut in every case, but the package goes only when a built-in name follows
  // it. "zolv.Int" becomes "Int", "List<Int>" becomes "List", and "zolv.io.Path" stays because
  // "io.Path" is not in the table. The 5 is the length of "zolv.".
  const std::string_view cut = typeName.substr(0, typeName.find('<'));
  if (cut.find("__T_") == std::string_view::npos && cut.size() > 4 && cut.starts_with("zolv.")) {
    const std::string_view rest = cut.substr(5);
    for (std::string_view name : builtinNames) {
      if (rest == name) return std::string(rest);
    }
  }
  return std::string(cut);
}

std::string resolveCanonicalTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
  const auto cutAtAngle = [](const std::string &name) { return name.substr(0, name.find('<')); };
  // A generic instance name.
  if (typeName.find("__T_") != std::string::npos) return cutAtAngle(typeName);
  // A generic name over a generic parameter of the context: its base.
  if (context && mentionsGenericParameter(typeName, context)) {
    // An argument that is still a parameter names no concrete instance, so the arguments are
    // dropped and the base alone is made canonical.
    const std::string base = stripGenericArguments(typeName);
    const std::string concrete = ClassLoader::instantiateTypeName(base, context, token);
    return normalizeBuiltinTypeName(concrete.empty() ? base : concrete);
  }
  // Any other generic name: its instance.
  if (typeName.find('<') != std::string::npos) {
    std::string instance = ClassLoader::instantiateTypeName(typeName, context, token);
    if (instance.empty()) instance = typeName;
    // Only a real instance name ends the search here. When instantiation yields no such name, the
    // written name goes on to the class loader's resolution below.
    if (instance.find("__T_") != std::string::npos) return cutAtAngle(instance);
  }
  // The class loader's resolution.
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  return normalizeBuiltinTypeName(resolved.empty() ? typeName : resolved);
}

bool typeConformsTo(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, const std::string &targetName) {
  // Both sides are compared without the root package prefix, so a target may be given with or
  // without it.
  const auto reduce = [](const std::string &name) { return std::string(stripRootPackagePrefix(name)); };
  const std::string target = reduce(targetName);
  std::vector<std::string> pending{typeName};
  std::vector<std::string> visited;
  // Walks the supertypes with an explicit stack. The visited list stops repeated work when a type
  // is reached by two routes, and it ends the walk if the hierarchy contains a cycle.
  while (!pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    const std::string concrete = ClassLoader::instantiateTypeName(next, context, token);
    // The instance name is what gets recorded, so two spellings of one type are followed once. A
    // name that cannot be instantiated ends its branch and does not conform, even to Object.
    if (concrete.empty() || std::find(visited.begin(), visited.end(), concrete) != visited.end()) continue;
    visited.push_back(concrete);
    if (reduce(concrete) == target || target == "Object") return true;
    // Without a context the supertypes are unknown, so just the type itself is compared.
    if (!context) continue;
    const std::string super = context->superClassOf(concrete);
    if (!super.empty()) pending.push_back(super);
    for (const std::string &face : context->interfacesOf(concrete)) pending.push_back(face);
  }
  return false;
}

bool concreteNumericPrimitiveName(const std::string &typeName, std::string &out) {
  // The prefix is removed for the test alone. Instantiation and the fallback below use the name as
  // given, so the output can still start with "zolv.", and callers have to accept both spellings.
  const std::string_view bare = std::string_view(typeName).starts_with("zolv.") ? std::string_view(typeName).substr(5)
                                                                               : std::string_view(typeName);
  if (!isNumericPrimitiveTypeName(bare)) return false;
  // No context is passed, so the result does not depend on where the name was written. The output
  // is assigned only on success.
  const std::string concrete = ClassLoader::instantiateTypeName(typeName, nullptr, nullptr);
  out = concrete.empty() ? typeName : concrete;
  return true;
}

std::string genericArgumentTextOrObject(std::string_view typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  // Object stands for missing brackets only. The text between them is returned whole and unsplit:
  // "Map<String, Int>" gives "String, Int", and "List<>" gives an empty string.
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return "Object";
  return std::string(typeName.substr(open + 1, close - open - 1));
}

} // namespace zolv::compiler
