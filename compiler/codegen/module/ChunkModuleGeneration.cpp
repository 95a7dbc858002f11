// generateChunkModuleIR: the module of an eval snippet, an interactive chunk
// or a generic method bundle, in this order: target triple, runtime
// declarations, the registration function (only with classes), globals,
// declarations of functions defined by earlier chunks, definitions, the entry
// function, specialised generic functions and methods, string constants.
#include "compiler/codegen/module/ChunkModule.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/module/DeclarationWriter.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/module/ModuleGlobalOrder.h"
#include "compiler/codegen/module/ModuleStringConstants.h"
#include "compiler/codegen/module/ReflectionRegistration.h"
#include "compiler/codegen/module/ReplValueDisplay.h"
#include "compiler/codegen/module/SpecializedDefinitions.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"

#include <map>
#include <optional>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

namespace chunkmodule {

// Stands in the Context where a variable's type is still to be inferred. resolveGlobals replaces
// it before any IR type is derived from it.
constexpr std::string_view kAutoTypedGlobal = "### auto typed var ###";

// One module global as the chunk lays it out.
struct ChunkGlobal {
  std::string name;
  std::string effectiveType; // "Int" for a global nothing could type
  std::string irType;
  std::string storageType;
  std::string symbol;
};

// IR wants a constant spelled to suit its type: a pointer cannot start as "0", nor a double as an
// integer. Integer widths, i1 included, share the last case.
std::string zeroValueOf(std::string_view storageType) {
  if (storageType == "double" || storageType == "float") return "0.0";
  if (storageType == "i8*") return "null";
  return "0";
}

// Phase 6: the file-scope variables, then the names of earlier chunks and of
// the call site that the Context types.
std::map<std::string, std::string> buildGlobalTable(const std::shared_ptr<Context> &context,
                                                    const std::set<std::string> &definedGlobals,
                                                    const std::set<std::string> &callLocals) {
  // A std::map, so the globals come out sorted by name whatever order the Context lists them in.
  // Without a Context the table stays empty, which is also why resolveGlobals can use the Context
  // inside its loop without a test.
  std::map<std::string, std::string> table;
  if (!context) return table;
  OrderedNameMap<std::string> fileScope;
  Context::fileScopeVariables(*context, fileScope);
  for (const auto &[name, type] : fileScope) table[name] = type;
  for (const std::set<std::string> *names : {&definedGlobals, &callLocals}) {
    for (const std::string &name : *names) {
      // A file-scope variable keeps the type it got above, and a name that is in both sets is
      // looked up for the first one only.
      if (table.contains(name)) continue;
      std::string type = context->variableType(name);
      // A name the Context cannot type gets no entry and so no global. The copying of call locals
      // in writeEntryFunction skips such a name.
      if (!type.empty()) table[name] = std::move(type);
    }
  }
  return table;
}

// Phase 7 steps 1 to 3: each global's type resolved, or the error of a
// global the chunk defines but nothing can type.
std::vector<ChunkGlobal> resolveGlobals(const FileNode &file, const std::map<std::string, std::string> &table,
                                        const std::set<std::string> &definedGlobals) {
  const std::shared_ptr<Context> &context = file.context;
  std::vector<ChunkGlobal> globals;
  // Built for the first global that needs it and then reused, so a chunk whose globals all have
  // declared types never pays for it.
  std::optional<GlobalTypeResolver> resolver;
  for (const auto &[name, declared] : table) {
    std::string type = declared;
    // A global of an earlier chunk keeps the type the Context holds, because its storage was
    // already laid out with that chunk. For the others an empty answer from the resolver leaves
    // the declared type in place.
    if (!definedGlobals.contains(name) && (type.empty() || type == kAutoTypedGlobal)) {
      if (!resolver) resolver.emplace(file.children, context);
      if (std::string resolved = resolver->resolve(name); !resolved.empty())
        type = std::move(resolved);
    }
    // The marker is still there and this chunk itself assigns the name, so there is no type to lay
    // the global out with. The same token serves the report and the exception, so both point at
    // one place.
    if (type == kAutoTypedGlobal && definesGlobalNameInNodes(file.children, name)) {
      const std::shared_ptr<Token> token = tokenForUnresolvedAutoGlobal(file.children, context, name);
      reportUnknownTypeToken(token, context);
      throw CompilerException(token, std::string(codegen_messages::cannotInferTypePrefix) + name + "'",
                              CompilerException::TypeErrorKind);
    }
    ChunkGlobal global;
    global.name = name;
    // Reached with the marker only when this chunk does not define the name. The IR type, the
    // storage type and the signedness are all taken from this one value, so they cannot disagree.
    global.effectiveType = type == kAutoTypedGlobal ? std::string("Int") : type;
    global.irType = irTypeOf(global.effectiveType);
    global.storageType = primitiveStorageType(global.effectiveType, global.irType);
    global.symbol = globalSymbolName(name, context->sourcePathOfVariable(name));
    globals.push_back(std::move(global));
  }
  return globals;
}

// Phase 7 steps 4 and 5.
void writeGlobals(std::ostream &out, const std::vector<ChunkGlobal> &globals,
                  const std::set<std::string> &definedGlobals, const std::set<std::string> &callLocals,
                  std::unordered_set<std::string> &declaredSymbols) {
  for (const ChunkGlobal &global : globals) {
    // A generic copy of the file whose variable this is declares it no more.
    declaredSymbols.insert(global.symbol);
    // With "a" in definedGlobals and "b" new, "b" is defined with a zero value and "a" is only
    // declared. A call local is defined here even if an earlier chunk has the name too, since the
    // entry function fills this module's own copy. The zero is what a read sees until the entry
    // function stores something.
    if (!definedGlobals.contains(global.name) || callLocals.contains(global.name))
      out << global.symbol << " = global " << global.storageType << " " << zeroValueOf(global.storageType) << "\n";
    else
      out << global.symbol << " = external global " << global.storageType << "\n";
  }
  out << "\n";
}

// Phase 8: the functions the Context sees that this chunk does not define.
void writeForeignFunctionDeclarations(std::ostream &out, const FileNode &file, const std::string &moduleName) {
  // Holds symbols rather than source names, since the test below compares emitted symbols. The
  // generic templates are added because they have no definition under their own name for a
  // declaration to refer to.
  std::unordered_set<std::string> definedHere;
  for (const auto &child : file.children)
    if (const auto *function = dynamic_cast<const FunctionNode *>(child.get()))
      definedHere.insert(function->contextFunctionName());
  for (const auto &[symbol, node] : Context::genericFunctionTemplatesOfFile(file.context.get(), moduleName))
    definedHere.insert(symbol);
  if (!file.context) return;
  OrderedNameMap<std::vector<FunctionOverload>> visible;
  file.context->collectVisibleFunctions(visible);
  for (const auto &[name, overloads] : visible) {
    for (const FunctionOverload &overload : overloads) {
      std::string symbol = overload.emittedSymbol.empty() ? name : overload.emittedSymbol;
      // The first overload keeps the plain symbol and later ones get their number: index 3 of
      // "open" is declared as "open__dup3". The suffix has to be on before the definedHere test,
      // or an overload defined here would be declared as well.
      if (overload.overloadIndex > 1) symbol += "__dup" + std::to_string(overload.overloadIndex);
      if (definedHere.contains(symbol)) continue;
      out << "declare " << irTypeOf(overload.returnType) << " @" << symbol << "(";
      for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
        // The list of passing modes may be shorter than the list of parameters; a parameter
        // without an entry counts as mode 0.
        const auto mode = static_cast<std::uint8_t>(i < overload.passingModes.size() ? overload.passingModes[i] : 0);
        out << (i == 0 ? "" : ", ") << irParameterType(overload.parameterTypes[i], mode);
      }
      out << ")\n";
    }
  }
  if (!visible.empty()) out << "\n";
}

