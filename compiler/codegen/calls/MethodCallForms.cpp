// The call instruction of a member call whose overload is chosen and whose
// arguments are lowered: a reflective invocation (interface methods, and the
// fallback of a virtual call), the implementor chain of a native interface
// method, the virtual call that asks the receiver's class for the
// implementation, the packed-argument forms, and the direct call.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/base/BuilderBlockLayout.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/base/PackedListLayout.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <set>
#include <utility>

namespace zolv::compiler {

namespace method_call_forms_detail {

// The zero a joined result takes on a path that produced none.
std::string zeroOfIrType(const std::string &irType) {
  if (irType == "double") return "0.0";
  if (irType == "i8*") return "null";
  return "0";
}

// "ret (i8*, p1, p2)*": the type of the implementation's address, the
// receiver first; an out parameter passes its storage address.
std::string implementationFunctionType(const MethodOverload &overload, const std::string &returnIrType) {
  std::string type = returnIrType + " (i8*";
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
    const std::string &parameter = overload.parameterTypes[i];
    const bool byReference = i < overload.passingModes.size() && overload.passingModes[i] == 1;
    type += ", " + (byReference ? primitiveStorageType(parameter, irTypeOf(parameter)) + "*" : irTypeOf(parameter));
  }
  return type + ")*";
}

// The call of a symbol with the call's argument text.
ILValue emitSymbolCall(ILGenContext &generation, const std::string &symbol, const std::string &argumentText,
                       const std::string &returnIrType) {
  if (returnIrType == "void") {
    generation.emit("call void @" + symbol + "(" + argumentText + ")");
    return makeILValue("void", "");
  }
  const std::string value = generation.newTemporary();
  generation.emit(value + " = call " + returnIrType + " @" + symbol + "(" + argumentText + ")");
  return makeILValue(returnIrType, value);
}

bool ownerIsInterface(const CallSite &site, const MethodCallLowering &call) {
  return site.node.context && site.node.context->isInterface(call.target.owner);
}

bool implementsInterfaceOverload(const std::shared_ptr<Context> &scope, const MethodOverload &candidate,
                                 const MethodOverload &declared) {
  if (candidate.isStatic || candidate.parameterTypes.size() != declared.parameterTypes.size()) return false;
  for (std::size_t i = 0; i < declared.parameterTypes.size(); ++i) {
    if (!typesEquivalentForBinding(scope, candidate.parameterTypes[i], declared.parameterTypes[i])) return false;
  }
  return typesEquivalentForBinding(scope, candidate.returnType, declared.returnType);
}

// The code of a result's IR kind that the runtime compares with the found
// method's (Zolv_resolveVirtualMethodResultSig).
int resultIrKindCode(const std::string &irType) {
  if (irType == "void") return 0;
  if (irType == "i64") return 1;
  if (irType == "double") return 2;
  if (irType == "i1") return 3;
  return 4;
}

// The target the site remembers for receivers of the receiver's type id in
// the registry's current generation, else null. Only an object (an aligned
// address above the raw values, then its tag) is matched; its type id is 0 until the runtime first resolved it, which no
// record holds.
std::string emitRememberedVirtualTarget(ILGenContext &generation, const std::string &receiver,
                                        const std::string &siteWord) {
  // A block of its own, so the join after it knows where its first arrival
  // comes from; the tests and the record's words, by the shared helper.
  const std::string entry = generation.newLabel("site_load");
  generation.emit("br label %" + entry);
  generation.emitLabel(entry);
  const std::string target = generation.newTemporary();
  generation.emit(target + " = call i8* @" + std::string(virtualTargetHelper) + "(i8* " + receiver + ", i8** " +
                  siteWord + ")");
  return target;
}

struct ImplementorCandidate {
  std::string qualifiedClassName;  // the class tested at run time
  std::string symbol;              // the implementation of its declaring owner
};

} // namespace method_call_forms_detail

namespace mcf = method_call_forms_detail;

