// Calls that build or start an object: construction of a named class (the
// class settled, interfaces and abstract classes refused, the constructor
// overload chosen, the object allocated and its constructor called), the
// delegation of a constructor to super(...) or this(...), and the bare call
// of a method of this.
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/calls/ConstructionSiteAllocation.h"

#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/LogCalls.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CollectionElementParameters.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/base/LogCompileOptions.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace zolv::compiler {

namespace object_construction_detail {

[[noreturn]] void raiseTypeError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

bool hasDot(const std::string &name) { return name.find('.') != std::string::npos; }

// The text after the first '$' (a nested class's own name), else the text.
std::string afterFirstDollar(const std::string &name) {
  const std::size_t dollar = name.find('$');
  return dollar == std::string::npos ? name : name.substr(dollar + 1);
}

std::vector<std::string> argumentTypesOf(const CallSite &site) {
  std::vector<std::string> types;
  types.reserve(site.arguments.size());
  for (const CallArgument &argument : site.arguments) {
    if (!argument.value) raiseTypeError(site.node.token, "Invalid constructor argument");
    types.push_back(callArgumentTypeName(argument.value));
  }
  return types;
}

// The symbol of a class's constructor overload: "__zolv_ctor_" + prefix +
// simple name, "__dup" + index from the second overload on.
std::string constructorSymbol(const std::shared_ptr<Context> &context, const std::string &className,
                              bool hasConstructor, std::uint64_t overloadIndex) {
  std::string symbol = "__zolv_ctor_" + classSymbolPrefix(context, className) + simpleTypeName(className);
  if (hasConstructor) symbol += duplicateSuffix(overloadIndex);
  return symbol;
}

// Whether the class of a parameter type loads in the caller's scope. A type
// that the declaring class names by a name of its own package (a generic
// instance's QuerySelector<...>) may not be visible there: it is then not
// checked here, as a type that does not load.
bool parameterTypeLoads(const std::string &parameterType, const std::shared_ptr<Context> &scope, const TokenPtr &token) {
  try {
    return ClassLoader::ensureClassLoaded(parameterType, scope, token);
  } catch (const CompilerException &) {
    return false;
  }
}

// The type check of each bound argument against its parameter: a class the
// Context knows or can load takes only what is assignable or converts
// implicitly. Constructors number the parameter, methods the argument; an
// untyped argument is refused for a method only.
template <class Overload>
void checkBoundArgumentTypes(const CallSite &site, const Overload &overload, const std::string &callee,
                             bool isConstructor) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  ArgumentBinding binding;
  if (!bindArgumentsToParameters(site.arguments, overload.parameterNames, overload.parameterTypes.size(),
                                 overload.positionalVariadic, overload.positionalVariadicIndex, overload.namedVariadic,
                                 overload.namedVariadicIndex, binding)) {
    return;  // the binder reports it
  }
  for (std::size_t p = 0; p < overload.parameterTypes.size(); ++p) {
    const auto index = static_cast<std::int32_t>(p);
    if ((overload.positionalVariadic && overload.positionalVariadicIndex == index) ||
        (overload.namedVariadic && overload.namedVariadicIndex == index) ||
        (p < overload.passingModes.size() && overload.passingModes[p] == 1)) {
      continue;
    }
    const std::int32_t bound = p < binding.parameterArguments.size() ? binding.parameterArguments[p] : -1;
    if (bound < 0 || static_cast<std::size_t>(bound) >= site.arguments.size()) continue;
    const auto &value = site.arguments[static_cast<std::size_t>(bound)].value;
    if (!value) raiseTypeError(token, isConstructor ? "Invalid constructor argument" : "Invalid method argument");
    if (!scope) continue;
    const std::string &parameterType = overload.parameterTypes[p];
    if (!scope->isKnownType(parameterType) && !parameterTypeLoads(parameterType, scope, token)) continue;
    std::string argumentType = callArgumentTypeName(value);
    // A method binding (a::b) has no static type of its own: it is a BindingRef.
    if (argumentType.empty() && value->token && value->token->text == "::" &&
        dynamic_cast<const OperatorExpressionNode *>(value.get()) != nullptr) {
      argumentType = "zolv.binding.BindingRef";
    }
    const std::string number = std::to_string((isConstructor ? p : static_cast<std::size_t>(bound)) + 1);
    if (argumentType == "Void") {
      raiseTypeError(token, "argument " + number + " of " + callee + " must be a " + parameterType);
    }
    if (argumentType.empty() || simpleTypeName(parameterType) == "Object") continue;
    if (scope->isAssignable(parameterType, argumentType) ||
        needsImplicitConversion(parameterType, argumentType, value)) {
      continue;
    }
    // A list literal that the call makes into the array parameter's array.
    if (const std::string given = argumentTypeWithExpected(value, parameterType, argumentType);
        given != argumentType && scope->isAssignable(parameterType, given)) {
      continue;
    }
    raiseTypeError(token, "argument " + number + " of " + callee + " must be a " + parameterType + " (not a " +
                              argumentType + ")");
  }
}


