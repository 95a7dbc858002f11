// The class in which a member call's method is looked up, tried through the
// variants of the receiver's static type (its generated instance, its
// resolved name, its base before "__T_", its canonical name), and the calls
// of generic methods met on the way, which are specialised per call.
#include "compiler/codegen/calls/CallLowering.h"

#include <set>

#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace method_owner_search_detail {

bool contains(const std::string &text, std::string_view part) { return text.find(part) != std::string::npos; }

// The instance a generic name stands for, or the name when instantiating fails.
std::string instanceOrSelf(const CallSite &site, const std::string &name) {
  try {
    std::string instance = ClassLoader::instantiateTypeName(name, site.node.context, site.node.token);
    return instance.empty() ? name : instance;
  } catch (const std::exception &) {
    return name;
  }
}

} // namespace method_owner_search_detail

namespace mos = method_owner_search_detail;

ILValue emitGenericMethodCall(CallSite &site, const std::string &ownerClass, const std::string &receiverType,
                              const std::string &methodName, bool isStatic, const ILValue &receiver) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  // A receiver written with its generic arguments specialises against
  //    them when it names the owner.
  std::string owner = ownerClass;
  if (!isStatic && scope && !receiverType.empty() && (mos::contains(receiverType, "<") || mos::contains(receiverType, "__T_"))) {
    const std::string resolvedOwner = ClassLoader::resolveTypeName(ownerClass, scope, token);
    if (!resolvedOwner.empty() && resolvedOwner == ClassLoader::resolveTypeName(receiverType, scope, token)) {
      owner = receiverType;
    }
  }
  // The concrete method for this call.
  const GenericFunctionSpec spec = specializeGenericMethodCall(scope, owner, methodName, site.node.children, token,
                                                               isStatic, site.explicitTypeArguments);
  // Its overload record, the notnull checks and the arguments.
  MethodOverload overload;
  overload.parameterNames = spec.parameterNames;
  overload.parameterTypes = spec.parameterTypes;
  overload.notnullBits = spec.notnullFlags;
  overload.passingModes.assign(spec.passingModes.begin(), spec.passingModes.end());
  overload.defaultValues = spec.defaultValues;
  overload.returnType = spec.returnType;
  overload.isStatic = spec.isStatic;
  overload.isNative = spec.isNative;
  overload.positionalVariadic = spec.positionalVariadic;
  overload.positionalVariadicIndex = spec.positionalVariadicIndex;
  overload.namedVariadic = spec.namedVariadic;
  overload.namedVariadicIndex = spec.namedVariadicIndex;
  const std::string displayKey = ownerClass + "." + methodName;
  checkNotnullArguments(site.arguments, overload, displayKey, token);
  // The receiver first, then the arguments.
  std::string argumentText = isStatic ? std::string() : "i8* " + receiver.value;
  const std::string bound = emitCallArguments(scope, token, site.arguments, overload, displayKey);
  if (!bound.empty()) argumentText += (argumentText.empty() ? "" : ", ") + bound;
  // The result type, instantiated when generic.
  std::string returnType = spec.returnType;
  if (mos::contains(returnType, "<")) returnType = ClassLoader::instantiateTypeName(returnType, scope, token);
  const std::string irType = irTypeOf(returnType);
  // The symbol; an element-typed sort for the list's own sort.
  std::string symbol = spec.symbolName;
  if (!isStatic && methodName == "sort" && symbol == "zolv_collections_ArrayList_sort") {
    symbol = sortRoutineFor(ownerClass.empty() ? receiverType : ownerClass);
  }
  // The call.
  ILGenContext &generation = site.context;
  emitUpdateCurrentCallSite(generation, token);
  // A generic method is bound where it is called: a subclass's own
  //    declaration, specialised for the same arguments, is chosen by the
  //    receiver's class at run time, the most derived class first. A class
  //    with generic parameters of its own takes part through its generated
  //    instances (each with its own fields and their kinds); the template
  //    itself is no class an object has, and its code reads fields as the
  //    template types them, so it is never chosen.
  const auto isTemplate = [&scope, &token](const std::string &type) {
    if (mos::contains(type, "<") || mos::contains(type, "__T_")) return false;
    std::vector<std::string> names;
    std::vector<std::string> arguments;
    (void)ClassLoader::genericSignatureOf(type, scope, token, names, arguments);
    return !names.empty() && arguments.empty();
  };
  // A class below the owner through its own chain of superclasses, each
  //    generic one by its instance: the instances of one template over
  //    other arguments are not below each other.
  const auto extendsOwner = [&](const std::string &type) {
    if (scope->isInterface(owner)) return true;
    const std::string target = mos::instanceOrSelf(site, owner);
    std::string current = type;
    for (int guard = 0; guard < 256 && !current.empty(); ++guard) {
      current = scope->superClassOf(current);
      if (mos::contains(current, "<")) current = mos::instanceOrSelf(site, current);
      if (current == target || (!current.empty() && scope->qualifyTypeName(current) == scope->qualifyTypeName(target)))
        return true;
    }
    return false;
  };
  std::vector<std::pair<std::string, std::string>> overriders;  // (class, symbol)
  if (!isStatic && scope && receiver.type == "i8*" && !receiver.value.empty() && !isTemplate(owner)) {
    std::set<std::string> symbols{symbol};
    for (const std::string &type : scope->genericMethodOverriders(owner, methodName)) {
      if (isTemplate(type) || !extendsOwner(type)) continue;
      // A class that cannot take the call's arguments (an instance of a
      //    generic interface over other arguments) is not tested for.
      GenericFunctionSpec own;
      try {
        own = specializeGenericMethodCall(scope, type, methodName, site.node.children, token, false,
                                          site.explicitTypeArguments);
      } catch (const CompilerException &) {
        continue;
      }
      std::string ownReturn = own.returnType;
      if (mos::contains(ownReturn, "<")) ownReturn = ClassLoader::instantiateTypeName(ownReturn, scope, token);
      if (own.isStatic || irTypeOf(ownReturn) != irType || own.parameterTypes.size() != spec.parameterTypes.size()) {
        continue;
      }
      bool sameParameters = true;
      for (std::size_t i = 0; i < own.parameterTypes.size(); ++i)
        sameParameters = sameParameters && irTypeOf(own.parameterTypes[i]) == irTypeOf(spec.parameterTypes[i]);
      if (!sameParameters || !symbols.insert(own.symbolName).second) continue;
      std::string qualified = scope->qualifyTypeName(type);
      overriders.emplace_back(qualified.empty() ? type : qualified, own.symbolName);
    }
  }
  if (!overriders.empty()) {
    const std::string end = generation.newLabel("generic_dispatch_end");
    std::vector<std::pair<std::string, std::string>> arrivals;  // (value, block)
    const auto callInBlock = [&](const std::string &callee, const std::string &block) {
      generation.emitLabel(block);
      if (irType == "void") {
        generation.emit("call void @" + callee + "(" + argumentText + ")");
      } else {
        const std::string value = generation.newTemporary();
        generation.emit(value + " = call " + irType + " @" + callee + "(" + argumentText + ")");
        arrivals.emplace_back(value, block);
      }
      generation.emit("br label %" + end);
    };
    for (const auto &[type, callee] : overriders) {
      const ILValue className = generation.stringConstant(type);
      const std::string test = generation.newTemporary();
      generation.emit(test + " = call i1 @Zolv_isInstanceOf(i8* " + receiver.value + ", i8* " + className.value + ")");
      const std::string own = generation.newLabel("generic_dispatch_own");
      const std::string next = generation.newLabel("generic_dispatch_next");
      generation.emit("br i1 " + test + ", label %" + own + ", label %" + next);
      callInBlock(callee, own);
      generation.emitLabel(next);
    }
    const std::string declared = generation.newLabel("generic_dispatch_declared");
    generation.emit("br label %" + declared);
    if (scope->isInterface(owner)) {
      // An interface's declaration has no body: a receiver of no known
      //    implementing class is the TypeError of an interface call.
      generation.emitLabel(declared);
      emitUpdateCurrentCallSite(generation, token);
      const ILValue errorType = generation.stringConstant("TypeError");
      const ILValue message =
          generation.stringConstant("No runtime implementation for interface method " + owner + "." + methodName);
      generation.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
      if (irType != "void") {
        arrivals.emplace_back(irType == "double" ? "0.0" : irType == "i8*" ? "null" : "0", declared);
      }
      generation.emit("br label %" + end);
    } else {
      callInBlock(symbol, declared);
    }
    generation.emitLabel(end);
    if (irType == "void") return makeILValue("void", "");
    const std::string joined = generation.newTemporary();
    std::string line = joined + " = phi " + irType + " ";
    for (std::size_t i = 0; i < arrivals.size(); ++i)
      line += (i == 0 ? "" : ", ") + std::string("[") + arrivals[i].first + ", %" + arrivals[i].second + "]";
    generation.emit(line);
    return makeILValue(irType, joined);
  }
  if (irType == "void") {
    generation.emit("call void @" + symbol + "(" + argumentText + ")");
    return makeILValue("void", "");
  }
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call " + irType + " @" + symbol + "(" + argumentText + ")");
  return makeILValue(irType, result);
}