bool typesEquivalentForBinding(const std::shared_ptr<Context> &context, const std::string &a, const std::string &b) {
  if (a == b) return true;
  if (!context) return false;
  if (genericTypeBaseText(a) == "Object" || genericTypeBaseText(b) == "Object") return true;
  return context->isAssignable(a, b) && context->isAssignable(b, a);
}

ILValue emitReflectiveMethodInvocation(CallSite &site, MethodCallLowering &call) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  ILGenContext &generation = site.context;
  // The boxed arguments, made here so that only this path pays for them.
  if (call.boxedArguments.empty()) {
    for (const LoweredArgument &argument : call.deferredArguments) {
      call.boxedArguments.push_back(
          emitBoxPrimitive(generation, makeILValue(argument.irType, argument.value), argument.typeName));
    }
  }
  // The argument list.
  const std::size_t count = call.boxedArguments.size();
  const std::string list = generation.newTemporary();
  std::string line = list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 " + std::to_string(count);
  for (const ILValue &boxed : call.boxedArguments) line += ", i8* " + boxed.value;
  generation.emit(line + ")");
  // The owner's classes loaded first; the name and the signature.
  emitJitTypeDependencies(scope, token, call.target.owner);
  const ILValue name = generation.stringConstant(call.target.methodName);
  const ILValue signature =
      generation.stringConstant(buildSignatureTypeList(scope, token, call.target.overload, count));
  // The invocation.
  const std::string result = generation.newTemporary();
  generation.emit(result + " = call i8* @Zolv_invokeReflectedMethodSig(i8* " + call.target.receiver.value + ", i8* " +
                  name.value + ", i8* " + signature.value + ", i8* " + list + ")");
  // The result in the method's own IR type.
  const std::string &irType = call.returnIRType;
  if (irType == "void") return makeILValue("void", "");
  if (irType != "i64" && irType != "double" && irType != "i1") return makeILValue("i8*", result);
  const ILValue field = generation.stringConstant("_value");
  const std::string value = generation.newTemporary();
  generation.emit(value + " = call " + irType + " @Zolv_getField_" + irType + "(i8* " +
                  result + ", i8* " + field.value + ")");
  return makeILValue(irType, value);
}