// Phase 9.
void writeDefinitions(std::ostream &out, const FileNode &file, const std::vector<std::shared_ptr<ClassNode>> &classes) {
  // Top-level functions come first, then nested ones, then classes. Generic functions are left out
  // of both function passes, because their specialised forms are written by
  // emitSpecializedDefinitions after the entry function.
  for (const auto &child : file.children) {
    const auto function = std::dynamic_pointer_cast<FunctionNode>(child);
    if (function && !function->isGeneric) function->generateILCode(out);
  }
  std::vector<std::shared_ptr<FunctionNode>> nested;
  // Starting at depth 0 leaves out the top-level functions, which the loop above has just written.
  collectNestedFunctionNodes(file.children, nested, 0);
  std::unordered_set<std::string> nestedDefined;
  for (const auto &function : nested) {
    // Two nested functions can carry the same emitted name. The first one met is written and the
    // rest are dropped, since a module may define a symbol once.
    if (!function || function->isGeneric || !nestedDefined.insert(function->contextFunctionName()).second) continue;
    function->generateILCode(out);
  }
  std::unordered_set<std::string> classesDefined;
  for (const auto &classNode : classes) {
    if (!classNode) continue;
    // The package is part of the key, so "Crate" in package "shop" is recorded as "shop.Crate".
    // When two nodes give the same qualified name, the first is generated.
    std::string qualified = classNode->text;
    if (file.context) {
      const std::string package = file.context->packageOfType(classNode->text);
      if (!package.empty()) qualified = package + "." + qualified;
    }
    if (classesDefined.insert(qualified).second) classNode->generateILCode(out);
  }
}

