#include "compiler/semantic/typing/IdentifierTyping.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserSupport.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zolv::compiler {

namespace identifier_detail {

constexpr std::string_view kTypeExpressionMarker = "__zolv_typeexpr__";

// The names the application provides without a declaration.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kApplicationNames = {{
    {"pid", "UInt"},
    {"in", "zolv.io.TextReader"},
    {"out", "zolv.io.TextWriter"},
    {"err", "zolv.io.TextWriter"},
    {"environmentVariables", "zolv.collections.SortedMap<String, String>"},
    {"properties", "zolv.collections.SortedMap<String, String>"},
    {"arguments", "zolv.collections.List<String>"},
}};

// The value type names whose nullable query results are typed Object.
constexpr std::array<std::string_view, 14> kQueryValueTypeNames = {
    "Boolean", "Bool", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double",
    "CodeUnit", "Char"};

std::string_view afterLastDot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// A variable's usable type: declared, else the initializer's; "" when neither.
std::string usableVariableType(const Context &context, std::string_view name) {
  std::string type = context.variableType(name);
  if (!type.empty() && type != AutoTypedMarker) return type;
  type = context.variableInitializerType(name);
  return type == "Void" ? std::string() : type;
}

std::string instantiatedOr(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// Bare names in a static scope: a static member of the current class or of
// one of its ancestors comes before the members of other classes.
std::string staticMemberOfCurrentClass(const Context &context, const std::string &name) {
  const std::string currentClass = context.currentClassName();
  if (currentClass.empty()) return {};
  const FieldInfo member = context.findField(currentClass, name);
  if (member.type.empty() || !member.flag(FieldInfo::Static)) return {};
  return member.type;
}

// The first static member of that name in the member table, by key order.
std::string firstStaticMemberNamed(const Context &context, const std::string &name) {
  const std::string suffix = "." + name;
  for (const auto &[key, member] : context.fieldTable()) {
    if (key.size() > suffix.size() && key.ends_with(suffix) && member.flag(FieldInfo::Static)) return member.type;
  }
  return {};
}

// The longest prefix of three or more segments (at least two, never all of
// them) that names a loadable or known class, instantiated; "" when none.
// A type name is package segments, then a class, then classes nested in it
// (a segment beginning with '_' or a lower-case letter is a package or a
// value): so only prefixes that end in a class-like segment are asked
// about, from the shortest up, and the walk stops at the first that is no
// class, or at a value segment after a class. A long chain thus asks about
// as many prefixes as the classes it names (plus one), not one per segment.
std::string longestTypePrefix(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::vector<std::string> &segments, std::size_t &firstMember) {
  std::string found;
  std::string prefix = segments.front();
  bool afterClassSegment = !isValueOrPackageSegment(segments.front());
  // The first segment alone was asked about already: a class-like one that
  // is no class cannot hold nested classes.
  if (afterClassSegment) return {};
  for (std::size_t n = 2; n < segments.size(); ++n) {
    const std::string &last = segments[n - 1];
    prefix += '.';
    prefix += last;
    if (isValueOrPackageSegment(last)) {
      if (afterClassSegment) break;
      continue;
    }
    afterClassSegment = true;
    std::string candidate = instantiatedOr(context, token, prefix);
    if (!isLoadableOrKnownType(context, token, candidate)) break;
    found = std::move(candidate);
    firstMember = n;
  }
  return found;
}

}  // namespace identifier_detail

std::string applicationProvidedNameType(std::string_view name) {
  for (const auto &[providedName, type] : identifier_detail::kApplicationNames) {
    if (providedName == name) return std::string(type);
  }
  return {};
}

std::string thisMemberType(const Context &context, std::string_view name) {
  if (!context.isVariableDeclared("this")) return {};
  const std::string self = context.variableType("this");
  if (self.empty()) return {};
  return context.findField(self, std::string(name)).type;
}

