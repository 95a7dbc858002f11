/*
 * Reduces type texts to the names under which expression typing finds members and operators, and
 * rewrites, checks and compares generic types. A type may arrive as a plain name, as a form with
 * "<", or as a generated instance name containing "__T_", and much of the code branches on those
 * two marks. ClassLoader answers for resolved names, instances and signatures, Context for the
 * names known in the scope; no changing state is kept here between calls. A signature is requested
 * through genericSignatureIfGeneric, which first rules out types that cannot bind arguments. Where
 * the loader has no name for a type, several functions carry on with the text they were given.
 */
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

namespace canonical_detail {

// Unqualified spellings: "zolv.Int" does not match, and String and Char are not in the list
// although they have short canonical names.
constexpr std::array<std::string_view, 12> kPrimitiveExactNames = {
    "Void", "Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double"};

// Resolved names "zolv." + one of these are written without the prefix.
const std::unordered_set<std::string_view> &shortCanonicalNames() {
  // Built on the first call and kept. The views point at string literals, so they stay valid, and
  // a lookup with a part of a longer string needs no copy.
  static const std::unordered_set<std::string_view> names = {
      "Void", "Boolean", "Byte",   "SByte",    "Short", "UShort", "Int",    "UInt", "Long",
      "ULong", "Float",  "Double", "CodeUnit", "Char",  "String", "Object", "Type"};
  return names;
}

// Without the marker, find gives npos and substr returns the whole text, so callers may cut
// without testing first. "Box<Int>" cut before "<" gives "Box"; "Box" stays "Box".
std::string cutBefore(std::string_view text, std::string_view marker) {
  return std::string(text.substr(0, text.find(marker)));
}

std::string instantiatedOrSelf(const std::string &type, const std::shared_ptr<Context> &context,
                               const TokenPtr &token) {
  // An empty answer means the loader has no instance name for the text, so the text itself is kept
  // and later steps do not work on an empty name.
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// The arguments and base of one side of genericInstanceRefines.
struct InstanceShape {
  std::string base;
  std::vector<std::string> arguments;
};

InstanceShape instanceShape(const std::string &instance, const std::shared_ptr<Context> &context,
                            const TokenPtr &token) {
  InstanceShape shape;
  // A form written with arguments is split from its text. When that fails, the loader supplies the
  // arguments and the resolved name serves as base. Its success flag is not used: the argument
  // list may stay empty, and genericInstanceRefines deals with that.
  if (!splitBaseAndGenericArguments(trimSpacesAndTabs(instance), shape.base, shape.arguments)) {
    ClassLoader::genericInstanceArguments(instance, shape.arguments);
    shape.base = ClassLoader::resolveTypeName(instance, context, token);
  }
  if (shape.base.empty()) shape.base = ClassLoader::resolveTypeName(instance, context, token);
  return shape;
}

// Both spellings are accepted because the arguments are compared as text, without being resolved
// first.
bool isObjectArgument(const std::string &argument) { return argument == "Object" || argument == "zolv.Object"; }

}  // namespace canonical_detail

bool isPrimitiveTypeExact(std::string_view type) {
  return std::find(canonical_detail::kPrimitiveExactNames.begin(), canonical_detail::kPrimitiveExactNames.end(),
                   type) != canonical_detail::kPrimitiveExactNames.end();
}

std::string canonicalTypeName(const std::string &type, const std::shared_ptr<Context> &context,
                              const TokenPtr &token) {
  // A registered generic instance name.
  std::string display;
  // The display name only proves that the instance is registered; the result is the instance name
  // itself. The marker is tested first, so the loader is not asked about ordinary names.
  if (type.size() >= 4 && type.find("__T_") != std::string::npos &&
      ClassLoader::genericInstanceDisplayName(type, display) && !display.empty()) {
    return canonical_detail::cutBefore(type, "<");
  }
  // A text over a generic parameter of the scope: its generic class.
  if (mentionsGenericParameter(type, context)) {
    // Must precede the instantiation further down: with T a parameter of the scope, "Box <T>" is
    // cut to "Box " and trimmed to "Box", and the loader is asked about the class rather than
    // about an instance over an unbound T.
    std::string base = canonical_detail::cutBefore(type, "<");
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
    const std::string instance = canonical_detail::instantiatedOrSelf(base, context, token);
    return canonical_detail::cutBefore(canonical_detail::cutBefore(instance, "<"), "__T_");
  }
  // A generic form whose instance the class loader names.
  if (type.find('<') != std::string::npos) {
    const std::string instance = canonical_detail::instantiatedOrSelf(type, context, token);
    // A generated name is kept whole, marker included, so that lookups go to the instance. Any
    // other answer falls through to the plain class name.
    if (instance.size() > 3 && instance.find("__T_") != std::string::npos) {
      return canonical_detail::cutBefore(instance, "<");
    }
  }
  // The resolved class name without arguments.
  std::string resolved = ClassLoader::resolveTypeName(type, context, token);
  if (resolved.empty()) resolved = type;
  resolved = canonical_detail::cutBefore(canonical_detail::cutBefore(resolved, "<"), "__T_");
  // Short built-in names.
  constexpr std::string_view rootPackage = "zolv.";
  // "zolv.Int" leaves "Int", which is in the set, so "Int" is returned. "zolv.data.Query" leaves
  // "data.Query", which is not, so it keeps its full name.
  if (resolved.starts_with(rootPackage) &&
      canonical_detail::shortCanonicalNames().count(std::string_view(resolved).substr(rootPackage.size())) != 0) {
    return resolved.substr(rootPackage.size());
  }
  return resolved;
}

std::string joinNameSegments(const std::vector<std::string> &segments, std::size_t n) {
  std::string joined;
  // An n beyond the list is capped at its size. Segments a, b, c with n = 2 give "a.b"; n = 0
  // gives an empty text.
  for (std::size_t i = 0; i < n && i < segments.size(); ++i) {
    if (i != 0) joined += '.';
    joined += segments[i];
  }
  return joined;
}

std::string memberTypeInReceiver(const std::string &receiver, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &memberType) {
  // Nothing to see through.
  if (!context || memberType.empty()) return memberType;
  // The receiver's own class, seen from one of its instances: the member
  //    written as the class itself or over its own parameters (Node<T> in
  //    Node<T>). Another instance of the class (a Pair<Int, String> member of
  //    a Pair<Pair<Int, String>, Long>) is a type of its own.
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  // Resolution ignores the arguments, so equal results mean the same generic class. The branch
  // also requires the receiver to be written as an instance; a bare class name goes on to the
  // general substitution.
  const std::string receiverClass = ClassLoader::resolveTypeName(receiver, context, token);
  if (!receiverClass.empty() && receiverClass == ClassLoader::resolveTypeName(memberType, context, token) &&
      (receiver.find('<') != std::string::npos || receiver.find("__T_") != std::string::npos)) {
    // A generated instance is concrete already.
    if (memberType.find("__T_") != std::string::npos) return memberType;
    std::string memberBase;
    std::vector<std::string> memberArguments;
    splitBaseAndGenericArguments(memberType, memberBase, memberArguments);
    // The order matters: the signature call fills the parameters that the last test compares. For
    // a class Pair<A, B> and receiver Pair<Int, String>, a member Pair or Pair<A, B> is the
    // receiver itself, while Pair<B, A> goes on to substitution and becomes Pair<String, Int>.
    if (memberArguments.empty() || !genericSignatureIfGeneric(receiver, context, token, parameters, arguments) ||
        memberArguments == parameters) {
      return receiver;
    }
    return substituteGenericParameters(memberType, parameters, arguments);
  }
  // The receiver's bound arguments substituted.
  if (!genericSignatureIfGeneric(receiver, context, token, parameters, arguments)) return memberType;
  return substituteGenericParameters(memberType, parameters, arguments);
}

std::string checkedDeclaredType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &declared) {
  // Nothing declared.
  if (declared.empty() || !context) return declared;
  // A concrete name the compilation knows.
  const std::string instance = canonical_detail::instantiatedOrSelf(declared, context, token);
  // The class loading comes last, so it is reached only when the name tests before it have failed.
  // A generic parameter of the scope passes as it stands. The error below quotes the declared
  // text, not the instance name.
  if (isBuiltinTypeName(instance) || context->isGenericTypeParameter(instance) || context->isKnownType(instance) ||
      ClassLoader::ensureClassLoaded(instance, context, token)) {
    return instance;
  }
  // Anything else.
  throw CompilerException(token, TypingMessages::unknownType + declared, CompilerException::TypeErrorKind);
}