bool emitInterfaceMethodCall(CallSite &site, MethodCallLowering &call, ILValue &result) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const MethodCallTarget &target = call.target;
  if (!mcf::ownerIsInterface(site, call)) return false;
  // An ordinary instance call: the receiver's class finds the method and
  //    gives its address (a failure there is reported at this call).
  if (!target.overload.isStatic && !target.overload.isNative && !target.calledThroughType) {
    emitUpdateCurrentCallSite(site.context, token);
    result = target.receiver.type == "i8*" ? emitClassResolvedCall(site, call) : emitReflectiveMethodInvocation(site, call);
    return true;
  }
  // The implementor chain needs a receiver to test.
  if (target.receiver.type != "i8*" || target.receiver.value.empty()) return false;
  std::vector<mcf::ImplementorCandidate> candidates;
  std::set<std::string> seen;
  const auto consider = [&](const std::string &type, const std::string &owner, const MethodOverload &overload) {
    if (!mcf::implementsInterfaceOverload(scope, overload, target.overload)) return;
    std::string qualified = scope->qualifyTypeName(type);
    if (qualified.empty()) qualified = type;
    if (!seen.insert(qualified).second) return;
    std::string symbol = resolveMethodCallSymbol(scope, token, owner, owner, target.methodName, overload);
    if (!findBuiltinNativeMethodForReceiver(scope, token, owner, owner, target.methodName, overload)) {
      symbol += duplicateSuffix(overloadIndexFor(scope, owner, target.methodName, overload));
    }
    candidates.push_back({qualified, symbol});
  };
  // 2.1 The known implementors, in the Context's order.
  for (const std::string &type : scope->implementorsOf(target.owner)) {
    std::string owner;
    MethodOverload overload;
    if (scope->resolveMethodWithDefaults(type, target.methodName, owner, overload)) {
      consider(type, owner.empty() ? type : owner, overload);
    }
  }
  // 2.2 Else every class of the root's method table that declares the name.
  if (candidates.empty()) {
    const std::string ending = "." + target.methodName;
    std::set<std::string> owners;
    for (const auto &[key, overloads] : scope->methodTable()) {
      if (key.size() <= ending.size() || !key.ends_with(ending) || overloads.empty()) continue;
      const std::string owner = key.substr(0, key.size() - ending.size());
      if (!owners.insert(owner).second || scope->isInterface(owner)) continue;
      consider(owner, owner, overloads.front());
    }
  }
  if (candidates.empty()) return false;
  // 2.4-2.5 One class test per candidate, each leading to its direct call.
  ILGenContext &generation = site.context;
  const std::string end = generation.newLabel("iface_call_end");
  const std::string fail = generation.newLabel("iface_call_fail");
  std::vector<std::string> checks;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    checks.push_back(generation.newLabel(i == 0 ? std::string("iface_check_0") : "iface_check_" + std::to_string(i)));
  }
  generation.emit("br label %" + checks.front());
  std::vector<std::pair<std::string, std::string>> arrivals;  // (value, block)
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string callLabel = generation.newLabel("iface_call_" + std::to_string(i));
    const std::string &next = i + 1 < candidates.size() ? checks[i + 1] : fail;
    generation.emitLabel(checks[i]);
    const ILValue className = generation.stringConstant(candidates[i].qualifiedClassName);
    const std::string test = generation.newTemporary();
    generation.emit(test + " = call i1 @Zolv_isInstanceOf(i8* " + target.receiver.value + ", i8* " + className.value +
                    ")");
    generation.emit("br i1 " + test + ", label %" + callLabel + ", label %" + next);
    generation.emitLabel(callLabel);
    const ILValue value = mcf::emitSymbolCall(generation, candidates[i].symbol, call.argumentListText, call.returnIRType);
    if (call.returnIRType != "void") arrivals.emplace_back(value.value, callLabel);
    generation.emit("br label %" + end);
  }
  // 2.6 No candidate's class: the TypeError, and the zero value.
  generation.emitLabel(fail);
  emitUpdateCurrentCallSite(generation, token);
  const ILValue errorType = generation.stringConstant("TypeError");
  const ILValue message = generation.stringConstant("No runtime implementation for interface method " + target.owner +
                                                    "." + target.methodName);
  generation.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  generation.emit("br label %" + end);
  generation.emitLabel(end);
  // 2.7 The joined result.
  if (call.returnIRType == "void") {
    result = makeILValue("void", "");
    return true;
  }
  const std::string joined = generation.newTemporary();
  std::string line = joined + " = phi " + call.returnIRType + " ";
  for (const auto &[value, block] : arrivals) line += "[" + value + ", %" + block + "], ";
  generation.emit(line + "[" + mcf::zeroOfIrType(call.returnIRType) + ", %" + fail + "]");
  result = makeILValue(call.returnIRType, joined);
  return true;
}

ILValue emitDispatchedMethodCall(CallSite &site, MethodCallLowering &call) {
  const TokenPtr &token = site.node.token;
  const MethodCallTarget &target = call.target;
  ILGenContext &generation = site.context;
  // The dispatch kind.
  const DispatchKind kind = classifyMethodCall(site, target);
  // The call site, whatever the kind.
  emitUpdateCurrentCallSite(generation, token);
  // Every kind but a virtual one calls the symbol.
  if (kind != DispatchKind::Virtual) {
    return mcf::emitSymbolCall(generation, call.methodSymbol, call.argumentListText, call.returnIRType);
  }
  // Virtual: the receiver's class gives its implementation's address, or
  //    the method is invoked reflectively.
  return emitClassResolvedCall(site, call);
}