bool namesVariableHere(const Context &context, std::string_view name) {
  for (const Context *scope = &context; scope != nullptr; scope = scope->parent().get()) {
    if (!scope->isDeclaredInThisScope(name)) continue;
    if (!scope->isFileScope()) return true;
    return thisMemberType(context, name).empty() &&
           identifier_detail::staticMemberOfCurrentClass(context, std::string(name)).empty();
  }
  return false;
}

std::string bareApplicationPropertyType(const Context &context, std::string_view name) {
  if (context.isVariableDeclared("this") && context.hasField(context.variableType("this"), std::string(name))) return {};
  return applicationProvidedNameType(name);
}

std::string reflectionRecordMemberType(const std::string &recordType, const std::string &member) {
  const bool isAttribute = recordType == "Attribute";
  if (!isAttribute && recordType != "Property") return {};
  if (member == "name") return "String";
  if (member == "type") return "Type";
  if (member == "flags") return "Int";
  if (member == "isPublic" || member == "isPrivate" || member == "isProtected" || member == "isStatic" ||
      member == "isReadonly" || (isAttribute && member == "isConst") || (!isAttribute && member == "isWriteonly")) {
    return "Boolean";
  }
  return {};
}

// Name.type names the run-time type object of the class Name, as lowering
// reads it (a static member called type does not change that).
namespace identifier_detail {

bool isTypeObjectRead(const std::shared_ptr<Context> &context, const TokenPtr &token, std::string_view name) {
  constexpr std::string_view kSuffix = ".type";
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return false;
  return !resolveTypeReference(context, token, std::string(name.substr(0, name.size() - kSuffix.size()))).empty();
}

}  // namespace identifier_detail

namespace identifier_detail {

std::string uncachedIdentifierType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name);

// What a dotted name's answer reads besides the scope and the token's
// source: the name, and the token's kind and text (the rest of what the class
// loader reads from it is compared when an answer is found).
std::string dottedNameMemoKey(const TokenPtr &token, const std::string &name) {
  std::string key;
  key.reserve(name.size() + token->text.size() + 2);
  key.push_back(static_cast<char>(token->type));
  key += token->text;
  if (name != token->text) {
    key.push_back('\x1F');
    key += name;
  }
  return key;
}

}  // namespace identifier_detail

std::string identifierExpressionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     const std::string &name) {
  if (name.empty() || !context || !token) return {};
  // A member path is typed once per scope, revision and source texts: the
  // clauses of a query and the uses of one path in a body ask again and again.
  if (name.find('.') == std::string::npos) return identifier_detail::uncachedIdentifierType(context, token, name);
  const std::string key = identifier_detail::dottedNameMemoKey(token, name);
  std::string type;
  TokenPtr computedFor;
  // The class loader reads the token as its instance key does: the answer
  // holds for a token it keys alike.
  if (findScopeNameTypeMemo(context, token, key, type, computedFor) &&
      (computedFor == token ||
       ClassLoader::instanceCacheKey(std::string(), computedFor) == ClassLoader::instanceCacheKey(std::string(), token))) {
    return type;
  }
  const std::uint64_t revision = context->revision();
  const std::uint64_t textGeneration = sourceTextGeneration();
  type = identifier_detail::uncachedIdentifierType(context, token, name);
  keepScopeNameTypeMemo(context, token, key, type, revision, textGeneration);
  return type;
}

