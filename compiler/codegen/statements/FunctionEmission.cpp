// One FunctionNode as one IR function definition.
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/codegen/declarations/DeclarationFacts.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/RuntimeSymbols.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/ForeignModuleGlobals.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/OutParameterChecker.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/context/Context.h"
#include "compiler/base/CallFrameLayout.h"
#include "compiler/base/CompilerException.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zolv::compiler {

namespace functionemission {

constexpr std::string_view kAutoTyped = "### auto typed var ###";


}  // namespace functionemission

void emitParameterNotNullCheck(ILGenContext &context, const FunctionParam &parameter, const std::string &irType) {
  if (!parameter.notnull) return;
  if (irType != "i8*")
    throw CompilerException(parameter.token, std::string(codegen_messages::notnullOnlyForReferences),
                            CompilerException::SyntaxErrorKind);
  const std::string isNull = context.newLabel("param_null");
  const std::string notNull = context.newLabel("param_not_null");
  const std::string test = context.newTemporary();
  context.emit(test + " = icmp eq i8* %" + argumentSlotName(parameter) + ", null");
  context.emit("br i1 " + test + ", label %" + isNull + ", label %" + notNull);
  context.emitLabel(isNull);
  const ILValue kind = context.stringConstant("NullException");
  const ILValue message = context.stringConstant("Parameter '" + parameter.name + "' cannot be null");
  context.emit("call void @Zolv_raise(i8* " + kind.value + ", i8* " + message.value + ")");
  context.emitBranchToErrorHandler();
  context.emitLabel(notNull);
}