namespace method_call_forms_detail {

// The longest literal an append writes with its bytes as constants.
constexpr std::int64_t kLargestInlineAppend = 64;

// The library's append of a literal to a builder of exactly the class
// `owner`, written here as the runtime writes it, while no language thread
// has started (no lock is needed then): the builder's `_buffer` holds the
// block the runtime found to be some builder's own lately
// (Zolv_stringBuilderTrustedBlocks), the block is this builder's, holds its
// whole text (`_bytes`) and has room for the piece. Then the piece's bytes
// go past the text, the text's bytes and characters grow by the counts the
// compiler made, and the code goes on at `done`; any other case goes to
// `general` with nothing written. False, with nothing written, when the
// class's slots are not where this code needs them or the piece is long.
bool emitBuilderAppendInline(ILGenContext &generation, const std::shared_ptr<Context> &scope,
                             const std::string &owner, const std::string &builder, const std::string &text, std::int64_t characters, const std::string &done,
                             const std::string &general) {
  namespace field_layout = zolv::object_field_layout;
  namespace block_layout = zolv::builder_block_layout;
  const std::uint64_t layoutWord = fixedLayoutWordOf(scope, owner);
  const FixedFieldPlace buffer = fixedFieldPlace(scope, owner, "_buffer");
  const FixedFieldPlace bytes = fixedFieldPlace(scope, owner, "_bytes");
  const auto length = static_cast<std::int64_t>(text.size());
  if (layoutWord == 0 || buffer.offset == 0 || bytes.offset == 0 || length > kLargestInlineAppend) return false;
  const auto temporary = [&](const std::string &instruction) {
    const std::string value = generation.newTemporary();
    generation.emit(value + " = " + instruction);
    return value;
  };
  const auto branch = [&](const std::string &condition, const std::string &next) {
    generation.emit("br i1 " + condition + ", label %" + next + ", label %" + general + kLikelyFirstBranch);
    generation.emitLabel(next);
  };
  // The flag is read without ordering, as for a first write of a field in
  // place: a thread that reads it clear is the only one running language
  // code, and one that reads it set takes the runtime's road, which locks.
  const std::string started = temporary("load atomic i8, i8* @Zolv_runtimeThreadsStarted monotonic, align 1");
  branch(temporary("icmp eq i8 " + started + ", 0"), generation.newLabel("builder_alone"));
  const std::string word = emitLoadAtOffset(generation, builder, field_layout::kObjectLayoutWordOffset, "i64", true);
  const std::string shifted = temporary("lshr i64 " + word + ", " + std::to_string(field_layout::kObjectLayoutWordShift));
  branch(temporary("icmp eq i64 " + shifted + ", " + std::to_string(static_cast<std::int64_t>(layoutWord))),
         generation.newLabel("builder_layout"));
  const std::string bufferKind =
      emitLoadAtOffset(generation, builder, buffer.kindOffset, "i8", false, kFieldKindTag);
  const std::string bytesKind =
      emitLoadAtOffset(generation, builder, bytes.kindOffset, "i8", false, kFieldKindTag);
  const std::string pointerKind =
      temporary("icmp eq i8 " + bufferKind + ", " + std::to_string(field_layout::kKindPointer));
  const std::string integerKind = temporary("icmp eq i8 " + bytesKind + ", " + std::to_string(field_layout::kKindI64));
  branch(temporary("and i1 " + pointerKind + ", " + integerKind), generation.newLabel("builder_kinds"));
  const std::string block =
      emitLoadAtOffset(generation, builder, buffer.offset, "i8*", false, kFieldValueTag);
  const std::string present = temporary("icmp ne i8* " + block + ", null");
  branch(present, generation.newLabel("builder_buffer"));
  const std::string slots = "[2 x i8*], [2 x i8*]* @Zolv_stringBuilderTrustedBlocks, i64 0, i64 ";
  const std::string first = temporary("load i8*, i8** getelementptr inbounds (" + slots + "0), align 8");
  const std::string second = temporary("load i8*, i8** getelementptr inbounds (" + slots + "1), align 8");
  const std::string isFirst = temporary("icmp eq i8* " + block + ", " + first);
  const std::string isSecond = temporary("icmp eq i8* " + block + ", " + second);
  branch(temporary("or i1 " + isFirst + ", " + isSecond), generation.newLabel("builder_block"));
  const std::string blockOwner = emitLoadAtOffset(generation, block, block_layout::kOwnerOffset, "i8*");
  const std::string capacity = emitLoadAtOffset(generation, block, block_layout::kCapacityOffset, "i64");
  const std::string used = emitLoadAtOffset(generation, block, block_layout::kUsedOffset, "i64");
  const std::string textBytes =
      emitLoadAtOffset(generation, builder, bytes.offset, "i64", false, kFieldValueTag);
  const std::string own = temporary("icmp eq i8* " + blockOwner + ", " + builder);
  const std::string whole = temporary("icmp eq i64 " + used + ", " + textBytes);
  // used <= capacity holds for every block, so the room never wraps.
  const std::string room = temporary("sub i64 " + capacity + ", " + used);
  const std::string fits = temporary("icmp uge i64 " + room + ", " + std::to_string(length));
  branch(temporary("and i1 " + temporary("and i1 " + own + ", " + whole) + ", " + fits),
         generation.newLabel("builder_write"));
  if (length > 0) {
    const std::string at = temporary("add i64 " + used + ", " + std::to_string(block_layout::kTextOffset));
    const std::string address = temporary("getelementptr inbounds i8, i8* " + block + ", i64 " + at);
    const std::string vector = "<" + std::to_string(length) + " x i8>";
    std::string constant = vector + " <";
    for (std::size_t i = 0; i < text.size(); ++i)
      constant += (i == 0 ? "i8 " : ", i8 ") + std::to_string(static_cast<int>(static_cast<signed char>(text[i])));
    constant += ">";
    const std::string typed = temporary("bitcast i8* " + address + " to " + vector + "*");
    generation.emit("store " + constant + ", " + vector + "* " + typed + ", align 1");
  }
  const std::string grown = temporary("add i64 " + used + ", " + std::to_string(length));
  emitStoreAtOffset(generation, block, block_layout::kUsedOffset, "i64", grown);
  const std::string counted = emitLoadAtOffset(generation, block, block_layout::kCodePointsOffset, "i64");
  emitStoreAtOffset(generation, block, block_layout::kCodePointsOffset, "i64",
                    temporary("add i64 " + counted + ", " + std::to_string(characters)));
  emitStoreAtOffset(generation, builder, bytes.offset, "i64", grown, kFieldValueTag);
  generation.emit("br label %" + done);
  return true;
}

// The built-in String natives that only read their text arguments during
// the call and return a truth value or a position.
bool isReadOnlyTextNative(const MethodCallTarget &target) {
  static constexpr std::string_view methods[] = {"contains", "indexOf", "lastIndexOf"};
  const MethodOverload &overload = target.overload;
  if (!overload.isNative || overload.isStatic || (target.owner != "String" && target.owner != "zolv.String"))
    return false;
  for (std::string_view method : methods)
    if (target.methodName == method) return true;
  return false;
}

} // namespace method_call_forms_detail