// Whether the node ends a stretch after which the entry forgets what it knew
// of its variables' kinds (the branches may have changed them).
bool endsControlFlow(const AbstractNode &node) {
  // Some statements have a node class of their own to test for; "try", "for" and "match" are told
  // by the node's text.
  return dynamic_cast<const IfNode *>(&node) || dynamic_cast<const WhileNode *>(&node) ||
         dynamic_cast<const BlockNode *>(&node) || node.text == "try" || node.text == "for" || node.text == "match";
}

// Holds references to the arguments of generateChunkModuleIR, so it must not outlive that call.
struct EntryOptions {
  const std::string &moduleName;
  bool weakDefinitions;
  bool hasRegistration;
  const std::set<std::string> &callLocals;
  bool displayLastValue;
  const std::string &displayType;
  bool returnLastValue;
};

// Phase 10: the entry function.
void writeEntryFunction(std::ostream &out, FileNode &file, const std::vector<ChunkGlobal> &globals,
                        const EntryOptions &options, ComdatWriter &comdats) {
  const std::string &name = options.moduleName;
  // Has to be written before the define line, as nothing but instructions and labels may stand
  // inside the function's braces. weak_odr lets a linker keep one of several equal bundles in
  // place of reporting a duplicate symbol.
  if (options.weakDefinitions) comdats.emitComdatOnce(name);
  out << (options.weakDefinitions ? "define weak_odr " : "define ") << "i8* @" << name << "() nounwind"
      << (options.weakDefinitions ? comdatSuffix(name) : std::string()) << " {\nentry:\n";
  ILGenContext entry(&out);
  entry.setModulePrefix(name);
  entry.setTopLevelGlobals(true);
  entry.setTopLevelBlock(true);
  for (const ChunkGlobal &global : globals) {
    // The signedness is handed over separately because IR integer types do not carry it.
    entry.declareGlobal(global.name, global.irType, global.symbol, global.storageType,
                        isUnsignedPrimitiveName(global.effectiveType));
    if (file.context && file.context->isVarDeclaredVariable(global.name)) entry.markAtomic(global.name);
  }
  // The snippet starts with copies of the call site's variables.
  for (const std::string &local : options.callLocals) {
    if (!entry.hasGlobal(local)) continue;
    const LocalVariable global = entry.lookupGlobal(local);
    const std::string reference = emitStringConstantRef(entry, local);
    const std::string value = entry.newTemporary();
    std::string type = "i8*";
    // Three value types have a getter of their own and everything else is fetched as a pointer. A
    // variable held as i64 is read with Zolv_getCallLocal_i64, and emitLocalStore gets the fetched
    // type along with the value, since the global's storage type may differ from it.
    if (global.valueType == "i64" || global.valueType == "double" || global.valueType == "i1") type = global.valueType;
    const std::string getter = type == "i64" ? "i64 @Zolv_getCallLocal_i64"
                               : type == "double" ? "double @Zolv_getCallLocal_double"
                               : type == "i1"     ? "i1 @Zolv_getCallLocal_i1"
                                                  : "i8* @Zolv_getCallLocal_ptr";
    entry.emit(value + " = call " + getter + "(i8* " + reference + ")");
    entry.emitLocalStore(global, makeILValue(type, value), entry.isAtomic(local));
  }
  // The node generators called below take no ILGenContext argument, so entry is made the current
  // one for them. Restore sets it back to null on every way out, a thrown CompilerException
  // included; otherwise a pointer to this local object would remain behind.
  setCurrentILGenContext(&entry);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  const std::string frame = entry.newTemporary();
  const std::string body = entry.newLabel("entry_body");
  const std::string error = entry.newLabel("entry_error");
  const std::string refused = entry.newLabel("entry_return");
  // Set before the first emitPendingErrorCheck, so that an error raised by the type registration
  // already leads to the block that leaves the call frame.
  entry.setErrorTarget(error);
  std::string slot;
  if (options.returnLastValue) {
    slot = entry.newTemporary();
    entry.emit(slot + " = alloca i8*");
    // Null is the answer when the last node stores nothing, for example a class or a loop. The
    // slot is created ahead of the branch on Zolv_enterCall, so it exists in every block that
    // follows.
    entry.emit("store i8* null, i8** " + slot);
  }
  // Every chunk is function "main" of "<REPL>.zv" at 1:1 to the call stack.
  const std::string source = emitStringConstantRef(entry, "<REPL>.zv");
  const std::string mainName = emitStringConstantRef(entry, "main");
  // A false result means the frame was not entered. That path goes to the refused block, which
  // returns null without Zolv_exitCall, so enter and exit calls stay paired.
  entry.emit(frame + " = call i1 @Zolv_enterCall(i8* " + mainName + ", i8* " + source + ", i64 1, i64 1)");
  entry.emit("br i1 " + frame + ", label %" + body + ", label %" + refused);
  entry.emitLabel(body);
  // A static initialiser that raised leaves its error pending.
  if (options.hasRegistration) {
    // Runs before the statements because they may use the chunk's classes, and inside the frame so
    // that a failure leaves through the error block. The symbol must be spelled as
    // generateChunkModuleIR spells it when it defines the function.
    entry.emit("call void @__zolv_register_types_" + name + "()");
    emitPendingErrorCheck(entry);
  }
  // The statements.
  const std::shared_ptr<AbstractNode> last = file.children.empty() ? nullptr : file.children.back();
  // Both candidates are compared with the children by pointer, so an equal expression earlier in
  // the chunk is not mistaken for the last one. If returning and displaying are both asked for, an
  // expression is returned and not displayed, because the value branch comes first and continues.
  const std::shared_ptr<AbstractNode> valueNode = options.returnLastValue ? last : nullptr;
  const std::shared_ptr<AbstractNode> displayNode =
      options.displayLastValue && std::dynamic_pointer_cast<ExpressionNode>(last) ? last : nullptr;
  for (const auto &child : file.children) {
    if (!child) continue;
    if (child == valueNode) {
      // A snippet that ends in a function declaration gives that function as its value. The body
      // was written by writeDefinitions, so all that is generated here is a reference by the
      // function's token.
      if (const auto function = std::dynamic_pointer_cast<FunctionNode>(child)) {
        auto reference = std::make_shared<ValueExpressionNode>(file.context, function->token);
        const ILValue boxed = emitBoxing(entry, reference->generateILValue(), "Object");
        entry.emit("store i8* " + boxed.value + ", i8** " + slot);
        continue;
      }
      if (const auto expression = std::dynamic_pointer_cast<ExpressionNode>(child)) {
        const ILValue value = expression->generateILValue();
        // The inferred type names the box. An i64 typed as Int is boxed under Int, while a call
        // without a result gives the constant null, which the store below accepts like any other
        // pointer.
        const ILValue boxed = emitBoxing(entry, value, inferExpressionType(expression));
        entry.emit("store i8* " + boxed.value + ", i8** " + slot);
        // The store may come before this check: the error block returns null and does not read the
        // slot.
        emitPendingErrorCheck(entry);
        continue;
      }
    }
    // These have their own definitions outside the entry function and leave nothing to run here. A
    // function that is the last node of a value snippet was handled above.
    if (dynamic_cast<const FunctionNode *>(child.get()) || dynamic_cast<const ClassNode *>(child.get())) continue;
    if (child == displayNode) {
      const auto expression = std::static_pointer_cast<ExpressionNode>(child);
      const ILValue value = expression->generateILValue();
      emitReplValueDisplay(entry, file.context, child->token, value, options.displayType);
      continue;
    }
    child->generateILCode(out);
    // Code after an "if" cannot rely on what one branch established, so the recorded kinds are
    // dropped before the next child is generated.
    if (endsControlFlow(*child)) entry.resetVariableKinds();
    // Nothing behind a statement that always exits can run, so the remaining children get no code,
    // a last value or display included.
    if (alwaysExits(child)) break;
    emitPendingErrorCheck(entry);
  }
  // The normal end of the body. It leaves the frame before it loads the result, and the error
  // block below leaves it in the same way, so each path that entered the frame exits it once.
  entry.emit("call void @Zolv_exitCall()");
  if (options.returnLastValue) {
    const std::string result = entry.newTemporary();
    entry.emit(result + " = load i8*, i8** " + slot);
    entry.emit("ret i8* " + result);
  } else {
    entry.emit("ret i8* null");
  }
  entry.emitLabel(error);
  entry.emit("call void @Zolv_exitCall()");
  entry.emit("ret i8* null");
  entry.emitLabel(refused);
  entry.emit("ret i8* null");
  entry.clearErrorTarget();
  out << "}\n";
}

} // namespace chunkmodule