std::string identifier_detail::uncachedIdentifierType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                      const std::string &name) {
  // A type written as a value.
  if (name.size() >= identifier_detail::kTypeExpressionMarker.size() &&
      name.starts_with(identifier_detail::kTypeExpressionMarker)) {
    return "Type";
  }
  // A declared variable with a usable type.
  const bool isVariable = namesVariableHere(*context, name);
  if (isVariable) {
    std::string type = identifier_detail::usableVariableType(*context, name);
    if (!type.empty()) return type;
  }
  // A function used as a value.
  if (context->isFunction(name)) return "Object";
  // The names the application provides.
  if (std::string provided = applicationProvidedNameType(name); !provided.empty()) return provided;
  // An undotted name.
  if (name.find('.') == std::string::npos) {
    if (!startsWithLowercaseOrUnderscore(name) && !resolveTypeReference(context, token, name).empty()) return "Type";
    if (isVariable) return {};
    if (std::string member = thisMemberType(*context, name); !member.empty()) return member;
    std::string ownStatic = identifier_detail::staticMemberOfCurrentClass(*context, name);
    if (!ownStatic.empty()) return ownStatic;
    return identifier_detail::firstStaticMemberNamed(*context, name);
  }
  // A dotted name. The constants of the maths class by name are Doubles,
  // whether or not its package is imported.
  if (!isVariable && (name == "Math.PI" || name == "Math.E" || name == "Math.TAU" || name == "zolv.math.Math.PI" ||
                      name == "zolv.math.Math.E" || name == "zolv.math.Math.TAU")) {
    return "Double";
  }
  const std::vector<std::string> segments = splitDottedName(name);
  const std::size_t dot = name.find('.');
  if (dot > 0 && namesVariableHere(*context, std::string_view(name).substr(0, dot))) {
    return memberAccessType(context, token, segments);
  }
  if (dottedHeadIsType(context, token, name)) {
    std::string type = memberAccessType(context, token, segments);
    if (type.empty() && identifier_detail::isTypeObjectRead(context, token, name)) type = "Type";
    return type;
  }
  if (!resolveTypeReference(context, token, name).empty()) return "Type";
  std::string type = memberAccessType(context, token, segments);
  if (type.empty() && identifier_detail::isTypeObjectRead(context, token, name)) type = "Type";
  return type;
}

namespace identifier_detail {

std::string uncachedMemberWalkType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::vector<std::string> &segments, const std::string &type,
                                   std::size_t firstMember, bool startsAtType);

// What a member path reads of types alone (whether its head names a type,
// the members from its starting type) is kept in the scope's type-naming
// memo (Context::getScopeMemo): scopes that name types alike share it, and
// it holds for one revision of the tree (an answer whose computation moved
// the revision, loading a class, is not kept). The key is the class loader's
// instance key of a text no type name begins with, so the token is read as
// the class loader reads it.
std::string typeNamingMemoKey(char kind, std::string text, const TokenPtr &token) {
  text.insert(0, 1, kind);
  text.insert(0, 1, '\x02');
  return ClassLoader::instanceCacheKey(text, token);
}

bool namesTypeHere(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &head) {
  if (!context || head.empty()) return false;
  const std::string key = typeNamingMemoKey('H', head, token);
  std::string memo;
  if (context->getScopeMemo(key, memo)) return memo == "1";
  const std::uint64_t revision = context->revision();
  const bool names = isLoadableOrKnownType(context, token, head);
  if (context->revision() == revision) context->putScopeMemo(key, names ? "1" : "0");
  return names;
}

std::string memberWalkType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                           const std::vector<std::string> &segments, const std::string &type, std::size_t firstMember,
                           bool startsAtType) {
  std::string text(1, startsAtType ? 'T' : 'V');
  text += type;
  text.push_back('\x1F');
  text += std::to_string(firstMember);
  for (std::size_t i = firstMember; i < segments.size(); ++i) {
    text.push_back('\x1F');
    text += segments[i];
  }
  const std::string key = typeNamingMemoKey('W', std::move(text), token);
  std::string memo;
  if (context->getScopeMemo(key, memo)) return memo.substr(1);
  const std::uint64_t revision = context->revision();
  std::string memberType = uncachedMemberWalkType(context, token, segments, type, firstMember, startsAtType);
  if (context->revision() == revision) context->putScopeMemo(key, "=" + memberType);
  return memberType;
}

}  // namespace identifier_detail

