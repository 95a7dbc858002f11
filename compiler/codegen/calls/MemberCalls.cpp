// Member calls with a receiver segment: the callee split into receiver and
// method, the receiver classified (a class for a static call, super, or a
// value with its static type), the method's owner searched from the
// receiver's type, then the core that implicit-this calls share.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <string>
#include <vector>

namespace zolv::compiler {

namespace member_call_detail {

[[noreturn]] void raiseAt(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

// A class the call may name: known to the Context or loaded by the class loader.
bool isLoadableType(const CallSite &site, const std::string &name) {
  const auto &scope = site.node.context;
  if (name.empty() || !scope) return false;
  if (ClassLoader::ensureClassLoaded(name, scope, site.node.token)) return true;
  return scope->isKnownType(name);
}

// The static test of a receiver text: it names a class.
bool namesClass(const CallSite &site, const std::string &text) {
  const auto &scope = site.node.context;
  if (!scope) return false;
  std::string type = text;
  if (type.find('<') != std::string::npos) type = instantiateTypeNameOrKeep(type, scope, site.node.token);
  const std::string resolved = ClassLoader::resolveTypeName(type, scope, site.node.token);
  const bool loaded = ClassLoader::ensureClassLoaded(type, scope, site.node.token);
  const bool resolvedLoadable = !resolved.empty() && isLoadableType(site, resolved);
  return scope->isKnownType(type) || loaded || resolvedLoadable;
}

// The types whose methods the runtime's natives and the String fast paths
// serve: their calls lower with the families still to come.
bool isLibraryValueType(const std::string &type) {
  const std::string simple = simpleTypeName(type.substr(0, type.find('<')));
  static constexpr std::string_view names[] = {
      "String", "Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double",
      "Char", "CodeUnit", "Object", "Type", "Application", "Array", "ArrayList", "LinkedList", "List", "IList",
      "ImmutableList", "Map", "HashMap", "SortedMap", "Set", "HashSet", "Tuple", "Collection", "Generator"};
  for (std::string_view name : names)
    if (simple == name || simple == std::string(name) + "Sync") return true;
  return false;
}

} // namespace member_call_detail

bool lowerMemberCall(CallSite &site, ILValue &result) {
  namespace detail = member_call_detail;
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  if (site.isTypeForm || !scope) return false;
  // Split: the method is the last segment, the receiver the rest.
  const std::vector<std::string> &all = site.calleeSegments;
  if (all.size() < 2) detail::raiseAt(token, "Invalid member call", CompilerException::SyntaxErrorKind);
  MethodCallTarget target;
  target.methodName = all.back();
  if (target.methodName.find('<') != std::string::npos) raiseFeatureUnavailable(token, "generic method calls");
  const std::vector<std::string> segments(all.begin(), all.end() - 1);
  std::string receiverText;
  for (const std::string &segment : segments) receiverText += (receiverText.empty() ? "" : ".") + segment;
  if (simpleTypeName(receiverText) == "Application") return false;
  // Classify the receiver.
  bool isStatic = false;
  if (segments.size() > 1) {
    if (detail::namesClass(site, receiverText)) {
      isStatic = true;
      target.receiverType = receiverText;
    } else {
      target.receiver = emitMemberAccess(scope, token, segments, target.receiverType);
    }
  } else if (segments.front() == "super") {
    if (!scope->isVariableDeclared("this"))
      detail::raiseAt(token, "Unknown identifier 'super'", CompilerException::TypeErrorKind);
    std::string thisType = scope->variableType("this");
    if (thisType.empty() || thisType == AutoTypedMarker)
      detail::raiseAt(token, "Unknown class for instance 'super'", CompilerException::TypeErrorKind);
    thisType = instantiateTypeNameOrKeep(thisType, scope, token);
    const std::string superType = scope->superClassOf(thisType);
    if (superType.empty()) detail::raiseAt(token, "Unknown class for instance 'super'", CompilerException::TypeErrorKind);
    target.receiverType = instantiateTypeNameOrKeep(superType, scope, token);
    target.receiver = emitTypedFieldLoad("this", token);
    target.throughSuper = true;
  } else {
    const std::string &name = segments.front();
    std::string declaredType;
    ILValue value = makeILValue("void", "");
    if (resolveIdentifierValue(scope, token, name, declaredType, value)) {
      if (declaredType.empty() || declaredType == AutoTypedMarker)
        detail::raiseAt(token, "Unknown class for instance '" + name + "'", CompilerException::TypeErrorKind);
      target.receiverType = declaredType;
      target.receiver = value;
    } else if (detail::namesClass(site, name)) {
      isStatic = true;
      target.receiverType = name;
    } else {
      detail::raiseAt(token, "Unknown identifier '" + name + "'", CompilerException::GeneralErrorKind);
    }
  }
  // The instance receiver's type.
  if (!isStatic) {
    std::string &type = target.receiverType;
    if (type.empty() || type == AutoTypedMarker)
      detail::raiseAt(token, "Unknown class for instance call", CompilerException::TypeErrorKind);
    if (type.find('<') != std::string::npos) type = instantiateTypeNameOrKeep(type, scope, token);
    if (!detail::isLoadableType(site, type)) {
      const std::string package = scope->packageName();
      if (type.find('.') == std::string::npos && !package.empty() && detail::isLoadableType(site, package + "." + type))
        type = package + "." + type;
      else
        detail::raiseAt(token, "Cannot call method on non-object type " + type, CompilerException::TypeErrorKind);
    }
  }
  // Methods of the library's value and collection types come with their own families.
  if (detail::isLibraryValueType(target.receiverType)) raiseFeatureUnavailable(token, "member calls");
  // The class the method is looked up in; generic methods are lowered there.
  if (searchMethodOwner(site, target, isStatic, result)) return true;
  // The owner and the overload.
  bool found = findMethodOverload(site, target.receiverType, target.methodName, target.owner, target.overload);
  if (!found) {
    // A class of the script named without its file's prefix: its members are
    // registered under the canonical name.
    const std::string canonical = memberOwnerTypeName(scope, token, target.receiverType);
    if (!canonical.empty() && canonical != target.receiverType &&
        findMethodOverload(site, canonical, target.methodName, target.owner, target.overload)) {
      found = true;
      target.receiverType = canonical;
    }
  }
  if (!found) {
    if (scope->hasField(target.receiverType, target.methodName)) {
      // A field holding a function: its access is checked before anything of the call.
      const FieldInfo record = scope->findField(target.receiverType, target.methodName);
      checkMemberAccess(scope, token, declaringClassOf(scope, target.receiverType, target.methodName),
                        target.methodName, record, target.receiverType);
      raiseFeatureUnavailable(token, "calls of function values");
    }
    detail::raiseAt(token, "Unknown method " + target.receiverType + "." + target.methodName,
                    CompilerException::TypeErrorKind);
  }
  if (target.owner.empty()) target.owner = target.receiverType;
  if (target.overload.isStatic != isStatic)
    detail::raiseAt(token, "Invalid method call for " + target.receiverType + "." + target.methodName,
                    CompilerException::TypeErrorKind);
  checkMethodAccess(scope, token, target.owner, target.methodName, target.overload, target.receiverType);
  target.calledThroughType = isStatic;
  if (!isStatic && target.receiver.type != "i8*")
    detail::raiseAt(token, "Cannot call method on non-object type " + target.receiverType,
                    CompilerException::TypeErrorKind);
  result = emitMethodCallCore(site, target);
  return true;
}

} // namespace zolv::compiler