// Whether the call's first argument, when it is a plain string literal, may
// be passed uncopied: to a read-only native, or to a builder's append (its
// library implementation copies the text's bytes and keeps nothing; a
// virtual call tests that it reached that implementation).
ReadOnlyCallee readOnlyLiteralCallee(const CallSite &site, const MethodCallTarget &target) {
  const MethodOverload &overload = target.overload;
  if (overload.positionalVariadic || overload.namedVariadic || target.calledThroughType) return ReadOnlyCallee::None;
  if (mcf::isReadOnlyTextNative(target)) {
    if (site.node.context && site.node.context->isInterface(target.owner)) return ReadOnlyCallee::None;
    return classifyMethodCall(site, target) == DispatchKind::Virtual ? ReadOnlyCallee::None : ReadOnlyCallee::Native;
  }
  const bool builder = target.owner == "zolv.StringBuilder" || target.owner == "zolv.StringBuilderSync";
  if (builder && target.methodName == "append" && !overload.isNative && !overload.isStatic &&
      overload.parameterTypes.size() == 1 && simpleTypeName(overload.parameterTypes.front()) == "Object" &&
      site.arguments.size() == 1)
    return ReadOnlyCallee::LibraryMethod;
  return ReadOnlyCallee::None;
}

void copySharedLiteralArgument(ILGenContext &generation, MethodCallLowering &call) {
  if (call.sharedLiteral.empty()) return;
  const std::string shared = std::exchange(call.sharedLiteral, std::string());
  const std::string copy = generation.newTemporary();
  generation.emit(copy + " = call i8* @Zolv_stringDuplicate(i8* " + shared + ")");
  // The argument entries that are the constant, and only those: "i8* %t5"
  // ends at a comma or the end, never inside "i8* %t55".
  const std::string entry = "i8* " + shared;
  std::string &text = call.argumentListText;
  for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at)) {
    const std::size_t after = at + entry.size();
    if ((at == 0 || text[at - 1] == ' ') && (after == text.size() || text[after] == ',')) {
      text.replace(at, entry.size(), "i8* " + copy);
      at += 4 + copy.size();
    } else {
      at = after;
    }
  }
  for (LoweredArgument &argument : call.deferredArguments)
    if (argument.value == shared) argument.value = copy;
}