std::string memberAccessType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::vector<std::string> &segments) {
  if (!context || segments.size() < 2) return {};
  // The starting type and the first member.
  std::string type;
  std::size_t firstMember = 1;
  bool startsAtType = false;
  if (identifier_detail::namesTypeHere(context, token, segments[0])) {
    type = segments[0];
    startsAtType = true;
  } else if (namesVariableHere(*context, segments[0])) {
    type = identifier_detail::usableVariableType(*context, segments[0]);
    if (type.empty()) return {};
  } else if (std::string member = thisMemberType(*context, segments[0]); !member.empty()) {
    // A member of this read without "this." (items.size in a method).
    type = std::move(member);
  } else if (std::string provided = bareApplicationPropertyType(*context, segments[0]); !provided.empty()) {
    // A static property of Application written as a bare name.
    type = std::move(provided);
  } else {
    type = identifier_detail::longestTypePrefix(context, token, segments, firstMember);
    if (type.empty()) return {};
    startsAtType = true;
  }
  // The members from there: what they give depends on the types alone.
  return identifier_detail::memberWalkType(context, token, segments, type, firstMember, startsAtType);
}

std::string identifier_detail::uncachedMemberWalkType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                      const std::vector<std::string> &segments, const std::string &type,
                                                      std::size_t firstMember, bool startsAtType) {
  // The type as written and the current (instantiated) type.
  std::string written = type;
  std::string current = mentionsGenericParameter(type, context)
                            ? type
                            : identifier_detail::instantiatedOr(context, token, type);
  // Each member in turn.
  for (std::size_t i = firstMember; i < segments.size(); ++i) {
    const std::string &member = segments[i];
    const bool isLast = i + 1 == segments.size();
    std::string memberType;
    // a. The reflection records' own members.
    const std::string recordMemberType = reflectionRecordMemberType(plainTypeName(current), member);
    if (!recordMemberType.empty()) {
      if (member != "type" && !isLast) return {};
      memberType = recordMemberType;
    } else if (startsAtType && i == firstMember && member == "type") {
      // Name.type read further (Name.type.methods): the class's type object,
      // as lowering reads it, even beside a static member called type.
      memberType = "Type";
    } else {
      // b. Load the type and its canonical class.
      const std::string canonical = canonicalTypeName(current, context, token);
      if (!mentionsGenericParameter(current, context)) ClassLoader::ensureClassLoaded(current, context, token);
      if (canonical != current) ClassLoader::ensureClassLoaded(canonical, context, token);
      // c. The member must exist.
      if (!context->hasField(current, member) && (canonical == current || !context->hasField(canonical, member))) {
        return {};
      }
      // d.-e. Its record and its type seen from the receiver.
      FieldInfo record = context->findField(current, member);
      if (record.type.empty() && canonical != current) record = context->findField(canonical, member);
      memberType = memberTypeForReceiver(context, token, canonical, written, record.type);
    }
    // f. The last member's type is the chain's.
    if (isLast) return memberType;
    // g. Further members need a class type.
    written = memberType;
    current = identifier_detail::instantiatedOr(context, token, memberType);
    if (isPrimitiveTypeExact(current) || !isLoadableOrKnownType(context, token, current)) return {};
  }
  return {};
}

namespace {
// The enclosing class is the current class or one of the classes around it.
bool isNestedInCurrentClass(const Context &context, const std::string &enclosing) {
  if (!context.isKnownType(enclosing)) return false;
  std::string current = context.currentClassName();
  while (!current.empty()) {
    if (current == enclosing || (current.size() > enclosing.size() && current.ends_with(enclosing) &&
                                 current[current.size() - enclosing.size() - 1] == '.')) {
      return true;
    }
    const std::size_t dot = current.rfind('.');
    if (dot == std::string::npos) break;
    current.resize(dot);
  }
  return false;
}
} // namespace