// The arguments bound to a constructor overload: the count check, then the
// one argument binder of every call.
std::string constructorArgumentText(CallSite &site, const ConstructorOverload &overload,
                                    const std::string &classSimpleName) {
  const auto &arguments = site.arguments;
  bool fullBinding = overload.namedVariadic;
  for (const char mode : overload.passingModes) fullBinding = fullBinding || mode == 1;
  for (const CallArgument &argument : arguments) fullBinding = fullBinding || !argument.name.empty();
  if (!fullBinding) {
    std::size_t required = 0;
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      if ((overload.positionalVariadic && overload.positionalVariadicIndex == index) ||
          (overload.namedVariadic && overload.namedVariadicIndex == index)) {
        continue;
      }
      if (i >= overload.defaultValues.size() || overload.defaultValues[i].empty()) ++required;
    }
    if ((!overload.positionalVariadic && arguments.size() > overload.parameterTypes.size()) ||
        arguments.size() < required) {
      raiseTypeError(site.node.token, "No matching constructor for " + shownTypeName(classSimpleName));
    }
  }
  checkBoundArgumentTypes(site, overload, classSimpleName, true);
  return emitCallArguments(site.node.context, site.node.token, arguments, overload, classSimpleName);
}


} // namespace object_construction_detail

namespace ocd = object_construction_detail;

// ---- Constructor delegation ------------------------------------------------------------------------------

ILValue lowerConstructorDelegation(CallSite &site) {
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  const std::string &name = site.calleeName;
  if (!scope || !scope->isConstructorScope()) {
    throw CompilerException(token, name + "() is only valid in a constructor", CompilerException::SyntaxErrorKind);
  }
  if (!scope->isVariableDeclared("this")) ocd::raiseTypeError(token, name + "() requires an instance constructor");
  // The class whose constructor runs.
  std::string ownClass = scope->variableType("this");
  if (ownClass.empty() || ownClass == AutoTypedMarker) {
    ocd::raiseTypeError(token, "Unable to resolve current class for " + name + "()");
  }
  ownClass = instantiateTypeNameOrKeep(ownClass, scope, token);
  std::string target = ownClass;
  if (name == "super") {
    target = scope->superClassOf(ownClass);
    if (target.empty()) ocd::raiseTypeError(token, "Class has no super constructor");
    target = instantiateTypeNameOrKeep(target, scope, token);
    (void)ClassLoader::ensureClassLoaded(target, scope, token);
    // The superclass under the name its file registered it with.
    if (std::string qualified = scope->qualifyTypeName(target); !qualified.empty()) target = std::move(qualified);
  }
  const std::string simpleName = simpleTypeName(target);
  const bool hasConstructor = scope->hasDeclaredConstructor(target);
  ConstructorOverload overload;
  if (!hasConstructor && !node.children.empty()) {
    ocd::raiseTypeError(token, "class " + simpleName + " has no constructor (got " +
                                   std::to_string(node.children.size()) + " arguments)");
  }
  if (hasConstructor) {
    if (!selectConstructorOverloadForArguments(scope, target, site.arguments, overload)) {
      ocd::raiseTypeError(token, "No matching constructor for " + shownTypeName(simpleName));
    }
    checkNotnullArguments(site.arguments, overload, simpleName, token);
  }
  // The object under construction, then the arguments.
  const ILValue self = emitTypedFieldLoad("this", token);
  if (self.type != "i8*") ocd::raiseTypeError(token, "Invalid implicit receiver for " + name + "()");
  std::string argumentText = "i8* " + self.value;
  if (hasConstructor) {
    const std::string bound = emitCallArguments(scope, token, site.arguments, overload, simpleName);
    if (!bound.empty()) argumentText += ", " + bound;
  }
  emitUpdateCurrentCallSite(site.context, token);
  site.context.emit("call void @" + ocd::constructorSymbol(scope, target, hasConstructor, overload.overloadIndex) +
                    "(" + argumentText + ")");
  if (name == "super" && site.context.afterParentConstructor) {
    const std::function<void()> after = std::move(site.context.afterParentConstructor);
    site.context.afterParentConstructor = nullptr;
    after();
  }
  return makeILValue("void", "");
}

