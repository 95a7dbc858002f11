// compileUnitToIrText and collectCompilerDiagnostics.
#include "compiler/jit/ToolCompile.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <stdexcept>

namespace zolv::compiler {

namespace tool_compile_detail {

// The thread's generated-source scope, entered for one diagnostic run and
// left on every way out.
struct GeneratedSourceScope {
  GeneratedSourceScope() { ++generatedSourceScopeDepth(); }
  ~GeneratedSourceScope() { --generatedSourceScopeDepth(); }
  GeneratedSourceScope(const GeneratedSourceScope &) = delete;
  GeneratedSourceScope &operator=(const GeneratedSourceScope &) = delete;
};

CompilerDiagnostic diagnosticOf(const CompilerException &error) {
  CompilerDiagnostic record;
  if (error.kind() == CompilerException::SyntaxErrorKind) {
    record.errorType = "SyntaxError";
  } else if (error.kind() == CompilerException::TypeErrorKind) {
    record.errorType = "TypeError";
  } else {
    record.errorType = error.errorTypeName().empty() ? std::string("CompilerError") : error.errorTypeName();
  }
  record.message = error.message().empty() ? std::string(error.what()) : error.message();
  if (error.hasPosition()) {
    record.path = error.displayPath();
    record.line = error.line();
    record.column = error.column();
    record.nearText = error.nearText();
    return record;
  }
  // Without a position: the first frame that names a file and a line.
  for (const CompilerException::Frame &frame : error.frames()) {
    if (frame.displayPath.empty() || frame.line <= 0) continue;
    record.path = frame.displayPath;
    record.line = frame.line;
    record.column = frame.column;
    break;
  }
  return record;
}

} // namespace tool_compile_detail

void compileUnitToIrText(const std::string &documentPath, const std::string &text,
                         const std::shared_ptr<Context> &parentContext) {
  // 1.-3. Target, string constants, the document's text for every reader.
  initializeNativeTargetOnce();
  currentStringConstantPool().clear();
  registerInMemorySourceText(documentPath, text);

  // 4.-6. Tokens and tree, under a child of the parent context when given.
  auto tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(text), documentPath);
  std::unique_ptr<TreeGenerator> parser;
  if (parentContext) {
    auto context = std::make_shared<Context>(parentContext);
    context->setSourcePath(documentPath);
    parser = std::make_unique<TreeGenerator>(documentPath, tokenizer, context, /*derive=*/false);
  } else {
    parser = std::make_unique<TreeGenerator>(documentPath, tokenizer);
  }
  parser->generateTree();
  const auto file = std::dynamic_pointer_cast<FileNode>(parser->root);
  if (!file) throw std::runtime_error("The parser produced no file node for " + documentPath);

  // 7. The module text, validated while it is finished.
  zir::Module module;
  {
    zir::ModuleOutputStream stream(module);
    writeUnitIrText(*file, stream);
    stream.finish();
  }
  const std::string irText = finishModuleText(module);

  // 8.-10. LLVM's parser as the last check; its diagnostic is the error.
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> parsed = parseGeneratedIr(irText, llvmContext);
  bridgeNativeBoolAbi(*parsed);
}

std::vector<CompilerDiagnostic> collectCompilerDiagnostics(const std::string &documentPath, const std::string &text,
                                                           const std::shared_ptr<Context> &parentContext) {
  using namespace tool_compile_detail;
  std::vector<CompilerDiagnostic> diagnostics;
  const GeneratedSourceScope scope;
  try {
    compileUnitToIrText(documentPath, text, parentContext);
  } catch (const CompilerException &error) {
    diagnostics.push_back(diagnosticOf(error));
  } catch (const std::exception &error) {
    CompilerDiagnostic record;
    record.errorType = "CompilerError";
    const char *what = error.what();
    record.message = what != nullptr ? std::string(what) : std::string("Unknown compiler error");
    record.path = documentPath;
    diagnostics.push_back(std::move(record));
  }
  return diagnostics;
}

} // namespace zolv::compiler