std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &name) {
  if (name.empty() || !context) return {};
  const bool undotted = name.find('.') == std::string::npos;
  // An undotted name: instantiated, else qualified through a visible package.
  if (undotted) {
    if (startsWithLowercaseOrUnderscore(name)) return {};
    if (name.find('<') == std::string::npos) {
      std::string instance = ClassLoader::instantiateTypeName(name, context, token);
      if (!instance.empty() && instance != name) return instance;
    }
  }
  const std::string qualified = context->qualifyTypeName(name);
  if (undotted && !qualified.empty()) {
    const std::size_t lastDot = qualified.rfind('.');
    // A nested class named by its simple name inside its enclosing class
    // (or inside another class nested in that one).
    if (lastDot != std::string::npos && isNestedInCurrentClass(*context, qualified.substr(0, lastDot))) {
      return qualified;
    }
    std::string package = context->packageOfType(qualified);
    if (package.empty() && lastDot != std::string::npos) package = qualified.substr(0, lastDot);
    if (package.empty()) return qualified;
    if (isPackageVisible(package, context, token)) {
      return package + "." + std::string(identifier_detail::afterLastDot(qualified));
    }
  }
  // A generic text over a type.
  const std::size_t open = name.find('<');
  if (open != std::string::npos && name.back() == '>') {
    const std::string base = name.substr(0, open);
    const std::string_view simpleBase = identifier_detail::afterLastDot(base);
    if (!simpleBase.empty() && startsWithLowercaseOrUnderscore(simpleBase)) return {};
    if (!resolveTypeReference(context, token, base).empty()) {
      return identifier_detail::instantiatedOr(context, token, name);
    }
  }
  // A dotted name the compilation knows.
  if (!undotted) {
    if (context->isKnownType(name) || ClassLoader::ensureClassLoaded(name, context, token)) return name;
    const std::size_t lastDot = name.rfind('.');
    const std::string lastSegment = name.substr(lastDot + 1);
    if (!lastSegment.empty() && lastSegment.front() >= 'A' && lastSegment.front() <= 'Z' &&
        context->packageOfType(lastSegment) == name.substr(0, lastDot)) {
      return name;
    }
  }
  // The name itself or its instance, from a visible package.
  const std::size_t firstDot = name.find('.');
  const bool dotBeforeArguments = firstDot != std::string::npos && (open == std::string::npos || firstDot < open);
  const std::string instance = dotBeforeArguments ? name : ClassLoader::instantiateTypeName(name, context, token);
  const std::string namePackage = context->packageOfType(name);
  if (instance == name && isLoadableOrKnownType(context, token, name) &&
      ((namePackage.empty() && !qualified.empty() && qualified.find('.') == std::string::npos) ||
       (!namePackage.empty() && isPackageVisible(namePackage, context, token)))) {
    return name;
  }
  if (!instance.empty() && instance != name && isLoadableOrKnownType(context, token, instance)) {
    if (!undotted && instance.find('.') == std::string::npos) return {};
    if (!undotted) return instance;
    const std::string instancePackage = context->packageOfType(instance);
    if (!instancePackage.empty() && isPackageVisible(instancePackage, context, token)) return instance;
  }
  // Nothing.
  return {};
}

bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name) {
  const std::size_t dot = name.find('.');
  if (!context || dot == std::string::npos || dot == 0) return false;
  return !resolveTypeReference(context, token, name.substr(0, dot)).empty();
}

std::string summableElementType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &collectionType, bool allowNDArray) {
  // The base and its element types.
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(collectionType, base, arguments)) {
    arguments.clear();
    std::string display;
    if (collectionType.size() >= 3 && collectionType.ends_with("[]")) {
      base = "zolv.collections.Array";
      arguments.push_back(collectionType.substr(0, collectionType.size() - 2));
    } else if (ClassLoader::genericInstanceDisplayName(collectionType, display) &&
               ClassLoader::genericInstanceArguments(collectionType, arguments) && !arguments.empty()) {
      base = display;
    } else {
      arguments.clear();
      base = collectionType;
      std::vector<std::string> parameters;
      if (!genericSignatureIfGeneric(collectionType, context, token, parameters, arguments)) arguments.clear();
    }
  }
  // One numeric element type of an array, list or set.
  if (arguments.size() != 1) return {};
  const std::string resolvedBase = ClassLoader::resolveTypeName(base, context, token);
  const CollectionKind kind = builtinCollectionClassKind(resolvedBase);
  const bool summable = kind == CollectionKind::Array || kind == CollectionKind::List ||
                        kind == CollectionKind::Set || (allowNDArray && resolvedBase == "zolv.math.NDArray");
  if (!summable) return {};
  const std::string element = identifier_detail::instantiatedOr(context, token, arguments.front());
  return isNumericTypeName(identifier_detail::afterLastDot(element)) ? element : std::string();
}

