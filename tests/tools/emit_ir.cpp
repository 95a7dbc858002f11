// zolv-emit-ir: parses a Zolv source, generates its module and finishes it
// as the compile pipeline does, and prints the IR text LLVM would parse.
//   zolv-emit-ir [--class-bodies|--class-symbols] FILE
//   zolv-emit-ir --chunk eval|repl|bundle [--before FILE]... [--global NAME:TYPE]...
//                [--call-local NAME:TYPE]... FILE
// Exit code 0, or 1 with the compiler's message on standard error.
//
// --chunk: FILE is one chunk module instead of a whole file: an eval snippet
// ("active_eval_chunk_0", returning its last value), an interactive chunk
// ("repl_chunk_N") or a generic method bundle (weak definitions). All chunks
// share one root Context and the source name of FILE. Each --before FILE is an earlier interactive chunk,
// generated first; the globals it leaves and the specialisations it made are
// then "defined by earlier chunks". --global declares a global that an
// earlier chunk defined; --call-local declares a variable of the eval call
// site in the chunk's Context.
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
#include "compiler/codegen/module/ChunkModule.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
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
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

// The class an assert statement raises is known too, so that asserts lower;
// and the NDArray class by its full name, for the random-array call paths.
bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Double" || typeName == "String" || typeName == "Boolean" ||
         typeName == "Object" || typeName == "AssertionError" || typeName == "zolv.math.NDArray";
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

std::string readWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("zolv-emit-ir: cannot open '" + path + "'");
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

struct ChunkOptions {
  std::string mode;
  std::vector<std::string> before;
  std::vector<std::pair<std::string, std::string>> globals;
  std::vector<std::pair<std::string, std::string>> callLocals;
  std::string path;
};

std::pair<std::string, std::string> splitNameAndType(const std::string &text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) throw std::runtime_error("expected NAME:TYPE, not '" + text + "'");
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// Parses one chunk into the shared Context and writes its module.
std::string emitChunk(const std::string &path, const std::string &sourceName, const std::shared_ptr<Context> &root,
                      const std::string &moduleName,
                      const std::set<std::string> &definedGlobals, const std::set<std::string> &callLocals,
                      const std::set<std::string> &definedFunctions, bool returnLastValue) {
  currentStringConstantPool().clear();
  TreeGenerator parser(sourceName,
                       makeTokenizerFromText(std::make_shared<const std::string>(readWholeFile(path)), sourceName),
                       root, false);
  parser.generateTree();
  const auto file = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!file) throw std::runtime_error("the parser made no file node");
  file->foldConstants();
  zir::Module module;
  {
    zir::ModuleOutputStream stream(module);
    generateChunkModuleIR(*file, stream, moduleName, definedGlobals, callLocals, definedFunctions, {}, false, "",
                          returnLastValue);
    stream.finish();
  }
  return finishModuleTextForCompile(module);
}

int emitChunks(const ChunkOptions &options) {
  auto root = std::make_shared<Context>(nullptr);
  std::set<std::string> definedGlobals;
  std::set<std::string> callLocals;
  std::set<std::string> definedFunctions;
  for (const auto &[name, type] : options.globals) {
    root->setVariableType(name, type);
    definedGlobals.insert(name);
  }
  for (const auto &[name, type] : options.callLocals) {
    root->declareParameter(name, type);
    callLocals.insert(name);
  }
  std::size_t chunk = 0;
  for (const std::string &earlier : options.before) {
    const std::string name = "repl_chunk_" + std::to_string(chunk++);
    emitChunk(earlier, options.path, root, name, definedGlobals, {}, definedFunctions, false);
    OrderedNameMap<std::string> variables;
    Context::fileScopeVariables(*root, variables);
    for (const auto &[global, type] : variables) definedGlobals.insert(global);
    for (const auto &[symbol, node] : Context::genericFunctionTemplatesOfFile(root.get(), name))
      definedFunctions.insert(symbol);
  }
  std::string moduleName = "active_eval_chunk_0";
  if (options.mode == "repl") moduleName = "repl_chunk_" + std::to_string(chunk);
  else if (options.mode == "bundle") moduleName = std::string(kGenericMethodBundleModulePrefix) + "test";
  std::cout << emitChunk(options.path, options.path, root, moduleName, definedGlobals, callLocals, definedFunctions,
                         options.mode == "eval");
  return 0;
}

} // namespace zolv::compiler

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  if (argc >= 4 && std::string(argv[1]) == "--chunk") {
    ChunkOptions options;
    options.mode = argv[2];
    try {
      if (options.mode != "eval" && options.mode != "repl" && options.mode != "bundle")
        throw std::runtime_error("--chunk takes eval, repl or bundle");
      for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--before" && i + 1 < argc) options.before.push_back(argv[++i]);
        else if (arg == "--global" && i + 1 < argc) options.globals.push_back(splitNameAndType(argv[++i]));
        else if (arg == "--call-local" && i + 1 < argc) options.callLocals.push_back(splitNameAndType(argv[++i]));
        else if (i == argc - 1) options.path = arg;
        else throw std::runtime_error("unknown option '" + arg + "'");
      }
      if (options.path.empty()) throw std::runtime_error("no chunk file given");
      return emitChunks(options);
    } catch (const CompilerException &error) {
      std::cerr << error.what() << "\nreported as " << error.reportedTypeName() << "\n";
      return 1;
    } catch (const std::exception &error) {
      std::cerr << error.what() << "\n";
      return 1;
    }
  }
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
