// zolv-emit-ir: parses a Zolv source, generates its module and finishes it
// as the compile pipeline does, and prints the IR text LLVM would parse.
//   zolv-emit-ir [--class-bodies|--class-symbols] FILE
// Exit code 0, or 1 with the compiler's message on standard error.
//
// --class-bodies: the classes of the file are not defined (class code
// generation lives elsewhere); each method and constructor body is written
// instead as a function of its own, "__body_" + class + "_" + name (and
// "__dup" + N for later overloads), taking this (an i8*) first unless it is
// static, so that the IR of the expressions inside classes can be checked.
// --class-symbols: the same, but each body takes the symbol its constructor
// or method is called by ("__zolv_ctor_..." and "__zolv_m_..."), so that the
// module runs (zolv-run-ir) as far as it needs no more of its classes.
//
// The class loader and the semantic checks that parsing asks are linked as the
// parse-only stand-ins (tests/support/ParseOnlyStandIns.cpp) until those
// stages are built.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

// The class an assert statement raises is known too, so that asserts lower.
bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Double" || typeName == "String" || typeName == "Boolean" ||
         typeName == "Object" || typeName == "AssertionError";
}

// The text without the "declare" lines of functions it defines.
std::string withoutDeclarationsOfDefinedFunctions(const std::string &text) {
  const auto nameOf = [](const std::string &line) {
    const std::size_t at = line.find('@');
    const std::size_t open = line.find('(', at);
    return at == std::string::npos || open == std::string::npos ? std::string() : line.substr(at, open - at);
  };
  std::vector<std::string> lines;
  std::unordered_set<std::string> defined;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("define ", 0) == 0) defined.insert(nameOf(line));
    lines.push_back(line);
  }
  std::string kept;
  for (const std::string &line : lines) {
    if (line.rfind("declare ", 0) == 0 && defined.contains(nameOf(line))) continue;
    kept += line + "\n";
  }
  return kept;
}

// One method body as a function of its own (see --class-bodies).
void emitBodyFunction(std::ostream &out, const ClassNode &owner, MethodNode &method, bool callSymbols) {
  const bool isStatic = std::find(method.modifiers.begin(), method.modifiers.end(), "static") != method.modifiers.end();
  const std::string resultType = method.isConstructor ? std::string("void") : irTypeOf(method.returnType);
  const std::string prefix = classSymbolPrefix(owner.context, owner.text) + simpleTypeName(owner.text);
  if (!callSymbols) {
    out << "define " << resultType << " @__body_" << sanitizeIdentifier(owner.simpleName) << "_"
        << sanitizeIdentifier(method.text) << duplicateSuffix(method.duplicateIndex) << "(";
  } else if (method.isConstructor) {
    out << "define void @__zolv_ctor_" << prefix << duplicateSuffix(method.duplicateIndex) << "(";
  } else {
    out << "define " << resultType << " @__zolv_m_" << prefix << "_" << operatorMethodName(method.text)
        << duplicateSuffix(method.duplicateIndex) << "(";
  }
  bool first = true;
  if (!isStatic) {
    out << "i8* %__zolv_this";
    first = false;
  }
  for (const FunctionParam &parameter : method.parameters) {
    out << (first ? "" : ", ") << irParameterTypeOfParam(parameter) << " %" << argumentSlotName(parameter);
    first = false;
  }
  out << ") nounwind {\nentry:\n";
  ILGenContext generation(&out);
  setCurrentILGenContext(&generation);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  declareModuleGlobals(generation, method.context);
  const std::string errorLabel = generation.newLabel("entry_error");
  generation.setErrorTarget(errorLabel);
  if (!isStatic) {
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca i8*");
    generation.declareLocal("this", "i8*", slot, "i8*", false);
    generation.emitLocalStore(generation.lookupLocal("this"), makeILValue("i8*", "%__zolv_this"), false);
  }
  for (const FunctionParam &parameter : method.parameters) {
    const std::string valueType = irTypeOf(parameter.type);
    const std::string storage = primitiveStorageType(parameter.type, valueType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal(parameter.name, valueType, slot, storage, isUnsignedPrimitiveName(parameter.type));
    generation.emitLocalStore(generation.lookupLocal(parameter.name),
                              makeILValue(valueType, "%" + argumentSlotName(parameter)), false);
  }
  emitStatementSequence(method.children, out, /*skipFunctions=*/true);
  const std::string returnLine = resultType == "void" ? std::string("ret void")
                                                      : "ret " + resultType + " " + defaultIrValue(resultType);
  generation.emit(returnLine);
  generation.emitLabel(errorLabel);
  generation.emit(returnLine);
  generation.clearErrorTarget();
  out << "}\n\n";
}

} // namespace zolv::compiler

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  const bool callSymbols = argc == 3 && std::string(argv[1]) == "--class-symbols";
  const bool classBodies = callSymbols || (argc == 3 && std::string(argv[1]) == "--class-bodies");
  if (argc != 2 && !classBodies) {
    std::cerr << "usage: zolv-emit-ir [--class-bodies|--class-symbols] FILE\n";
    return 1;
  }
  const std::string path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "zolv-emit-ir: cannot open '" << path << "'\n";
    return 1;
  }
  std::ostringstream content;
  content << in.rdbuf();
  try {
    currentStringConstantPool().clear();
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(content.str()), path));
    parser.generateTree();
    const auto file = std::dynamic_pointer_cast<FileNode>(parser.root);
    if (!file) throw std::runtime_error("the parser made no file node");
    file->foldConstants();
    std::vector<std::shared_ptr<ClassNode>> classes;
    if (classBodies) {
      std::vector<std::shared_ptr<AbstractNode>> kept;
      for (auto &child : file->children) {
        if (auto classNode = std::dynamic_pointer_cast<ClassNode>(child)) classes.push_back(classNode);
        else kept.push_back(child);
      }
      file->children = std::move(kept);
    }
    // The bodies first, so that the file's string constants include theirs.
    std::ostringstream bodies;
    for (const auto &classNode : classes) {
      for (const auto &member : classNode->children) {
        if (auto method = std::dynamic_pointer_cast<MethodNode>(member)) emitBodyFunction(bodies, *classNode, *method, callSymbols);
      }
    }
    zir::Module module;
    {
      zir::ModuleOutputStream stream(module);
      file->generateILCode(stream);
      stream << bodies.str();
      stream.finish();
    }
    std::string text = finishModuleTextForCompile(module);
    // The file declares the methods of the classes it no longer holds: the
    // bodies written here define them.
    if (callSymbols) text = withoutDeclarationsOfDefinedFunctions(text);
    std::cout << text;
    return 0;
  } catch (const CompilerException &error) {
    std::cerr << error.what() << "\nreported as " << error.reportedTypeName() << "\n";
    return 1;
  } catch (const std::exception &error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