// ---- Object construction -------------------------------------------------------------------------------

ConstructionRoute lowerObjectConstruction(CallSite &site, ILValue &result) {
  CallableExpressionNode &node = site.node;
  const auto &scope = node.context;
  const TokenPtr &token = node.token;
  const std::string &calleeName = site.calleeName;
  const auto routeOn = [&]() { return ocd::hasDot(calleeName) ? ConstructionRoute::MemberCall : ConstructionRoute::ImplicitThis; };
  // The simple name: after the last '.', before the first '<'.
  std::string calleeSimpleName = calleeName;
  if (const std::size_t dot = calleeSimpleName.rfind('.'); dot != std::string::npos) {
    calleeSimpleName = calleeSimpleName.substr(dot + 1);
  }
  if (const std::size_t open = calleeSimpleName.find('<'); open != std::string::npos) {
    calleeSimpleName = calleeSimpleName.substr(0, open);
  }
  // A file-private type's registered name (stem + "$" + name, the form a
  // generic instance's body names its own class by): its own name decides.
  if (const std::size_t dollar = calleeSimpleName.rfind('$'); dollar != std::string::npos &&
      dollar + 1 < calleeSimpleName.size()) {
    calleeSimpleName = calleeSimpleName.substr(dollar + 1);
  }
  // Calls that name no class.
  if (!scope || (!site.isTypeForm && ocd::hasDot(calleeName)) || Context::isValueOrPackageSegment(calleeSimpleName)) {
    return routeOn();
  }
  // The candidate, qualified.
  const std::string qualifiedCallee = site.calleeTypeName;
  std::string candidate = qualifiedCallee.empty() ? calleeName : qualifiedCallee;
  // A class written with type arguments, one of which names no type, is
  // refused where it is written (its construction would name no constructor
  // and fail only when the program is linked).
  if (const std::size_t open = calleeName.find('<'); open != std::string::npos && calleeName.back() == '>') {
    const std::string_view arguments = std::string_view(calleeName).substr(open + 1, calleeName.size() - open - 2);
    if (const std::string unknown = firstUnknownTypeName(scope, token, arguments); !unknown.empty()) {
      throw CompilerException(token, "Unknown type " + unknown, CompilerException::TypeErrorKind,
                              "ClassNotFoundException");
    }
  }
  if (!(!qualifiedCallee.empty() && qualifiedCallee == calleeName && !ocd::hasDot(calleeName))) {
    candidate = instantiateTypeNameOrKeep(candidate, scope, token);
  }
  std::string qualified = ocd::hasDot(calleeName) ? std::string() : scope->qualifyTypeName(calleeName);
  if (qualified.empty()) qualified = scope->qualifyTypeName(candidate);
  if (!qualified.empty()) candidate = qualified;
  // Generic arguments inferred from the call.
  std::vector<std::string> argumentTypes;
  for (const CallArgument &argument : site.arguments) argumentTypes.push_back(callArgumentTypeName(argument.value));
  if (std::string inferred = ClassLoader::instantiateGenericType(candidate, argumentTypes, scope, token);
      !inferred.empty()) {
    candidate = std::move(inferred);
  }
  // A generic class of this unit written without type arguments: its
  // default instance, outside the class's own body.
  if (candidate.find("__T_") == std::string::npos) {
    if (std::string instance = ClassLoader::ownUnitDefaultInstance(calleeName, scope, token);
        instance.find("__T_") != std::string::npos) {
      candidate = std::move(instance);
    }
  }
  // A generic class called without arguments: its default instance.
  try {
    std::vector<std::string> parameters;
    std::vector<std::string> bound;
    if (!ClassLoader::isDeclaredInSourceUnit(candidate, scope, token) && candidate.find('<') == std::string::npos &&
        candidate.find("__T_") == std::string::npos &&
        ClassLoader::genericSignatureOf(candidate, scope, token, parameters, bound) && !parameters.empty()) {
      std::string instance = ClassLoader::instantiateTypeName(candidate + "<>", scope, token);
      if (!instance.empty() && instance.find("__T_") != std::string::npos) candidate = std::move(instance);
    }
  } catch (const std::exception &) {
  }
  // An interface, as written or as resolved.
  const std::string resolvedClassName = ClassLoader::resolveTypeName(candidate, scope, token);
  const std::string shown = ocd::afterFirstDollar(resolvedClassName.empty() ? candidate : resolvedClassName);
  if (scope->isInterface(candidate) || (!resolvedClassName.empty() && scope->isInterface(resolvedClassName)) ||
      scope->isInterface(shown)) {
    ocd::raiseTypeError(token, "cannot instantiate interface " + shown + " (is abstract)");
  }
  // The concrete class.
  if (std::string lenient = ClassLoader::resolveTypeNameLenient(candidate, scope, token); !lenient.empty()) {
    candidate = std::move(lenient);
  }
  if (candidate.find("__T_") != std::string::npos && !ocd::hasDot(candidate)) {
    std::string display;
    if (ClassLoader::genericInstanceDisplayName(candidate, display)) {
      const std::size_t open = display.find('<');
      const std::size_t dot = display.substr(0, open).rfind('.');
      // An instance of a class nested in another is qualified by its outer
      // class: it stands in the outer class's package.
      if (dot != std::string::npos) {
        const std::string qualifier = display.substr(0, dot);
        const std::string package = scope->packageOfType(candidate);
        const bool nested = qualifier != package && (package.empty() || qualifier.starts_with(package + "."));
        if (!nested || !package.empty()) candidate = (nested ? package : qualifier) + "." + candidate;
      }
    }
  }
  const std::string concreteClassName = candidate;
  const std::string classSimpleName = simpleTypeName(concreteClassName);
  // Construction, or a routing of the call.
  const bool isClass = !qualifiedCallee.empty() || ocd::hasDot(calleeName);
  if (!isClass) {
    // 12.1 An upper-case bare name that is neither a class nor a function.
    std::string simple = calleeName.substr(0, calleeName.find('<'));
    if (const std::size_t dot = simple.rfind('.'); dot != std::string::npos) simple = simple.substr(dot + 1);
    if (!simple.empty() && simple.front() >= 'A' && simple.front() <= 'Z' && !ocd::hasDot(calleeName) &&
        !scope->isFunction(calleeName)) {
      throw CompilerException(token, "Unknown type " + calleeName, CompilerException::TypeErrorKind,
                              "ClassNotFoundException");
    }
    return routeOn();
  }
  // The class is loaded before its kind is asked: a built-in name is known
  // before its declarations are read, and an abstract class would pass.
  if (!ClassLoader::ensureClassLoaded(concreteClassName, scope, token)) {
    (void)ClassLoader::ensureClassLoaded(classSimpleName, scope, token);
  }
  // Interfaces and abstract classes are not built.
  if (scope->isInterface(concreteClassName) || scope->isInterface(classSimpleName)) {
    ocd::raiseTypeError(token, "cannot instantiate interface " + ocd::afterFirstDollar(classSimpleName) + " (is abstract)");
  }
  if (scope->isAbstractType(concreteClassName) || scope->isAbstractType(classSimpleName)) {
    throw CompilerException(token, "cannot instantiate abstract class " + ocd::afterFirstDollar(classSimpleName),
                            CompilerException::SyntaxErrorKind);
  }
  // String() and String(x) are texts, not constructions.
  if (isStringTypeName(classSimpleName) && site.arguments.size() <= 1 && lowerStringConstruction(site, result)) {
    return ConstructionRoute::Constructed;
  }
  // A primitive type's conversion declined only for calls no constructor of
  // the type takes (two or more arguments): nothing to construct.
  if (isPrimitiveScalarTypeName(classSimpleName)) ocd::raiseTypeError(token, "No matching constructor for " + classSimpleName);
  // The constructor overload.
  const bool hasConstructor = scope->hasDeclaredConstructor(concreteClassName);
  ConstructorOverload overload;
  if (hasConstructor) {
    const std::vector<ConstructorOverload> &overloads = scope->constructorOverloads(concreteClassName);
    bool chosen = false;
    if (overloads.size() == 1 && concreteClassName.find("__T_") == std::string::npos &&
        scope->isAccessibleFrom(concreteClassName, overloads.front().visibility)) {
      overload = overloads.front();
      chosen = true;
    }
    if (!chosen) chosen = selectConstructorOverloadForArguments(scope, concreteClassName, site.arguments, overload);
    if (!chosen) ocd::raiseTypeError(token, "No matching constructor for " + shownTypeName(classSimpleName));
    checkNotnullArguments(site.arguments, overload, classSimpleName, token);
  } else if (!site.arguments.empty()) {
    ocd::raiseTypeError(token, "class " + classSimpleName + " has no constructor (got " +
                                   std::to_string(site.arguments.size()) + " arguments)");
  }
  // Constructor call emission: the arguments, the allocation, the call.
  const std::string argumentText =
      hasConstructor ? ocd::constructorArgumentText(site, overload, classSimpleName) : std::string();
  ILGenContext &generation = site.context;
  // The site keeps the record of its class in a word of its own; an object
  // of the size the compiler lays the class out with is made inline.
  const std::string siteWord = "@.zolv_asite" + std::to_string(currentStringConstantPool().newAllocationSite());
  const std::uint64_t layoutWord = fixedLayoutWordOf(scope, concreteClassName);
  const std::uint64_t fixedBytes = layoutWord & 0xFFFF;
  const bool arrayCopy = hasConstructor &&
                         ClassLoader::resolveTypeName(concreteClassName, scope, token) == "zolv.collections.Array" &&
                         overload.parameterTypes.size() == 1 && irTypeOf(overload.parameterTypes.front()) == "i8*";
  const std::string classNameText = generation.stringConstant(concreteClassName).value;
  // A class whose slots the compiler knows, built by a constructor that
  // takes arguments: the object made from the class's constants is built by
  // the constructor's fresh entry. (A constructor without parameters, the
  // parser's default one among them, mostly writes nothing: its sites copy
  // the image.)
  LaidSiteObject laid;
  if (hasConstructor && !arrayCopy && !overload.parameterTypes.empty())
    laid = emitLaidConstructionSiteAllocation(generation, classNameText, siteWord, layoutWord,
                                              fixedSlotChecks(scope, concreteClassName));
  const std::string object =
      !laid.object.empty()
          ? laid.object
          : emitConstructionSiteAllocation(generation, classNameText, siteWord,
                                           fixedBytes == 0
                                               ? 0
                                               : (object_field_layout::kFixedSlotsOffset + fixedBytes + 15) / 16 * 16);
  // Without room for the object the OutOfMemoryError is pending: the
  // constructor is skipped, and the error goes to the innermost handler or
  // on to the caller's pending-error test with the null object.
  const bool handled = generation.hasExceptionHandler() || generation.hasErrorTarget();
  const std::string made = generation.newLabel("object_made");
  const std::string notMade = generation.newLabel("object_not_made");
  const std::string isNull = generation.newTemporary();
  generation.emit(isNull + " = icmp eq i8* " + object + ", null");
  generation.emit("br i1 " + isNull + ", label %" + notMade + ", label %" + made +
                  ", !prof !{!\"branch_weights\", i32 1, i32 2000}");
  generation.emitLabel(notMade);
  std::string joined;
  if (handled) {
    generation.emitBranchToErrorHandler();
  } else {
    joined = generation.newLabel("object_ready");
    generation.emit("br label %" + joined);
  }
  generation.emitLabel(made);
  if (arrayCopy) {
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca i8*");
    generation.emit("store volatile i8* " + object + ", i8** " + slot);
    emitUpdateCurrentCallSite(generation, token);
    generation.emit("call void @zolv_collections_Array_copyCtor(i8* " + object + ", " + argumentText + ")");
    generation.emit("store volatile i8* null, i8** " + slot);
  } else if (hasConstructor) {
    emitUpdateCurrentCallSite(generation, token);
    const std::string constructor = ocd::constructorSymbol(scope, concreteClassName, true, overload.overloadIndex);
    const std::string call = "(i8* " + object + (argumentText.empty() ? "" : ", " + argumentText) + ")";
    if (laid.object.empty()) {
      generation.emit("call void @" + constructor + call);
    } else {
      // The fresh object by the fresh entry, any other by the constructor.
      const std::string fresh = generation.newLabel("object_fresh");
      const std::string general = generation.newLabel("object_general");
      const std::string built = generation.newLabel("object_built");
      generation.emit("br i1 " + laid.fresh + ", label %" + fresh + ", label %" + general);
      generation.emitLabel(fresh);
      generation.emit("call void @" + std::string(freshConstructorPrefix) + constructor + call);
      generation.emit("br label %" + built);
      generation.emitLabel(general);
      generation.emit("call void @" + constructor + call);
      generation.emit("br label %" + built);
      generation.emitLabel(built);
    }
  }
  if (!joined.empty()) {
    generation.emit("br label %" + joined);
    generation.emitLabel(joined);
  }
  result = makeILValue("i8*", object);
  return ConstructionRoute::Constructed;
}