ILValue emitClassResolvedCall(CallSite &site, MethodCallLowering &call) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const MethodCallTarget &target = call.target;
  ILGenContext &generation = site.context;
  // The receiver's class gives the implementation's address (remembered by
  // the site for the last type id, else asked of the runtime, which caches it
  // per class, name and signature), else the method is invoked
  // reflectively. Where an implementation may declare a result of another IR
  // kind than the declared one, the runtime also checks the found method's
  // result kind and answers no address on a mismatch.
  const ILValue name = generation.stringConstant(target.methodName);
  // A method with out parameters is found by all its parameters (the out
  // ones are no deferred arguments), and is never invoked reflectively: that
  // could not write the caller's variables.
  const bool hasOut = std::find(target.overload.passingModes.begin(), target.overload.passingModes.end(), 1) !=
                      target.overload.passingModes.end();
  const std::size_t count = hasOut ? target.overload.parameterTypes.size() : call.deferredArguments.size();
  const ILValue signature = generation.stringConstant(buildSignatureTypeList(scope, token, target.overload, count));
  const std::string resolveArguments = "(i8* " + target.receiver.value + ", i8* " + name.value + ", i8* " +
                                       signature.value + ", i64 " + std::to_string(count);
  const std::string siteWord = newVirtualSiteWord();
  const std::string remembered = mcf::emitRememberedVirtualTarget(generation, target.receiver.value, siteWord);
  const std::string hit = generation.currentBlockLabel();
  const std::string ask = generation.newLabel("site_ask");
  const std::string asked = generation.newLabel("site_resolved");
  const std::string haveTarget = generation.newTemporary();
  generation.emit(haveTarget + " = icmp ne i8* " + remembered + ", null");
  generation.emit("br i1 " + haveTarget + ", label %" + asked + ", label %" + ask + kLikelyFirstBranch);
  generation.emitLabel(ask);
  const std::string resolved = generation.newTemporary();
  if (target.overload.isNative || directResultIsSound(scope, target.overload)) {
    generation.emit(resolved + " = call i8* @Zolv_resolveVirtualMethodAtSite" + resolveArguments + ", i8** " + siteWord +
                    ")");
  } else {
    generation.emit(resolved + " = call i8* @Zolv_resolveVirtualMethodResultAtSite" + resolveArguments + ", i64 " +
                    std::to_string(mcf::resultIrKindCode(call.returnIRType)) + ", i8** " + siteWord + ")");
  }
  generation.emit("br label %" + asked);
  generation.emitLabel(asked);
  const std::string address = generation.newTemporary();
  generation.emit(address + " = phi i8* [" + remembered + ", %" + hit + "], [" + resolved + ", %" + ask + "]");
  const std::string end = generation.newLabel("class_call_end");
  // A literal passed uncopied: the library's own implementation, which
  // only reads it, is called with the constant; any other gets a copy.
  // A String or Int value appended by the library's own append: written in
  // place by the runtime when it fits, the method called otherwise.
  const bool textPiece = (call.textPiece || call.intPiece) && call.sharedLiteral.empty() &&
                         call.returnIRType == "i8*" && call.deferredArguments.size() == 1 &&
                         call.deferredArguments.front().irType == "i8*";
  std::string readOnlyLabel;
  ILValue readOnlyValue;
  if ((!call.sharedLiteral.empty() && call.readOnlyMethod) || textPiece) {
    const std::string isOwn = generation.newTemporary();
    generation.emit(isOwn + " = icmp eq i8* " + address + ", bitcast (" +
                    mcf::implementationFunctionType(target.overload, call.returnIRType) + " @" + call.methodSymbol +
                    " to i8*)");
    readOnlyLabel = generation.newLabel("class_read_only");
    const std::string other = generation.newLabel("class_other");
    generation.emit("br i1 " + isOwn + ", label %" + readOnlyLabel + ", label %" + other);
    generation.emitLabel(readOnlyLabel);
    if (textPiece || (call.sharedLiteralBytes >= 0 && call.returnIRType == "i8*")) {
      // The library's append writes the text and returns the builder: a
      // piece that fits the builder's own block is written here (a literal
      // with the bytes and characters the compiler counted), and the method
      // (its frame, its error and the rest) is called only for a piece that
      // does not fit, or is no text. The in-place write raises nothing.
      const std::string inPlace = generation.newLabel("class_in_place");
      const std::string written = generation.newTemporary();
      if (textPiece) {
        const std::string runtime = call.intPiece ? "Zolv_stringBuilderAppendInt" : "Zolv_stringBuilderAppendText";
        generation.declareCalledFunction("declare zeroext i1 @" + runtime + "(i8*, i8*)");
        generation.emit(written + " = call zeroext i1 @" + runtime + "(i8* " + target.receiver.value + ", i8* " +
                        call.deferredArguments.front().value + ")");
      } else {
        const std::string byRuntime = generation.newLabel("class_by_runtime");
        if (mcf::emitBuilderAppendInline(generation, scope, target.owner, target.receiver.value,
                                         call.sharedLiteralText, call.sharedLiteralCharacters, inPlace, byRuntime))
          generation.emitLabel(byRuntime);
        generation.declareCalledFunction("declare zeroext i1 @Zolv_stringBuilderAppendInPlace(i8*, i8*, i64, i64)");
        generation.emit(written + " = call zeroext i1 @Zolv_stringBuilderAppendInPlace(i8* " + target.receiver.value +
                        ", i8* " + call.sharedLiteral + ", i64 " + std::to_string(call.sharedLiteralBytes) +
                        ", i64 " + std::to_string(call.sharedLiteralCharacters) + ")");
      }
      const std::string byMethod = generation.newLabel("class_by_method");
      const std::string joinedOwn = generation.newLabel("class_own_end");
      generation.emit("br i1 " + written + ", label %" + inPlace + ", label %" + byMethod + kLikelyFirstBranch);
      generation.emitLabel(inPlace);
      generation.emit("br label %" + joinedOwn);
      generation.emitLabel(byMethod);
      const ILValue returned =
          mcf::emitSymbolCall(generation, call.methodSymbol, call.argumentListText, call.returnIRType);
      generation.emit("br label %" + joinedOwn);
      generation.emitLabel(joinedOwn);
      const std::string ownValue = generation.newTemporary();
      generation.emit(ownValue + " = phi i8* [" + target.receiver.value + ", %" + inPlace + "], [" + returned.value +
                      ", %" + byMethod + "]");
      readOnlyValue = makeILValue("i8*", ownValue);
      readOnlyLabel = joinedOwn;
    } else {
      readOnlyValue = mcf::emitSymbolCall(generation, call.methodSymbol, call.argumentListText, call.returnIRType);
    }
    generation.emit("br label %" + end);
    generation.emitLabel(other);
  }
  copySharedLiteralArgument(generation, call);
  const std::string found = generation.newTemporary();
  generation.emit(found + " = icmp ne i8* " + address + ", null");
  const std::string direct = generation.newLabel("class_direct");
  const std::string reflect = generation.newLabel("class_reflect");
  generation.emit("br i1 " + found + ", label %" + direct + ", label %" + reflect);
  generation.emitLabel(direct);
  const std::string function = generation.newTemporary();
  generation.emit(function + " = bitcast i8* " + address + " to " +
                  mcf::implementationFunctionType(target.overload, call.returnIRType));
  std::string directValue;
  if (call.returnIRType == "void") {
    generation.emit("call void " + function + "(" + call.argumentListText + ")");
  } else {
    directValue = generation.newTemporary();
    generation.emit(directValue + " = call " + call.returnIRType + " " + function + "(" + call.argumentListText + ")");
  }
  generation.emit("br label %" + end);
  generation.emitLabel(reflect);
  // A native of Object that the receiver's class does not declare again runs
  // itself; any other method not found is invoked reflectively.
  // A method with out parameters that the class does not answer for runs
  // the implementation the call was resolved to.
  const ILValue reflected =
      target.overload.isNative || hasOut
          ? mcf::emitSymbolCall(generation, call.methodSymbol, call.argumentListText, call.returnIRType)
          : emitReflectiveMethodInvocation(site, call);
  generation.emit("br label %" + end);
  generation.emitLabel(end);
  if (call.returnIRType == "void") return makeILValue("void", "");
  const std::string joined = generation.newTemporary();
  generation.emit(joined + " = phi " + call.returnIRType + " [" + directValue + ", %" + direct + "], [" +
                  reflected.value + ", %" + reflect + "]" +
                  (readOnlyLabel.empty() ? std::string() : ", [" + readOnlyValue.value + ", %" + readOnlyLabel + "]"));
  return makeILValue(call.returnIRType, joined);
}