void emitParameterSlots(ILGenContext &generation, const std::vector<FunctionParam> &parameters,
                        const std::shared_ptr<Context> &scope) {
  for (const FunctionParam &parameter : parameters) {
    const std::string valueType = irTypeOf(parameter.type);
    const std::string storage = primitiveStorageType(parameter.type, valueType);
    if (parameter.passingMode == FunctionParam::Out) {
      generation.declareLocal(parameter.name, valueType, "%" + argumentSlotName(parameter), storage,
                              isUnsignedPrimitiveName(parameter.type));
      generation.setVariableKind(parameter.name, 0);
      continue;
    }
    emitParameterNotNullCheck(generation, parameter, valueType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal(parameter.name, valueType, slot, storage, isUnsignedPrimitiveName(parameter.type));
    const ILValue argument = makeILValue(valueType, "%" + argumentSlotName(parameter));
    generation.emitLocalStore(generation.lookupLocal(parameter.name), argument, false);
    generation.setVariableKind(parameter.name, parameter.notnull ? 2 : 0);
    // An array of primitives: its data and size fetched once here, so loops
    // index it from registers. Code that eval or compile run may assign the
    // parameter, so a function that binds its locals for them keeps the
    // per-access fetch.
    if (!generation.bindsCallLocals)
      bindDeclaredArrayFastPath(generation, parameter.name, parameter.type, argument, scope, parameter.token,
                                /*mayLackBuffer=*/true);
  }
}

namespace functionemission {

// The scope whose file-scope variables a function of `scope` sees: the
// innermost file scope on its chain that has its source path, or null.
const Context *innermostFileScope(const Context &scope) {
  const std::string &path = scope.sourcePath();
  for (const Context *c = &scope; c != nullptr && c->sourcePath() == path; c = c->parent().get())
    if (c->isFileScope()) return c;
  return nullptr;
}

// What the functions of one file scope see of its top-level variables, with
// the stamps of the chain it was made from (the file scope up to the root).
struct SharedModuleGlobals {
  std::vector<std::pair<const Context *, std::uint64_t>> chain;
  std::shared_ptr<const ModuleGlobals> globals;
};

bool chainUnchanged(const SharedModuleGlobals &shared, const Context &fileScope) {
  std::size_t index = 0;
  for (const Context *c = &fileScope; c != nullptr; c = c->parent().get(), ++index) {
    if (index == shared.chain.size() || shared.chain[index].first != c ||
        shared.chain[index].second != c->variablesStamp())
      return false;
  }
  return index == shared.chain.size();
}

std::shared_ptr<const ModuleGlobals> makeModuleGlobals(const Context &fileScope) {
  auto globals = std::make_shared<ModuleGlobals>();
  OrderedNameMap<std::string> variables;
  Context::fileScopeVariables(fileScope, variables);
  // Every variable found lies in a scope of the file's source path.
  const std::string &path = fileScope.sourcePath();
  for (const auto &[name, recorded] : variables) {
    const std::string type = recorded == kAutoTyped ? std::string("Int") : recorded;
    const std::string irType = irTypeOf(type);
    LocalVariable variable;
    variable.storageType = primitiveStorageType(type, irType);
    variable.valueType = irType;
    variable.pointer = globalSymbolName(name, path);
    variable.isUnsigned = isUnsignedPrimitiveName(type);
    variable.name = name;
    globals->variables.emplace(name, std::move(variable));
    globals->order.push_back(name);
    // A var global is accessed atomically, as the entry function does.
    if (fileScope.isVarDeclaredVariable(name)) globals->atomic.insert(name);
  }
  return globals;
}

// The file scope's shared globals, made again when any scope of its chain
// changed what it declares since they were made.
std::shared_ptr<const ModuleGlobals> sharedModuleGlobals(const Context &fileScope) {
  thread_local std::unordered_map<const Context *, SharedModuleGlobals> memo;
  auto found = memo.find(&fileScope);
  if (found != memo.end() && chainUnchanged(found->second, fileScope)) return found->second.globals;
  if (found == memo.end() && memo.size() >= 64) memo.clear();
  SharedModuleGlobals &entry = memo[&fileScope];
  entry.chain.clear();
  for (const Context *c = &fileScope; c != nullptr; c = c->parent().get())
    entry.chain.emplace_back(c, c->variablesStamp());
  entry.globals = makeModuleGlobals(fileScope);
  return entry.globals;
}

}  // namespace functionemission

// The file's top-level variables, as globals of the function being written:
// shared by every function of the file scope (made once while no scope of
// its chain changes), plus the var marks of the scopes between the function
// and the file scope, which make a global of the same name atomic.
void declareModuleGlobals(ILGenContext &context, const std::shared_ptr<Context> &scope) {
  if (!scope) return;
  // A generic copy of another file sees that file's variables, not the
  // caller's.
  if (declareForeignModuleGlobals(context, *scope)) return;
  const Context *fileScope = functionemission::innermostFileScope(*scope);
  if (fileScope == nullptr) return;
  if (context.holdsAnyGlobal()) {
    // Declared one by one into globals already there.
    OrderedNameMap<std::string> variables;
    Context::fileScopeVariables(*scope, variables);
    for (const auto &[name, recorded] : variables) {
      const std::string type = recorded == functionemission::kAutoTyped ? std::string("Int") : recorded;
      const std::string irType = irTypeOf(type);
      context.declareGlobal(name, irType, globalSymbolName(name, scope->sourcePathOfVariable(name)),
                            primitiveStorageType(type, irType), isUnsignedPrimitiveName(type));
      if (scope->isVarDeclaredVariable(name)) context.markAtomic(name);
    }
    return;
  }
  std::shared_ptr<const ModuleGlobals> globals = functionemission::sharedModuleGlobals(*fileScope);
  for (const Context *c = scope.get(); c != fileScope; c = c->parent().get())
    for (const std::string &name : c->ownVarDeclaredVariables())
      if (globals->variables.contains(name)) context.markAtomic(name);
  context.shareModuleGlobals(std::move(globals));
}

// The name a function's frames show. A specialised copy of a generic function
// is named by its symbol ("__zolv_f_" + name + "__T_" + hash): its frames show
// the name the program wrote.
namespace functionemission {
std::string withoutZolvPrefixName(const std::string &type) {
  constexpr std::string_view prefix = "zolv.";
  return type.starts_with(prefix) ? type.substr(prefix.size()) : type;
}

std::string frameNameOf(const std::string &text) {
  constexpr std::string_view prefix = "__zolv_f_";
  const std::size_t marker = text.rfind("__T_");
  if (!text.starts_with(prefix) || marker == std::string::npos || marker <= prefix.size()) return text;
  return text.substr(prefix.size(), marker - prefix.size());
}
}  // namespace functionemission

void FunctionNode::emitDefinition(std::ostream &out, bool weak) {
  using namespace codegen_messages;
  // Out parameters are assigned on every normal exit and never read first.
  checkOutParameters(parameters, children, token, text);
  const std::string symbol = contextFunctionName();
  // A top-level function may not take the name of a runtime function.
  if (symbol == text && isReservedRuntimeSymbol(symbol))
    throw CompilerException(token, std::string(reservedFunctionNamePrefix) + text + std::string(reservedFunctionNameSuffix),
                            CompilerException::SyntaxErrorKind);

  // Header (written below, once the frame decision is known).
  const std::string resultType = irTypeOf(returnType);
  std::string parameterList;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    parameterList += (i == 0 ? "" : ", ") + irParameterTypeOfParam(parameters[i]) + " %" + argumentSlotName(parameters[i]);

  // The function's context, its globals and switches.
  ILGenContext generation(&out);
  setCurrentILGenContext(&generation);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  declareModuleGlobals(generation, context);
  bool anyNotNull = false;
  for (const FunctionParam &parameter : parameters) anyNotNull = anyNotNull || parameter.notnull;
  generation.callTracking = !isFramelessBody(children, text);
  // A leaf whose only raise sites are its own operators enters its frame
  // only where it raises: its ordinary path calls nothing, so callers can
  // inline it.
  const bool lazyFrame = generation.callTracking && isLazyFrameBody(children, text);
  if (lazyFrame) generation.callTracking = false;
  generation.stackChecked = !generation.callTracking && bodyContainsCall(children);
  generation.pendingErrorChecks = anyNotNull || generation.stackChecked || !isSimpleReturnBody(children, text);
  for (const auto &statement : children) generation.bindsCallLocals = generation.bindsCallLocals || usesEvalOrCompile(statement);
  // A function without a frame that calls itself and returns a 32-bit
  // integer: its body goes into an internal copy that returns the i32 (the
  // optimiser turns a recursion like `f(n - 1) + f(n - 2)` into a loop only
  // when the sum is the returned value itself, not its widening). Only when
  // each return that recurses calls itself twice: a single call looped, a
  // recursion without end would loop for ever instead of running out of
  // stack. The error
  // exits of the copy return no particular value: whoever called it tests
  // the pending word before using the result, and the function itself
  // returns 0 then, as any function does.
  const std::string returnName = functionemission::withoutZolvPrefixName(returnType);
  const bool narrowCopy = !weak && generation.stackChecked && !generation.bindsCallLocals && resultType == "i64" &&
                          (returnName == "Int" || returnName == "UInt") && everySelfCallingReturnRecurses(children, text);
  const std::string bodySymbol = narrowCopy ? symbol + "__narrow" : symbol;
  // The copy takes its Int and UInt parameters as i32 too when all of its
  // parameters are such (its calls then narrow each argument); it widens
  // them on entry into the values the body reads.
  bool narrowParameters = narrowCopy && !parameters.empty();
  for (const FunctionParam &parameter : parameters) {
    const std::string name = functionemission::withoutZolvPrefixName(parameter.type);
    narrowParameters = narrowParameters && parameter.passingMode != FunctionParam::Out &&
                       irParameterTypeOfParam(parameter) == "i64" && (name == "Int" || name == "UInt");
  }
  if (narrowCopy) {
    generation.narrowSelfSymbol = symbol;
    generation.narrowBodySymbol = bodySymbol;
    generation.narrowResultUnsigned = returnName == "UInt";
    generation.narrowParameters = narrowParameters;
    if (!narrowParameters) {
      out << "define internal i32 @" << bodySymbol << "(" << parameterList << ") nounwind {\nentry:\n";
    } else {
      out << "define internal i32 @" << bodySymbol << "(";
      for (std::size_t i = 0; i < parameters.size(); ++i)
        out << (i == 0 ? "" : ", ") << "i32 %" << argumentSlotName(parameters[i]) << "__narrow";
      out << ") nounwind {\nentry:\n";
      for (const FunctionParam &parameter : parameters)
        out << "    %" << argumentSlotName(parameter) << " = "
            << (functionemission::withoutZolvPrefixName(parameter.type) == "UInt" ? "zext" : "sext") << " i32 %"
            << argumentSlotName(parameter) << "__narrow to i64\n";
    }
  } else {
    if (weak) out << "$" << symbol << " = comdat any\n";
    out << (weak ? "define weak_odr " : "define ") << resultType << " @" << symbol << "(" << parameterList
        << ") nounwind";
    if (weak) out << " comdat($" << symbol << ")";
    out << " {\nentry:\n";
  }

  // Error target and frame entry.
  const std::string errorLabel = generation.newLabel("entry_error");
  generation.setErrorTarget(errorLabel);
  std::string frameFailure;
  if (generation.callTracking) {
    const std::string entered = generation.newTemporary();
    const std::string body = generation.newLabel("entry_body");
    frameFailure = generation.newLabel("entry_return");
    const ILValue name = generation.stringConstant(shownFrameName(functionemission::frameNameOf(text)));
    const TokenPtr site = sourceSiteToken(token);
    const ILValue path = generation.stringConstant(site && site->sourceName ? *site->sourceName : "<unknown>");
    emitFrameEntry(generation, entered, name, path, site);
    generation.emit("br i1 " + entered + ", label %" + body + ", label %" + frameFailure);
    generation.emitLabel(body);
  } else if (generation.stackChecked) {
    // Leading base cases (`if n < 2: return n`) return before the test.
    frameFailure = emitStackCheck(generation, /*deferred=*/true);
    generation.deferredStackCheckBody = &children;
  } else if (lazyFrame) {
    generation.lazyFrameName = shownFrameName(functionemission::frameNameOf(text));
    const TokenPtr site = sourceSiteToken(token);
    generation.lazyFramePath = site && site->sourceName ? *site->sourceName : "<unknown>";
    generation.lazyFrameSlot = generation.newTemporary();
    generation.emit(generation.lazyFrameSlot + " = alloca i1");
    generation.emit("store i1 false, i1* " + generation.lazyFrameSlot);
  }

  // Parameters: a narrowed copy in a slot of their own; an out parameter
  //     lives in the caller's slot, which every read and write goes through.
  emitParameterSlots(generation, parameters, context);

  // The parameters, visible to eval and compile.
  if (generation.bindsCallLocals) emitBindCallLocal(generation, context);

  // Body: the statement rule in the parameters' scope level.
  emitStatementSequence(children, out, /*skipFunctions=*/true, context);
  generation.deferredStackCheckBody = nullptr;
  generation.deferredStackCheckRefusal.clear();

  // Missing return.
  if (resultType != "void" && !children.empty() && !statementsAlwaysReturnOrThrow(children))
    throw CompilerException(token, std::string(missingReturnInFunction) + text, CompilerException::SyntaxErrorKind);
  // Fall-through, error and frame-failure exits.
  if (!narrowCopy) {
    emitBodyExits(generation, resultType, errorLabel, frameFailure);
    out << "}\n\n";
    return;
  }
  emitBodyExits(generation, "i32", errorLabel, frameFailure, "poison");
  out << "}\n\n";
  // The function itself: the copy's result widened, 0 when an error is
  // pending.
  out << "define i64 @" << symbol << "(" << parameterList << ") nounwind {\nentry:\n";
  if (!narrowParameters) {
    out << "    %narrow = call i32 @" << bodySymbol << "(" << parameterList << ")\n";
  } else {
    for (const FunctionParam &parameter : parameters)
      out << "    %" << argumentSlotName(parameter) << "__narrow = trunc i64 %" << argumentSlotName(parameter)
          << " to i32\n";
    out << "    %narrow = call i32 @" << bodySymbol << "(";
    for (std::size_t i = 0; i < parameters.size(); ++i)
      out << (i == 0 ? "" : ", ") << "i32 %" << argumentSlotName(parameters[i]) << "__narrow";
    out << ")\n";
  }
  out << "    %pending_word_thread = call i8* @llvm.thread.pointer.p0()\n";
  out << "    %pending_word_offset = load i64, i64* @Zolv_pendingWordOffset\n";
  out << "    %pending_word_byte = getelementptr i8, i8* %pending_word_thread, i64 %pending_word_offset\n";
  out << "    %pending_word = bitcast i8* %pending_word_byte to i32*\n";
  out << "    %pending = load i32, i32* %pending_word\n";
  out << "    %clear = icmp eq i32 %pending, 0\n";
  out << "    %result = select i1 %clear, i32 %narrow, i32 0\n";
  out << "    %wide = " << (generation.narrowResultUnsigned ? "zext" : "sext") << " i32 %result to i64\n";
  out << "    ret i64 %wide\n}\n\n";
}

void emitFrameEntry(ILGenContext &generation, const std::string &entered, const ILValue &name, const ILValue &path,
                    const TokenPtr &token) {
  namespace frame_layout = zolv::call_frame_layout;
  // The push as stores into the thread's frame array, found from the pending
  // word, by the shared frame-entry helper (always inlined where the
  // function may run many times); Zolv_enterFrame only when the array is
  // missing or full or the machine stack is low (the address of the
  // function's return address stands for the stack pointer: unlike a local's
  // address it lets calls stay tail calls; it is taken here, in the function
  // itself): it allocates the frames, or refuses with the stack overflow
  // pending. The depth read here is the one every exit restores. A function
  // pushes one frame, so its values take fixed names.
  generation.emit("%frame_block = bitcast i32* " + emitPendingWordAddress(generation) + " to i8*");
  generation.emit("%frame_depth_byte = getelementptr i8, i8* %frame_block, i64 " +
                  std::to_string(frame_layout::kCallDepthOffset));
  generation.frameDepthAddress = "%frame_depth_address";
  generation.emit("%frame_depth_address = bitcast i8* %frame_depth_byte to i32*");
  generation.frameDepth = "%frame_depth";
  generation.emit("%frame_depth = load i32, i32* %frame_depth_address");
  generation.emit("%frame_return_slot = call i8* @llvm.addressofreturnaddress.p0()");
  generation.framePointer = generation.newTemporary();
  generation.emit(generation.framePointer + " = call i8* @" + std::string(frameEnterHelper) +
                  "(i8* %frame_block, i32 %frame_depth, i8* %frame_return_slot, i8* " + name.value + ", i8* " +
                  path.value + ", i64 " + std::to_string(token ? token->line : 0) + ", i64 " +
                  std::to_string(token ? token->column : 0) + ")");
  generation.emit(entered + " = icmp ne i8* " + generation.framePointer + ", null");
}

void emitPushedFramePointer(ILGenContext &generation) {
  namespace frame_layout = zolv::call_frame_layout;
  const auto word = [&](std::uint64_t offset, const std::string &type) {
    const std::string block = generation.newTemporary();
    generation.emit(block + " = bitcast i32* " + emitPendingWordAddress(generation) + " to i8*");
    const std::string byte = generation.newTemporary();
    generation.emit(byte + " = getelementptr i8, i8* " + block + ", i64 " + std::to_string(offset));
    const std::string typed = generation.newTemporary();
    generation.emit(typed + " = bitcast i8* " + byte + " to " + type + "*");
    const std::string value = generation.newTemporary();
    generation.emit(value + " = load " + type + ", " + type + "* " + typed);
    return value;
  };
  const std::string depth = word(frame_layout::kCallDepthOffset, "i32");
  const std::string array = word(frame_layout::kCallFramesOffset, "i8*");
  const std::string top = generation.newTemporary();
  generation.emit(top + " = sub i32 " + depth + ", 1");
  const std::string index = generation.newTemporary();
  generation.emit(index + " = zext i32 " + top + " to i64");
  const std::string offset = generation.newTemporary();
  generation.emit(offset + " = mul i64 " + index + ", " + std::to_string(frame_layout::kFrameBytes));
  generation.framePointer = generation.newTemporary();
  generation.emit(generation.framePointer + " = getelementptr inbounds i8, i8* " + array + ", i64 " + offset);
}

std::string emitStackCheck(ILGenContext &generation, bool deferred) {
  const std::string refused = generation.newLabel("entry_return");
  if (!deferred) {
    emitStackTest(generation, refused);
    return refused;
  }
  // The probe's slot belongs to the entry block (allocas are hoisted there
  // anyway); the test itself waits for the first statement that may call.
  if (generation.narrowBodySymbol.empty()) {
    generation.stackProbe = generation.newTemporary();
    generation.emit(generation.stackProbe + " = alloca i8");
  }
  generation.deferredStackCheckRefusal = refused;
  return refused;
}

void emitStackTest(ILGenContext &generation, const std::string &refused) {
  // The thread's stack floor lies 8 bytes past its pending word; the address
  // of a byte of this frame stands for the stack pointer. The narrow copy of
  // a self-recursive function reads the stack pointer itself instead (on
  // x86-64; elsewhere the address of its return address), which lets the
  // optimiser turn its last self-call into a loop and keeps no register for
  // the probe: a local's address kept in the frame keeps every self-call a
  // call, so a recursion without end (`return f(n + 1)`) runs out of stack,
  // never loops.
  const std::string floorByte = generation.newTemporary();
  const std::string floor = generation.newTemporary();
  const std::string here = generation.newTemporary();
  const std::string above = generation.newTemporary();
  const std::string room = generation.newTemporary();
  const std::string ask = generation.newLabel("entry_stack");
  const std::string body = generation.newLabel("entry_body");
  if (!generation.narrowBodySymbol.empty()) {
#if defined(__x86_64__)
    generation.emit(here + " = call i64 @llvm.read_register.i64(metadata !{!\"rsp\"})");
#else
    const std::string probe = generation.newTemporary();
    generation.emit(probe + " = call i8* @llvm.addressofreturnaddress.p0()");
    generation.emit(here + " = ptrtoint i8* " + probe + " to i64");
#endif
  } else {
    std::string probe = generation.stackProbe;
    if (probe.empty()) {
      probe = generation.newTemporary();
      generation.emit(probe + " = alloca i8");
    }
    generation.emit(here + " = ptrtoint i8* " + probe + " to i64");
  }
  const std::string type = kPendingWordSegmentType;
  generation.emit(floorByte + " = getelementptr i8, " + type + " " + emitPendingWordSegmentAddress(generation) +
                  ", i64 8");
  generation.emit(floor + " = load i64, " + type + " " + floorByte);
  generation.emit(above + " = icmp ugt i64 " + here + ", " + floor);
  generation.emit("br i1 " + above + ", label %" + body + ", label %" + ask);
  generation.emitLabel(ask);
  generation.emit(room + " = call i1 @Zolv_checkStack()");
  generation.emit("br i1 " + room + ", label %" + body + ", label %" + refused);
  generation.emitLabel(body);
}

void emitDeferredStackCheck(ILGenContext &generation) {
  if (generation.deferredStackCheckRefusal.empty()) return;
  const std::string refused = std::move(generation.deferredStackCheckRefusal);
  generation.deferredStackCheckRefusal.clear();
  emitStackTest(generation, refused);
}

void emitBodyExits(ILGenContext &generation, const std::string &resultType, const std::string &errorLabel,
                   const std::string &frameFailure, const std::string &errorValue) {
  // The closing instruction of each exit: the return of the default value.
  const std::string returnLine =
      resultType == "void" ? std::string("ret void") : "ret " + resultType + " " + defaultIrValue(resultType);
  const std::string errorReturnLine =
      resultType == "void" || errorValue.empty() ? returnLine : "ret " + resultType + " " + errorValue;
  emitFrameExit(generation);
  emitLazyFrameExit(generation);
  generation.emit(returnLine);
  generation.emitLabel(errorLabel);
  // The error exit pops through the runtime: a raise is slow anyway.
  if (generation.callTracking) generation.emit("call void @Zolv_exitCall()");
  emitLazyFrameExit(generation);
  if (!generation.lazyFrameSlot.empty()) {
    // Only a pending error leads here, and its word is 1: written out, that
    // lets a caller that inlines the leaf go from the raise straight to its
    // own error exit, out of its loop, instead of testing the word again.
    const std::string word = emitPendingWordAddress(generation);
    generation.emit("store i32 1, i32* " + word + kPendingWordTag);
  }
  generation.emit(errorReturnLine);
  // No frame was pushed on the frame-failure exit.
  if (generation.callTracking || generation.stackChecked) {
    generation.emitLabel(frameFailure);
    generation.emit(errorReturnLine);
  }
  generation.clearErrorTarget();
}

std::string emitReceiverLoad(ILGenContext &generation, const TokenPtr &token, std::string_view missingReceiver) {
  if (!generation.hasLocal("this"))
    throw CompilerException(token, std::string(missingReceiver), CompilerException::GeneralErrorKind);
  const LocalVariable self = generation.lookupLocal("this");
  const std::string loaded = generation.newTemporary();
  generation.emit(loaded + " = load " + self.valueType + ", " + self.valueType + "* " + self.pointer);
  return loaded;
}

} // namespace zolv::compiler