namespace object_construction_detail {

// The name contains the class word and names that library class (an
// instance of it) or a subclass of it.
bool namesCollectionClass(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &name,
                          std::string_view word) {
  if (name.find(word) == std::string::npos) return false;
  const std::string library = "zolv.collections." + std::string(word);
  return canonicalCollectionTypeName(scope, token, name) == library ||
         scope->isSameOrSubclassOf(name.substr(0, name.find('<')), library);
}

} // namespace object_construction_detail

std::int32_t collectionElementParameter(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                        const std::string &receiverType, const std::string &owner,
                                        const std::string &methodName, const MethodOverload &overload) {
  namespace ce = collection_elements;
  if (!scope || overload.parameterTypes.empty() || !ce::isElementMethodName(methodName)) return -1;
  // A native method, or any method reached on an instance of a generic class
  // whose methods the runtime implements.
  if (!overload.isNative && !genericInstanceHasNativeMethods(scope, token, receiverType) &&
      !genericInstanceHasNativeMethods(scope, token, owner))
    return -1;
  bool collection = false;
  for (std::string_view word : ce::kElementClasses) {
    collection = collection || ocd::namesCollectionClass(scope, token, receiverType, word) ||
                 ocd::namesCollectionClass(scope, token, owner, word);
  }
  if (!collection) return -1;
  return ce::elementParameterIndex(methodName, overload.parameterTypes.size());
}

