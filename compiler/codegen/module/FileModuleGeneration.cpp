// FileNode::generateILCode: the whole IR module of one source unit, in this
// order: target triple, metadata record, module globals, runtime
// declarations, method and accessor declarations, the registration function,
// class and function definitions, the test runner, the entry function (with
// the module variable definitions) and the string constants.
#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/module/DeclarationWriter.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/module/MethodDeclarations.h"
#include "compiler/codegen/module/ModuleGlobalOrder.h"
#include "compiler/codegen/module/ModuleMetadata.h"
#include "compiler/codegen/module/ModuleStringConstants.h"
#include "compiler/codegen/module/ReflectionRegistration.h"
#include "compiler/codegen/module/SpecializedDefinitions.h"
#include "compiler/codegen/module/TestRunner.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/DefinitionReuse.h"
#include "compiler/codegen/statements/ForeignModuleGlobals.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <unordered_map>
#include <sstream>
#include <unordered_set>

namespace zolv::compiler {

#ifndef ZOLV_HOST_TRIPLE
#define ZOLV_HOST_TRIPLE "x86_64-pc-linux-gnu"
#endif
const std::string moduleTargetTriple = ZOLV_HOST_TRIPLE;
#undef ZOLV_HOST_TRIPLE

namespace filemodule {

constexpr std::string_view kAutoTyped = "### auto typed var ###";

// The module globals: the root scope's variables, then the unit's own (which
// replace those of the same name); the root's names the unit does not declare
// are external.
struct ModuleGlobals {
  std::map<std::string, std::string> types;
  std::set<std::string> external;
  // Filled by writeModuleGlobals.
  std::vector<ModuleTextInitial> texts;
};

ModuleGlobals collectModuleGlobals(const std::shared_ptr<Context> &context) {
  ModuleGlobals globals;
  if (!context) return globals;
  const Context &root = context->root();
  if (&root != context.get()) {
    for (const auto &[name, type] : root.ownVariableTypes()) {
      globals.types[name] = type;
      if (!context->ownVariableTypes().contains(name)) globals.external.insert(name);
    }
  }
  for (const auto &[name, type] : context->ownVariableTypes()) globals.types[name] = type;
  return globals;
}

std::string initialValue(std::string_view storageType) {
  if (storageType == "double" || storageType == "float") return "0.0";
  if (storageType == "i8*") return "null";
  return "0";
}

// The bits of an integer IR type ("i32" 32), 0 for any other type.
int integerWidth(std::string_view irType) {
  if (irType == "i8") return 8;
  if (irType == "i16") return 16;
  if (irType == "i32") return 32;
  if (irType == "i64") return 64;
  return 0;
}

// The statements outside function and class bodies that write each name
// (top-level ones and those nested in top-level blocks), and the first
// top-level statement of each name: one walk of the file for all its globals.
struct TopLevelWrites {
  std::unordered_map<std::string, int> counts;
  std::unordered_map<std::string, const AbstractNode *> firstStatements;
};

void countTopLevelWrites(const NodeList &nodes, std::unordered_map<std::string, int> &counts) {
  for (const auto &node : nodes) {
    if (!node || isDefinitionNode(node)) continue;
    if (dynamic_cast<const DeclarationNode *>(node.get()) || dynamic_cast<const AssignmentNode *>(node.get()))
      ++counts[node->text];
    countTopLevelWrites(node->children, counts);
  }
}

TopLevelWrites topLevelWritesOf(const FileNode &file) {
  TopLevelWrites writes;
  countTopLevelWrites(file.children, writes.counts);
  for (const auto &child : file.children)
    if (child) writes.firstStatements.emplace(child->text, child.get());
  return writes;
}

// The literal of a module global's one top-level definition (a declaration
// or a plain assignment), when no other statement outside the functions and
// classes writes it; null otherwise.
std::shared_ptr<ValueExpressionNode> soleTopLevelLiteral(const TopLevelWrites &writes, const std::string &name) {
  if (const auto count = writes.counts.find(name); count == writes.counts.end() || count->second != 1) return nullptr;
  if (const auto found = writes.firstStatements.find(name); found != writes.firstStatements.end()) {
    const AbstractNode *child = found->second;
    const auto *assignment = dynamic_cast<const AssignmentNode *>(child);
    if (!dynamic_cast<const DeclarationNode *>(child) && !(assignment && assignment->operatorText == "="))
      return nullptr;
    const std::shared_ptr<ExpressionNode> value = child->firstChildExpression();
    auto literal = std::dynamic_pointer_cast<ValueExpressionNode>(value);
    // Operators over literals fold to their literal ("24 * 60 * 60");
    // a fold that fails is reported where the statement is compiled.
    if (!literal && dynamic_cast<const OperatorExpressionNode *>(value.get())) {
      try {
        literal = std::dynamic_pointer_cast<ValueExpressionNode>(value->foldConstants());
      } catch (const CompilerException &) {
        return nullptr;
      }
    }
    return literal && literal->token && literal->isLiteral ? literal : nullptr;
  }
  return nullptr;
}

// A double constant of the IR text: its bits in hex or a decimal number.
bool parseIrDouble(const std::string &text, double &value) {
  if (text.starts_with("0x")) {
    std::uint64_t bits = 0;
    const char *const end = text.data() + text.size();
    if (std::from_chars(text.data() + 2, end, bits, 16).ptr != end) return false;
    value = std::bit_cast<double>(bits);
    return true;
  }
  const char *const end = text.data() + text.size();
  return std::from_chars(text.data(), end, value).ptr == end;
}

std::string irDoubleText(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

// The constant a module global starts with: the number, character or truth
// value of its one top-level definition, in the global's storage type, else
// the type's zero. A unit loaded for the classes and functions of its file
// never runs its top-level statements, so its functions and methods read
// what the global holds from the start.
std::string initialValueOf(const TopLevelWrites &writes, const std::string &name, std::string_view storageType) {
  const std::string zero = initialValue(storageType);
  const std::shared_ptr<ValueExpressionNode> literal = soleTopLevelLiteral(writes, name);
  if (!literal) return zero;
  const TokenTypes kind = literal->token->type;
  const bool scalar = kind == TokenTypes::INT_VALUE || kind == TokenTypes::FLOAT_VALUE || kind == TokenTypes::CHAR ||
                      kind == TokenTypes::CODE_UNIT ||
                      (kind == TokenTypes::KEYWORD && (literal->token->text == "true" || literal->token->text == "false"));
  if (!scalar) return zero;
  const std::string &text = literal->token->text;
  ILValue lowered;
  if (kind == TokenTypes::FLOAT_VALUE && !isImaginaryLiteralText(text) && floatingLiteralTypeName(text) == "Float") {
    // A Float literal is rounded to float where it is computed.
    lowered = makeILValue("double", irDoubleText(static_cast<float>(floatingLiteralTextValue(text))));
  } else {
    std::ostringstream scratch;
    ILGenContext trial(&scratch);
    setCurrentILGenContext(&trial);
    struct Restore {
      ~Restore() { setCurrentILGenContext(nullptr); }
    } restore;
    try {
      lowered = literal->generateILValue();
    } catch (const CompilerException &) {
      return zero;
    }
    if (!scratch.str().empty()) return zero;
  }
  if (lowered.value.empty() || lowered.value.front() == '%' || lowered.value.front() == '@') return zero;
  if (lowered.type == storageType) return lowered.value;
  // Integers are computed in i64 and kept in the width of their type.
  std::int64_t number = 0;
  const bool integer = lowered.type == "i64" && std::from_chars(lowered.value.data(), lowered.value.data() +
                                                                     lowered.value.size(), number)
                                                        .ptr == lowered.value.data() + lowered.value.size();
  if (const int width = integerWidth(storageType); width > 0 && width < 64 && integer) {
    const std::int64_t low = -(std::int64_t{1} << (width - 1));
    const std::int64_t high = (std::int64_t{1} << width) - 1;
    return number < low || number > high ? zero : lowered.value;
  }
  // A Float keeps the nearest float; an integer given to a floating type.
  double real = 0.0;
  if (integer) real = static_cast<double>(number);
  else if (lowered.type != "double" || !parseIrDouble(lowered.value, real)) return zero;
  if (storageType == "double") return irDoubleText(real);
  if (storageType == "float") return irDoubleText(static_cast<double>(static_cast<float>(real)));
  return zero;
}

void writeMetadataBlob(std::ostream &out, const FileNode &file) {
  const std::string metadata = writeModuleMetadata(file.moduleIdentifier, file.children, file.context);
  const std::string blob = "__zolv_meta_blob_" + file.moduleIdentifier;
  out << "$" << blob << " = comdat any\n";
  out << "@" << blob << " = weak_odr hidden constant [" << metadata.size() + 1 << " x i8] c\""
      << escapeIrString(metadata) << "\\00\", section \".zolv.meta\", comdat($" << blob << ")\n\n";
}

void writeModuleGlobals(std::ostream &out, const FileNode &file, ModuleGlobals &globals) {
  const std::shared_ptr<Context> &context = file.context;
  if (context) inferReplAutoGlobals(file.children, context, {});
  const TopLevelWrites writes = topLevelWritesOf(file);
  std::optional<GlobalTypeResolver> resolver;
  for (auto &[name, type] : globals.types) {
    if (type == kAutoTyped) {
      if (!resolver) resolver.emplace(file.children, context);
      if (std::string resolved = resolver->resolve(name); !resolved.empty()) type = resolved;
    }
    if (type == kAutoTyped && definesGlobalNameInNodes(file.children, name)) {
      const std::shared_ptr<Token> token = tokenForUnresolvedAutoGlobal(file.children, context, name);
      reportUnknownTypeToken(token, context);
      throw CompilerException(token, std::string(codegen_messages::cannotInferTypePrefix) + name + "'",
                              CompilerException::TypeErrorKind);
    }
    const std::string valueType = type == kAutoTyped ? std::string("Int") : type;
    const std::string irType = irTypeOf(valueType);
    const std::string storage = primitiveStorageType(valueType, irType);
    const std::string symbol = globalSymbolName(name, context->sourcePathOfVariable(name));
    if (globals.external.contains(name)) out << symbol << " = external global " << storage << "\n";
    else out << symbol << " = global " << storage << " " << initialValueOf(writes, name, storage) << "\n";
    if (!globals.external.contains(name) && storage == "i8*" && (valueType == "String" || valueType == "zolv.String"))
      if (const auto literal = soleTopLevelLiteral(writes, name);
          literal && literal->token->type == TokenTypes::STRING && !isFormattedStringLiteralToken(literal->token))
        globals.texts.push_back({symbol, decodeStringLiteralText(literal->token)});
  }
  if (!globals.types.empty()) out << "\n";
}

// The unit's classes, then the package-less classes the class loader parsed
// into the unit's Context; a class of one qualified name is defined once.
void writeClassDefinitions(std::ostream &out, const std::vector<std::shared_ptr<ClassNode>> &classes,
                           const FileNode &file) {
  std::unordered_set<std::string> emitted;
  auto emit = [&](const std::shared_ptr<ClassNode> &classNode) {
    if (!classNode || !emitted.insert(qualifiedClassName(*classNode)).second) return;
    classNode->generateILCode(out);
  };
  for (const auto &classNode : classes) emit(classNode);
  if (file.context)
    for (const auto &loaded : file.context->classNodes())
      if (loaded && loaded->package.empty()) emit(loaded);
}

void writeFunctionDefinitions(std::ostream &out, const FileNode &file) {
  std::unordered_set<std::string> emitted;
  auto emit = [&](const std::shared_ptr<FunctionNode> &function) {
    if (!function || function->isGeneric || !emitted.insert(function->contextFunctionName()).second) return;
    if (leavesOutDefinition(function->token)) {
      // Known to compile: other definitions see its declaration.
      out << "declare " << irTypeOf(function->returnType) << " @" << function->contextFunctionName() << "(";
      for (std::size_t i = 0; i < function->parameters.size(); ++i)
        out << (i == 0 ? "" : ", ") << irParameterTypeOfParam(function->parameters[i]);
      out << ")\n\n";
      return;
    }
    function->generateILCode(out);
  };
  for (const auto &child : file.children) emit(std::dynamic_pointer_cast<FunctionNode>(child));
  std::vector<std::shared_ptr<FunctionNode>> nested;
  collectNestedFunctionNodes(file.children, nested, 0);
  for (const auto &function : nested) emit(function);
}

// The module globals, as the top-level statements of the unit store them.
void declareTopLevelGlobals(ILGenContext &generation, const FileNode &file, const ModuleGlobals &globals) {
  for (const auto &[name, declared] : globals.types) {
    const std::string type = declared == kAutoTyped ? std::string("Int") : declared;
    const std::string irType = irTypeOf(type);
    generation.declareGlobal(name, irType, globalSymbolName(name, file.context->sourcePathOfVariable(name)),
                             primitiveStorageType(type, irType), isUnsignedPrimitiveName(type));
    if (file.context->isVarDeclaredVariable(name)) generation.markAtomic(name);
  }
}

// A top-level statement that defines a module variable: a declaration, or an
// assignment of a plain name (any operator).
bool definesModuleVariable(const AbstractNode &node) {
  if (dynamic_cast<const DeclarationNode *>(&node)) return true;
  return dynamic_cast<const AssignmentNode *>(&node) && node.text.find('.') == std::string::npos;
}

// The top-level statements the definitions run, by index. A temporary the
// parser declares for a statement (the value a destructuring binds, a match's
// subject, the object and index of an assignment through them) runs with the
// statement it belongs to, the next statement that is no temporary.
std::vector<bool> definitionStatements(const FileNode &file) {
  std::vector<bool> runs(file.children.size(), false);
  bool nextRuns = false;
  for (std::size_t i = file.children.size(); i-- > 0;) {
    const auto &child = file.children[i];
    if (!child || !definesModuleVariable(*child)) {
      nextRuns = false;
      continue;
    }
    if (child->text.starts_with("__zolv_")) {
      runs[i] = nextRuns;
      continue;
    }
    runs[i] = nextRuns = true;
  }
  return runs;
}

bool hasModuleDefinitions(const FileNode &file) {
  if (isScriptOnlyStatementList(file.children)) return false;
  const std::vector<bool> runs = definitionStatements(file);
  return std::find(runs.begin(), runs.end(), true) != runs.end();
}

std::string moduleDefinitionsSymbol(const FileNode &file) { return "__zolv_module_definitions_" + file.moduleIdentifier; }
std::string moduleDefinitionsFlag(const FileNode &file) { return "@__zolv_module_definitions_run_" + file.moduleIdentifier; }

std::string topLevelSymbol(const FileNode &file) { return "__zolv_top_level_" + file.moduleIdentifier; }

// The entry of a unit that defines module variables, and the function the
// registration calls for them, both over one body of the top-level statements
// (each statement is generated once): the entry runs all of them; the
// definitions run, for a program that uses the unit for its classes and
// functions, only its declarations and assignments of plain names, in file
// order, and no other statement. They run once (the flag taken by
// compare-and-swap), and never for the script, whose entry takes the flag
// before it registers the unit. A definition that raises ends the run and
// leaves its error pending, with the frame "<module>" in its trace.
void writeEntryAndDefinitions(std::ostream &out, const FileNode &file) {
  const std::string &id = file.moduleIdentifier;
  const std::string flag = moduleDefinitionsFlag(file);
  const std::string body = topLevelSymbol(file);
  const std::string bodyPointer = "@" + body + "_entry";
  out << flag << " = internal global i8 0\n";
  // The definitions reach the body through this pointer, not by a direct
  // call: the body calls the registration, which calls the definitions, and
  // a direct call back would close a cycle of calls, which the compile reads
  // as code that may run many times (so the whole top level, run once,
  // would take the optimising road).
  out << bodyPointer << " = internal global ptr @" << body << "\n\n";
  out << "define i32 @" << id << "_main() nounwind {\nentry:\n";
  out << "  store atomic i8 1, i8* " << flag << " seq_cst, align 1\n";
  out << "  %result = call i32 @" << body << "(i1 false)\n";
  out << "  ret i32 %result\n}\n\n";
  out << "define internal void @" << moduleDefinitionsSymbol(file) << "() noinline nounwind {\nentry:\n";
  out << "  %swap = cmpxchg i8* " << flag << ", i8 0, i8 1 seq_cst seq_cst\n";
  out << "  %won = extractvalue { i8, i1 } %swap, 1\n";
  out << "  br i1 %won, label %run, label %done\n";
  out << "run:\n";
  out << "  %body = load volatile ptr, ptr " << bodyPointer << ", align 8\n";
  out << "  %result = call i32 %body(i1 true)\n";
  out << "  br label %done\n";
  out << "done:\n";
  out << "  ret void\n}\n\n";
}

void writeEntryFunction(std::ostream &out, const FileNode &file, const ModuleGlobals &globals, bool hasTestClasses) {
  const std::string &id = file.moduleIdentifier;
  // With module variable definitions, the body takes "%definitions": true
  // when it runs only those (see writeEntryAndDefinitions).
  const bool definitions = hasModuleDefinitions(file);
  if (definitions) {
    writeEntryAndDefinitions(out, file);
    out << "define internal i32 @" << topLevelSymbol(file) << "(i1 %definitions) nounwind {\nentry:\n";
  } else {
    out << "define i32 @" << id << "_main() nounwind {\nentry:\n";
  }
  ILGenContext entry(&out);
  entry.setModulePrefix(id);
  // A plain script keeps its top-level variables local to the entry function;
  // any other unit stores them in the module globals.
  const bool plainScript = isScriptOnlyStatementList(file.children);
  entry.setTopLevelGlobals(!plainScript);
  entry.setTopLevelBlock(!plainScript);
  declareTopLevelGlobals(entry, file, globals);
  setCurrentILGenContext(&entry);
  // Code that runs only when the whole top level does: a block that the
  // definitions pass by. What the statement taught about variables does not
  // hold past it.
  // A statement that always exits ends its block itself.
  auto unlessDefinitions = [&](const auto &emitStatement, const bool &exits) {
    if (!definitions) {
      emitStatement();
      return;
    }
    const std::string run = entry.newLabel("top_level_run");
    const std::string next = entry.newLabel("top_level_next");
    entry.emit("br i1 %definitions, label %" + next + ", label %" + run);
    entry.emitLabel(run);
    emitStatement();
    if (!exits) entry.emit("br label %" + next);
    entry.emitLabel(next);
    entry.resetVariableKinds();
  };
  const bool continues = false;
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;

  const std::string frame = entry.newTemporary();
  const std::string body = entry.newLabel("entry_body");
  const std::string frameRefused = entry.newLabel("entry_return");
  const std::string ok = entry.newLabel("entry_ok");
  const std::string error = entry.newLabel("entry_err");
  entry.setErrorTarget(error);
  const std::string fileName = emitStringConstantRef(entry, file.text);
  std::string frameName = emitStringConstantRef(entry, "main");
  if (definitions) {
    const std::string moduleName = emitStringConstantRef(entry, "<module>");
    const std::string chosen = entry.newTemporary();
    entry.emit(chosen + " = select i1 %definitions, i8* " + moduleName + ", i8* " + frameName);
    frameName = chosen;
  }
  entry.emit(frame + " = call i1 @Zolv_enterCall(i8* " + frameName + ", i8* " + fileName + ", i64 1, i64 1)");
  entry.emit("br i1 " + frame + ", label %" + body + ", label %" + frameRefused);
  entry.emitLabel(body);
  emitPushedFramePointer(entry);
  unlessDefinitions(
      [&] {
        entry.emit("call void @__zolv_register_types_" + id + "()");
        // A static initialiser that raised leaves its error pending.
        emitPendingErrorCheck(entry);
      },
      continues);
  const std::vector<std::set<std::string>> changedFrom = lambdaChangedNamesFrom(file.children);
  const std::vector<bool> runsInDefinitions = definitions ? definitionStatements(file) : std::vector<bool>();
  for (std::size_t i = 0; i < file.children.size(); ++i) {
    const auto &child = file.children[i];
    if (!child || dynamic_cast<const FunctionNode *>(child.get()) || dynamic_cast<const ClassNode *>(child.get()))
      continue;
    bool exits = false;
    auto statement = [&] {
      bindLambdaChangedLocals(entry, changedFrom[i]);
      child->generateILCode(out);
      if (dynamic_cast<const IfNode *>(child.get()) || dynamic_cast<const WhileNode *>(child.get()) ||
          dynamic_cast<const BlockNode *>(child.get()) || child->text == "try" || child->text == "for" ||
          child->text == "match")
        entry.resetVariableKinds();
      exits = alwaysExits(child);
      if (!exits) emitPendingErrorCheck(entry);
    };
    if (definitions && runsInDefinitions[i]) statement();
    else unlessDefinitions(statement, exits);
    if (exits) break;
  }
  if (hasTestClasses) unlessDefinitions([&] { entry.emit("call void @__zolv_run_tests_" + id + "()"); }, continues);
  entry.emit("call void @Zolv_exitCall()");
  const std::string errorType = entry.newTemporary();
  entry.emit(errorType + " = call i8* @Zolv_lastErrorTypeName()");
  const std::string none = emitStringConstantRef(entry, "None");
  const std::string clean = entry.newTemporary();
  entry.emit(clean + " = call i1 @Zolv_strEquals(i8* " + errorType + ", i8* " + none + ")");
  // The frame is popped already: an error left pending at the end leaves
  // through the return that pops nothing.
  entry.emit("br i1 " + clean + ", label %" + ok + ", label %" + frameRefused);
  // A statement's error leaves the main frame pushed: it is popped here, so no
  // stale frame stays on the runtime's call stack.
  entry.emitLabel(error);
  entry.emit("call void @Zolv_exitCall()");
  entry.emit("ret i32 1");
  entry.emitLabel(ok);
  entry.emit("ret i32 0");
  entry.emitLabel(frameRefused);
  entry.emit("ret i32 1");
  entry.clearErrorTarget();
  out << "}\n";
}

}  // namespace filemodule

namespace {

// The written applications Box<Int> of generic classes that declare or
// inherit generic methods, instantiated and loaded. A text that names no
// instance, or one that fails, is left to the code that lowers it, which
// reports it where it is written.
void makeWrittenGenericInstances(const AbstractNode &node, std::unordered_set<std::string> &seen) {
  const std::string &text = node.text;
  const std::size_t open = text.find('<');
  if (node.context && open != std::string::npos && open > 0 && text.back() == '>' &&
      (std::isalpha(static_cast<unsigned char>(text.front())) != 0 || text.front() == '_') &&
      text.find_first_of(" (=") == std::string::npos && seen.insert(text).second) {
    const std::string base = text.substr(0, open);
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    try {
      (void)ClassLoader::genericSignatureOf(base, node.context, node.token, parameters, arguments);
      std::string qualified = node.context->qualifyTypeName(base);
      if (qualified.empty()) qualified = base;
      if (!parameters.empty() && !node.context->genericMethodDeclarationsOf(qualified).empty()) {
        const std::string instance = ClassLoader::instantiateTypeName(text, node.context, node.token);
        if (!instance.empty() && instance.find("__T_") != std::string::npos) {
          (void)ClassLoader::ensureClassLoaded(instance, node.context, node.token);
        }
      }
    } catch (const std::exception &) {
    }
  }
  for (const auto &child : node.children) {
    if (child) makeWrittenGenericInstances(*child, seen);
  }
}

void makeWrittenGenericInstances(const FileNode &file) {
  std::unordered_set<std::string> seen;
  makeWrittenGenericInstances(file, seen);
}

} // namespace

void FileNode::generateILCode(std::ostream &out) {
  // Set-up. Generic calls of this unit define their specialisations here.
  GenericUnitOwnerScope genericOwner(text);
  std::unordered_set<std::string> declaredSymbols;
  DeclarationWriter declarations(out, declaredSymbols);
  validateModuleGlobalInitializationOrder(children);
  if (context) context->setSourcePath(text);

  // Target triple, string constant pool, metadata record.
  out << "target triple = \"" << moduleTargetTriple << "\"\n\n";
  StringConstantPool &pool = currentStringConstantPool();
  filemodule::writeMetadataBlob(out, *this);

  // Classes and module globals.
  std::vector<std::shared_ptr<ClassNode>> classes;
  collectClassNodes(children, classes);
  filemodule::ModuleGlobals globals = filemodule::collectModuleGlobals(context);
  filemodule::writeModuleGlobals(out, *this, globals);
  // A generic class's instance addresses the module variables of the file
  // that declares the class.
  if (context) writeForeignModuleGlobalDeclarations(out, *context, declaredSymbols);

  // Runtime declarations.
  writeRuntimeDeclarations(declarations, /*wholeFile=*/true);
  out << "\n";

  // Declarations of methods and accessors that other units define.
  NameKeySet definedMethods;
  NameKeySet excludedSymbols;
  NameKeySet definedProperties;
  for (const auto &classNode : classes) collectClassMethodKeys(definedMethods, excludedSymbols, classNode);
  if (context)
    for (const auto &loaded : context->classNodes())
      if (loaded && loaded->package.empty()) collectClassMethodKeys(definedMethods, excludedSymbols, loaded);
  emitUsedMethodDeclarations(out, context, definedMethods, excludedSymbols, declaredSymbols);
  for (const auto &classNode : classes) collectClassPropertyKeys(definedProperties, classNode);
  if (context)
    for (const auto &loaded : context->classNodes()) collectClassPropertyKeys(definedProperties, loaded);
  emitPropertyAccessorDeclarations(out, *this, definedProperties, declaredSymbols, true);

  // The instances of the unit's generic classes with generic methods of their
  // own, made before any code: a generic method called through a base type
  // tests the receiver against the instances known when the call is lowered,
  // and the unit's methods and functions come before the statements that
  // construct most of them.
  makeWrittenGenericInstances(*this);

  // Registration function and class definitions.
  const bool definitions = filemodule::hasModuleDefinitions(*this);
  emitReflectionRegistrationFunction(out, *this, classes, globals.texts,
                                     definitions ? filemodule::moduleDefinitionsSymbol(*this) : std::string());
  filemodule::writeClassDefinitions(out, classes, *this);

  // Functions, test runner, entry function.
  filemodule::writeFunctionDefinitions(out, *this);
  const bool hasTestClasses = writeTestRunner(out, *this);
  filemodule::writeEntryFunction(out, *this, globals, hasTestClasses);

  // Specialised generic definitions.
  ComdatWriter comdats(out);
  emitSpecializedDefinitions(out, context, text, declaredSymbols, comdats);
  // String constants.
  if (pool.size() > 0) {
    out << "\n";
    writeStringConstants(out, pool);
    out << "\n";
  }
}

} // namespace zolv::compiler