std::string applicationSumType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::shared_ptr<CallableExpressionNode> &call, const std::string &owner,
                               const std::string &methodName) {
  // Application's "sum".
  if (methodName != "sum" || !context || !call) return {};
  if (owner != "Application" && owner != "zolv.Application" &&
      ClassLoader::resolveTypeName(owner, context, token) != "zolv.Application") {
    return {};
  }
  // Exactly one argument.
  if (call->children.size() != 1) return {};
  const auto argument = std::dynamic_pointer_cast<ExpressionNode>(call->children.front());
  if (!argument) return {};
  // A numeric element type.
  return summableElementType(context, token, inferExpressionType(argument), true);
}

std::string constructorCallType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &type) {
  if (!context) return type;
  // The resolved and displayed names.
  const std::string resolved = ClassLoader::resolveTypeName(type, context, token);
  const std::string &shown = resolved.empty() ? type : resolved;
  const std::size_t dollar = shown.rfind('$');
  const std::string display = dollar == std::string::npos ? shown : shown.substr(dollar + 1);
  // An interface cannot be instantiated.
  if (context->isInterface(type) || (!resolved.empty() && context->isInterface(resolved)) ||
      context->isInterface(display)) {
    throw CompilerException(token,
                            TypingMessages::cannotInstantiateInterface + display + TypingMessages::isAbstractSuffix,
                            CompilerException::TypeErrorKind);
  }
  // A generic instance name.
  if (type.size() >= 4 && type.find("__T_") != std::string::npos) {
    std::string instance = type.find('<') != std::string::npos
                               ? ClassLoader::instantiateTypeName(type, context, token)
                               : type;
    return ClassLoader::resolveTypeNameLenient(instance.empty() ? type : instance, context, token);
  }
  // A generic form.
  if (type.find('<') != std::string::npos) {
    return ClassLoader::resolveTypeNameLenient(identifier_detail::instantiatedOr(context, token, type), context,
                                               token);
  }
  // A plain name: a generic class of another unit takes its defaults.
  if (!ClassLoader::isDeclaredInSourceUnit(type, context, token)) {
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    if (genericSignatureIfGeneric(type, context, token, parameters, arguments)) {
      try {
        const std::string instance = ClassLoader::instantiateTypeName(type + "<>", context, token);
        if (!instance.empty()) return ClassLoader::resolveTypeNameLenient(instance, context, token);
      } catch (const CompilerException &) {
        // The defaults do not instantiate: the plain instantiation below decides.
      }
    }
  }
  return ClassLoader::resolveTypeNameLenient(identifier_detail::instantiatedOr(context, token, type), context,
                                             token);
}

std::string queryMethodResultType(const std::string &receiver, const std::string &methodName,
                                  const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &computed) {
  if (!context || (methodName != "firstOrNull" && methodName != "singleOrNull")) return computed;
  if (ClassLoader::resolveTypeName(receiver, context, token) != "zolv.data.Query") return computed;
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  if (!genericSignatureIfGeneric(receiver, context, token, parameters, arguments) || arguments.empty()) {
    return computed;
  }
  const std::string &element = arguments.front();
  const std::string_view simple = identifier_detail::afterLastDot(element);
  for (std::string_view valueType : identifier_detail::kQueryValueTypeNames) {
    if (simple == valueType) return "Object";
  }
  return element;
}

std::string regexLiteralType(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  constexpr const char *regexClass = "zolv.regex.RegEx";
  if (!context) return regexClass;
  std::string type = ClassLoader::instantiateTypeName("RegEx", context, token);
  if ((type.empty() || type == "RegEx") && isLoadableOrKnownType(context, token, regexClass)) {
    type = regexClass;
  }
  return type;
}

std::string memberTypeForReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &canonicalOwner, const std::string &receiver,
                                  const std::string &memberType) {
  std::string type = memberTypeInReceiver(canonicalOwner, context, token, memberType);
  if (type == memberType && receiver != canonicalOwner) type = memberTypeInReceiver(receiver, context, token, memberType);
  return type;
}

}  // namespace zolv::compiler