// ---- Implicit-this method calls ------------------------------------------------------------------------------

bool lowerImplicitThisCall(CallSite &site, ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const std::string &name = site.calleeName;
  // The class of this.
  if (!scope || !scope->isVariableDeclared("this")) return false;
  std::string thisType = scope->variableType("this");
  if (thisType.empty() || thisType == AutoTypedMarker) return false;
  thisType = instantiateTypeNameOrKeep(thisType, scope, token);
  // The method.
  MethodCallTarget target;
  target.receiverType = thisType;
  target.methodName = name;
  if (!findMethodOverload(site, thisType, name, target.owner, target.overload)) {
    // A function of the name may still take the names.
    if (!scope->isFunction(name) && onlyArgumentNamesUnbound(site, thisType, name)) {
      raiseOnUnknownArgumentName(site, thisType, name, shownTypeName(thisType) + "." + name);
      ocd::raiseTypeError(token, "Invalid named arguments for " + shownTypeName(thisType) + "." + name);
    }
    return false;
  }
  if (target.overload.isStatic) return false;
  if (target.owner.empty()) target.owner = thisType;
  // The receiver.
  target.receiver = emitTypedFieldLoad("this", token);
  if (target.receiver.type != "i8*") ocd::raiseTypeError(token, "Invalid implicit receiver for method '" + name + "'");
  result = emitMethodCallCore(site, target);
  return true;
}

