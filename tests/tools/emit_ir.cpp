// zolv-emit-ir: parses a Zolv source, generates its module and finishes it
// as the compile pipeline does, and prints the IR text LLVM would parse.
//   zolv-emit-ir FILE
// Exit code 0, or 1 with the compiler's message on standard error.
//
// The class loader and the semantic checks that parsing asks are linked as the
// parse-only stand-ins (tests/support/ParseOnlyStandIns.cpp) until those
// stages are built.
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Double" || typeName == "String" || typeName == "Boolean" ||
         typeName == "Object";
}

} // namespace zolv::compiler

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  if (argc != 2) {
    std::cerr << "usage: zolv-emit-ir FILE\n";
    return 1;
  }
  const std::string path = argv[1];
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
    zir::Module module;
    {
      zir::ModuleOutputStream stream(module);
      file->generateILCode(stream);
      stream.finish();
    }
    std::cout << finishModuleTextForCompile(module);
    return 0;
  } catch (const std::exception &error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