ILValue emitPackedMethodCall(CallSite &site, MethodCallLowering &call) {
  const auto &scope = site.node.context;
  const TokenPtr &token = site.node.token;
  const MethodCallTarget &target = call.target;
  const MethodOverload &overload = target.overload;
  const bool isInstanceCall = !overload.isStatic && !target.calledThroughType && target.receiver.type == "i8*";
  const bool isInterfaceCall = isInstanceCall && !overload.isNative && mcf::ownerIsInterface(site, call);
  // A variadic method of an interface, or one a subclass may override:
  //    the receiver's class gives the implementation.
  if ((isInterfaceCall && (overload.positionalVariadic || overload.namedVariadic)) ||
      (isInstanceCall && !isInterfaceCall && classifyMethodCall(site, target) == DispatchKind::Virtual)) {
    return emitPackedVirtualCall(scope, token, target.receiver, target.owner, target.methodName, overload,
                                 call.argumentListText, call.returnIRType);
  }
  // Any other interface method: one boxed object per parameter.
  if (isInterfaceCall) {
    emitUpdateCurrentCallSite(site.context, token);
    return emitReflectiveMethodInvocation(site, call);
  }
  // A direct call.
  emitUpdateCurrentCallSite(site.context, token);
  return mcf::emitSymbolCall(site.context, call.methodSymbol, call.argumentListText, call.returnIRType);
}

DispatchKind classifyMethodCall(const CallSite &site, const MethodCallTarget &target) {
  const auto &scope = site.node.context;
  DispatchInput dispatch;
  dispatch.calledThroughType = target.calledThroughType;
  dispatch.explicitBase = target.throughSuper;
  dispatch.referenceReceiver = target.overload.isStatic || target.receiver.type == "i8*";
  dispatch.ownerIsInterface = scope && scope->isInterface(target.owner);
  dispatch.finalType = scope && (scope->isFinalClass(target.receiverType) || scope->isFinalClass(target.owner));
  dispatch.overridableNative = target.overload.isNative && isObjectTypeName(target.owner);
  dispatch.overload = &target.overload;
  return classifyDispatch(dispatch).kind;
}

} // namespace zolv::compiler