bool findMethodOverload(const CallSite &site, const std::string &type, const std::string &name, std::string &owner,
                        MethodOverload &overload) {
  return resolveMemberCallOverload(site, type, name, false, owner, overload);
}

ILValue emitMethodCallCore(CallSite &site, const MethodCallTarget &target) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const std::string &name = target.methodName;
  const MethodOverload &overload = target.overload;
  const std::string &owner = target.owner;
  // Notnull checks.
  checkNotnullArguments(site.arguments, overload, target.receiverType + "." + name, token);
  // The count (a named-variadic method takes any).
  if (!overload.namedVariadic) {
    std::size_t required = 0;
    for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
      if (overload.positionalVariadic && overload.positionalVariadicIndex == static_cast<std::int32_t>(i)) continue;
      if (i >= overload.defaultValues.size() || overload.defaultValues[i].empty()) ++required;
    }
    if ((!overload.positionalVariadic && site.arguments.size() > overload.parameterTypes.size()) ||
        site.arguments.size() < required) {
      ocd::raiseTypeError(token, "method " + target.receiverType + "." + name + " expects " +
                                     std::to_string(overload.parameterTypes.size()) + " arguments (got " +
                                     std::to_string(site.arguments.size()) + ")");
    }
  }
  // A Logger call below the compile-time level: nothing is emitted, not even its arguments.
  if (isLoggerReceiver(scope, token, owner, name)) {
    markInnermostFlagTrue(LogCompileOptions::unitLoggingReferences);
    if (isLogLevelSuppressed(name)) return makeILValue("void", "");
  }
  // The arguments, through the one binder of every call, after the receiver;
  // kept unboxed as well for a reflective invocation.
  if (!overload.isNative) ocd::checkBoundArgumentTypes(site, overload, name, false);
  MethodCallLowering call(target);
  call.argumentListText = overload.isStatic ? std::string() : "i8* " + target.receiver.value;
  const std::int32_t element =
      collectionElementParameter(scope, token, target.receiverType, owner, name, overload);
  // A plain string literal first argument of a callee that only reads it
  // is its pooled constant.
  const ReadOnlyCallee readOnly = readOnlyLiteralCallee(site, target);
  std::optional<ReadOnlyLiteralArgument> literal;
  if (readOnly != ReadOnlyCallee::None && !site.arguments.empty() && site.arguments.front().name.empty())
    literal.emplace(site.arguments.front().value.get());
  // A String argument of the library's append of a builder, typed before it
  // is lowered.
  const std::string argumentType = readOnly == ReadOnlyCallee::LibraryMethod && literal && site.arguments.front().value
                                       ? inferExpressionType(site.arguments.front().value)
                                       : std::string();
  const bool stringArgument = simpleTypeName(argumentType) == "String";
  call.intPiece = argumentType == "Int";
  // A native writes an object through each out parameter: a slot of its
  // own, which the variable takes as its type after the call.
  const bool boxedOut = writesBoxedOuts(overload);
  std::vector<BoxedOutSlot> outSlots;
  const std::string bound = emitCallArguments(scope, token, site.arguments, overload, name, &call.deferredArguments,
                                              element, boxedOut ? &outSlots : nullptr);
  if (stringArgument && literal && !literal->shared()) call.textPiece = true;
  if (literal && literal->shared()) {
    call.sharedLiteral = literal->value();
    call.readOnlyMethod = readOnly == ReadOnlyCallee::LibraryMethod;
    if (call.readOnlyMethod) {
      // What the runtime string of the constant holds: its bytes up to the
      // first NUL, one character for each byte that begins one (as the
      // runtime counts them).
      const std::string text = literal->text();
      const std::size_t bytes = std::min(text.find('\0'), text.size());
      std::int64_t characters = 0;
      for (std::size_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
      call.sharedLiteralBytes = static_cast<std::int64_t>(bytes);
      call.sharedLiteralCharacters = characters;
      call.sharedLiteralText = text.substr(0, bytes);
    }
  }
  literal.reset();
  if (!bound.empty()) call.argumentListText += call.argumentListText.empty() ? bound : ", " + bound;
  // The symbol, with its overload suffix (never on a built-in native).
  call.returnIRType = irTypeOf(overload.returnType);
  const std::string &receiverType = target.receiverType;
  call.methodSymbol = resolveMethodCallSymbol(scope, token, receiverType, owner, name, overload);
  if (!findBuiltinNativeMethodForReceiver(scope, token, receiverType, owner, name, overload)) {
    call.methodSymbol += duplicateSuffix(
        overloadIndexFor(scope, resolveReceiverTypeName(scope, token, receiverType, owner), name, overload));
  }
  // The call: arguments packed by name or into a variadic parameter take
  // their own forms; the others an interface's, else their dispatch kind's.
  bool isPacked = overload.positionalVariadic || overload.namedVariadic;
  for (const CallArgument &argument : site.arguments) isPacked = isPacked || !argument.name.empty();
  // A null receiver, tested after the arguments as in any call: a method of
  // the program's classes never runs with a null this (natives test their
  // receivers themselves).
  const bool testsReceiver = !target.nullableReceiverType.empty() && !overload.isStatic && !overload.isNative;
  NullReceiverGuard guard(site.context, testsReceiver ? target.receiver : makeILValue("void", ""), token,
                          NullMemberAccess::Call, target.nullableReceiverType, name);
  if (boxedOut) {
    emitUpdateCurrentCallSite(site.context, token);
    // A map's _tryGet, which a program's class extending the map may
    // declare again: that one runs for an object of such a class (a call
    // through super reaches the native).
    if (name == "_tryGet" && !target.throughSuper && !target.calledThroughType && !overload.isStatic &&
        overload.parameterTypes.size() == 2 && outSlots.size() == 1 && call.deferredArguments.size() == 1 &&
        call.returnIRType == "i1" && target.receiver.type == "i8*" && scope &&
        !scope->isFinalClass(receiverType)) {
      MapLookupCall lookup;
      lookup.node = &site.node;
      lookup.map = target.receiver;
      lookup.key = makeILValue(call.deferredArguments.front().irType, call.deferredArguments.front().value);
      lookup.keyType = overload.parameterTypes[0];
      lookup.valueType = overload.parameterTypes[1];
      lookup.slot = outSlots.front().slot;
      const MapLookupAnswer answer = emitOverridableMapLookup(lookup, [&] {
        const std::string found = site.context.newTemporary();
        site.context.emit(found + " = call i1 @" + call.methodSymbol + "(" + call.argumentListText + ")");
        return found;
      });
      return guard.finish(emitBoxedOutStores(makeILValue("i1", answer.found), outSlots));
    }
    return guard.finish(emitNativeCallWithBoxedOuts(call.methodSymbol, call.returnIRType, call.argumentListText, outSlots));
  }
  if (isPacked) return guard.finish(emitPackedMethodCall(site, call));
  ILValue result;
  if (emitInterfaceMethodCall(site, call, result)) return guard.finish(result);
  return guard.finish(emitDispatchedMethodCall(site, call));
}

} // namespace zolv::compiler