bool genericInstanceRefines(const std::string &declared, const std::string &value,
                            const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Two different instances.
  if (declared.empty() || value.empty()) return false;
  const std::string declaredInstance = ClassLoader::instantiateTypeName(declared, context, token);
  const std::string valueInstance = ClassLoader::instantiateTypeName(value, context, token);
  // Equal instances give false because the variable would gain nothing from the value's type.
  if (declaredInstance.empty() || valueInstance.empty() || declaredInstance == valueInstance) return false;
  // Of one generic class.
  const canonical_detail::InstanceShape d = canonical_detail::instanceShape(declaredInstance, context, token);
  const canonical_detail::InstanceShape v = canonical_detail::instanceShape(valueInstance, context, token);
  if (d.base.empty() || d.base != v.base) return false;
  // A variadic generic class takes any arguments.
  if (ClassLoader::hasVariadicGenericParameter(d.base, context, token)) return true;
  // Same argument counts.
  if (d.arguments.empty()) return false;
  // Equal non-zero counts are enough; the arguments themselves are not compared. What remains is a
  // differing count or a value without known arguments, and an empty value list fails the any_of
  // below.
  if (!v.arguments.empty() && v.arguments.size() == d.arguments.size()) return true;
  // A declaration over Object only takes more specific arguments.
  return std::all_of(d.arguments.begin(), d.arguments.end(), canonical_detail::isObjectArgument) &&
         std::any_of(v.arguments.begin(), v.arguments.end(),
                     [](const std::string &argument) { return !canonical_detail::isObjectArgument(argument); });
}

bool mayBindGenericArguments(const std::shared_ptr<Context> &context, const std::string &type) {
  // The two tests on the text need no Context, so a null one rules out just the class lookup.
  return isGenericInstanceName(type) || type.find('<') != std::string::npos ||
         (context && context->genericParametersOfClass(type) != nullptr);
}

bool genericSignatureIfGeneric(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token,
                               std::vector<std::string> &parameters, std::vector<std::string> &arguments) {
  // Cleared before the test so that vectors reused by a caller, as in memberTypeInReceiver, keep
  // no entries of an earlier type when this one cannot bind arguments.
  parameters.clear();
  arguments.clear();
  return mayBindGenericArguments(context, type) &&
         ClassLoader::genericSignatureOf(type, context, token, parameters, arguments);
}

}  // namespace zolv::compiler