// The result is an i8* operand in every case, so callers can store it in a pointer slot without
// looking at the value's type.
ILValue emitBoxing(ILGenContext &context, const ILValue &value, const std::string &typeName) {
  if (value.type == "i8*" || value.type == "i1" || value.type == "i64" || value.type == "double")
    return emitBoxPrimitive(context, value, typeName);
  return makeILValue("i8*", "null");
}

void generateChunkModuleIR(FileNode &fileNode, std::ostream &out, const std::string &moduleName,
                           const std::set<std::string> &definedGlobals, const std::set<std::string> &callLocals,
                           const std::set<std::string> &definedFunctionSpecializations,
                           const std::set<std::string> &definedMethodSpecializations, bool displayLastValue,
                           const std::string &displayType, bool returnLastValue) {
  // The module name alone decides this. It must reach the registration function and the entry
  // function alike, so that repeated copies of a bundle can be merged as a whole.
  const bool weakDefinitions = moduleName.starts_with(kGenericMethodBundleModulePrefix);
  const std::string definePrefix = weakDefinitions ? "define weak_odr " : "define ";
  // Prologue. Generic calls of the chunk specialise under the module name.
  std::unordered_set<std::string> declaredSymbols;
  // declaredSymbols is shared by the writers below and must live until emitSpecializedDefinitions
  // has run. It is what keeps a runtime function declared here from being declared again there.
  DeclarationWriter declarations(out, declaredSymbols);
  ComdatWriter comdats(out);
  // A global of an earlier chunk that this chunk assigns is the same global
  // (an external global here), readable before the assignment.
  validateModuleGlobalInitializationOrder(fileNode.children, definedGlobals);
  const std::shared_ptr<Context> &context = fileNode.context;
  if (context) context->setSourcePath(fileNode.text);
  // Lives to the end of the call, because calls generated in the function bodies, the classes and
  // the entry function can all ask for specialisations, which are collected under this module's
  // name until they are written near the end.
  GenericUnitOwnerScope genericOwner(moduleName);
  StringConstantPool &pool = currentStringConstantPool();

  // Header.
  out << "target triple = \"" << moduleTargetTriple << "\"\n\n\n";
  // Runtime declarations.
  writeRuntimeDeclarations(declarations, /*wholeFile=*/false);
  out << "\n";
  // Registration function, only for a chunk with classes.
  std::vector<std::shared_ptr<ClassNode>> classes;
  // Collected once and used twice: the registration function describes the same list of classes,
  // in the same order, that writeDefinitions later generates.
  collectClassNodes(fileNode.children, classes);
  const bool hasRegistration = !classes.empty();
  if (hasRegistration) {
    const std::string symbol = "__zolv_register_types_" + moduleName;
    if (weakDefinitions) comdats.emitComdatOnce(symbol);
    emitReflectionRegistrationFunction(out, fileNode, classes, moduleName, definePrefix,
                                       weakDefinitions ? comdatSuffix(symbol) : std::string());
  }
  // Globals.
  if (context) inferReplAutoGlobals(fileNode.children, context, definedGlobals);
  // The table reads its types from the Context, so it is built after inferReplAutoGlobals. Every
  // global is resolved before the first is written; a failure therefore leaves the header and
  // declarations in out but no global lines.
  const std::map<std::string, std::string> table = chunkmodule::buildGlobalTable(context, definedGlobals, callLocals);
  const std::vector<chunkmodule::ChunkGlobal> globals = chunkmodule::resolveGlobals(fileNode, table, definedGlobals);
  chunkmodule::writeGlobals(out, globals, definedGlobals, callLocals, declaredSymbols);
  // Functions that earlier chunks define.
  chunkmodule::writeForeignFunctionDeclarations(out, fileNode, moduleName);
  // Definitions.
  chunkmodule::writeDefinitions(out, fileNode, classes);
  // Entry function.
  const chunkmodule::EntryOptions options{moduleName,       weakDefinitions, hasRegistration, callLocals,
                                          displayLastValue, displayType,     returnLastValue};
  chunkmodule::writeEntryFunction(out, fileNode, globals, options, comdats);
  // Specialised generic functions and methods: those made while this chunk
  // was generated are weak definitions here; those of earlier chunks are
  // declared once.
  const std::unordered_set<std::string> declaredOnlyFunctions(definedFunctionSpecializations.begin(),
                                                              definedFunctionSpecializations.end());
  const std::unordered_set<std::string> declaredOnly(definedMethodSpecializations.begin(),
                                                    definedMethodSpecializations.end());
  SpecializedMethodOptions specializedOptions;
  // The options keep pointers to the two local sets, which must stay alive until
  // emitSpecializedDefinitions returns.
  specializedOptions.declaredOnly = &declaredOnly;
  specializedOptions.declaredOnlyFunctions = &declaredOnlyFunctions;
  specializedOptions.includeNestedFunctions = true;
  // Comes after all ordinary code, since any of it may have asked for a specialisation.
  emitSpecializedDefinitions(out, context, moduleName, declaredSymbols, comdats, specializedOptions);
  // String constants.
  if (pool.size() > 0) {
    out << "\n";
    writeStringConstants(out, pool);
    out << "\n";
  }
}

} // namespace zolv::compiler