bool usesStaticGenericMethod(const std::shared_ptr<Context> &context, const std::string &methodName,
                             const std::vector<std::string> &explicitTypeArguments, const std::string &typeName) {
  if (typeName.empty() || !context || !context->hasGenericMethod(typeName, methodName)) return false;
  return !explicitTypeArguments.empty() || !context->hasMethod(typeName, methodName);
}

void emitSortCallForward(ILValue &result, CallSite &site, const std::string &ownerClass, const MethodCallTarget &target,
                         bool isStatic) {
  result = emitGenericMethodCall(site, ownerClass, target.receiverType, target.methodName, isStatic, target.receiver);
}

bool searchMethodOwner(CallSite &site, MethodCallTarget &target, bool isStatic, ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  if (!scope) return false;
  const std::string &method = target.methodName;
  const bool hasTypeArguments = !site.explicitTypeArguments.empty();
  const auto hasMethod = [&](const std::string &type) { return !type.empty() && scope->hasMethod(type, method); };
  const auto hasGeneric = [&](const std::string &type) {
    return !type.empty() && scope->hasGenericMethod(type, method);
  };
  const auto genericCall = [&](const std::string &owner) {
    emitSortCallForward(result, site, owner, target, isStatic);
    return true;
  };
  // Starting names.
  std::string lookupType = target.receiverType;
  const std::string probeName = lookupType;
  // The declared generic form's instance.
  if (mos::contains(lookupType, "__T_") || (mos::contains(lookupType, "<") && mos::contains(lookupType, ">"))) {
    const std::string instance = mos::instanceOrSelf(site, lookupType);
    if (mos::contains(instance, "__T_")) {
      (void)ClassLoader::ensureClassLoaded(instance, scope, token);
      if (hasMethod(instance)) lookupType = instance;
    }
  }
  // A generic name resolved by the class loader, or its packaged form.
  if (mos::contains(lookupType, "<")) {
    const std::string resolved = ClassLoader::resolveTypeName(lookupType, scope, token);
    if (!resolved.empty()) {
      (void)ClassLoader::ensureClassLoaded(resolved, scope, token);
      if (hasMethod(resolved)) {
        lookupType = resolved;
      } else if (const std::string package = scope->packageOfType(resolved); !package.empty()) {
        const std::string qualified = package + "." + resolved;
        (void)ClassLoader::ensureClassLoaded(qualified, scope, token);
        if (hasMethod(qualified)) lookupType = qualified;
      }
    }
  }
  // A generic method, first chance: explicit type arguments ask for one
  //    even when an ordinary method of the name exists.
  if (usesStaticGenericMethod(scope, method, site.explicitTypeArguments, lookupType)) return genericCall(lookupType);
  // The probe by argument types.
  std::string probeOwner;
  MethodOverload probeOverload;
  bool probeResolved = findMethodOverload(site, probeName, method, probeOwner, probeOverload);
  if (!probeResolved && probeName != lookupType) {
    probeResolved = findMethodOverload(site, lookupType, method, probeOwner, probeOverload);
  }
  // Instance variants, while the probe failed and the class lacks the method.
  if (!probeResolved && !hasMethod(lookupType)) {
    // 6.1 The generated instance of the name.
    const std::string instance = mos::instanceOrSelf(site, lookupType);
    if (mos::contains(instance, "__T_") || mos::contains(lookupType, "__T_")) {
      (void)ClassLoader::ensureClassLoaded(instance, scope, token);
      if (hasMethod(instance)) lookupType = instance;
    }
  }
  if (!probeResolved && !hasMethod(lookupType)) {
    // 6.2 The base class loaded, so that its methods are known.
    std::string base = ClassLoader::resolveTypeName(lookupType, scope, token);
    if (base.empty()) base = lookupType;
    base = base.substr(0, base.find("__T_"));
    base = base.substr(0, base.find('<'));
    if (base.empty()) {
      if (!scope->isKnownType(lookupType)) (void)ClassLoader::ensureClassLoaded(lookupType, scope, token);
    } else {
      (void)ClassLoader::ensureClassLoaded(base, scope, token);
    }
  }
  if (!probeResolved && !hasMethod(lookupType)) {
    // 6.3 The instance once more, now that the base is loaded.
    const std::string instance = ClassLoader::instantiateTypeName(lookupType, scope, token);
    if (!instance.empty() && instance != lookupType && hasMethod(instance)) lookupType = instance;
  }
  // 6.4 An instance whose method only its base class declares.
  if (!probeResolved && !hasMethod(lookupType) && mos::contains(lookupType, "__T_")) {
    const std::string base = lookupType.substr(0, lookupType.find("__T_"));
    if (hasMethod(base)) {
      lookupType = base;
    } else if (const std::string package = scope->packageOfType(base);
               !package.empty() && hasMethod(package + "." + base)) {
      lookupType = package + "." + base;
    }
  }
  // A generic method, second chance.
  if ((!probeResolved || hasTypeArguments) && hasGeneric(lookupType)) return genericCall(lookupType);
  // The canonical name, and a generic method declared under it.
  const std::string canonical = memberOwnerTypeName(scope, token, lookupType);
  if (!probeResolved && !canonical.empty() && canonical != lookupType) {
    probeResolved = findMethodOverload(site, canonical, method, probeOwner, probeOverload);
  }
  const bool instanceKnown = mos::contains(lookupType, "__T_") && (probeResolved || hasMethod(lookupType));
  if (!canonical.empty()) {
    if ((!instanceKnown || hasTypeArguments) && (!probeResolved || hasTypeArguments) && canonical != lookupType &&
        hasGeneric(canonical)) {
      return genericCall(canonical);
    }
    (void)ClassLoader::ensureClassLoaded(canonical, scope, token);
  }
  // Type arguments on a method that takes none.
  if (hasTypeArguments) {
    throw CompilerException(token, "Unknown generic method " + shownTypeName(lookupType) + "." + method,
                            CompilerException::TypeErrorKind);
  }
  // The ordinary overload search goes on from the lookup type.
  target.receiverType = lookupType;
  return false;
}

} // namespace zolv::compiler
