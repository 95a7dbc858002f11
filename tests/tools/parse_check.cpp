// zolv-parse-check [--name SOURCE_NAME] FILE: parses one source with the
// parse-only stand-ins of the later stages and prints "ok", or the syntax
// error as "name:line:column: message" (exit 1). Bad usage or an unreadable
// file exits 2. SOURCE_NAME is the name the parser is given (the package
// check compares it with the package), FILE by default.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "platform/FileRead.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  return typeName == "Int" || typeName == "Long" || typeName == "Double" || typeName == "String" ||
         typeName == "Bool" || typeName == "Boolean" || typeName == "Object" || typeName == "Exception";
}

} // namespace zolv::compiler

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  std::string name;
  int first = 1;
  if (argc == 4 && std::strcmp(argv[1], "--name") == 0) {
    name = argv[2];
    first = 3;
  }
  if (argc != first + 1) {
    std::fprintf(stderr, "usage: zolv-parse-check [--name SOURCE_NAME] FILE\n");
    return 2;
  }
  const std::string path = argv[first];
  if (name.empty()) name = path;
  std::string text;
  if (!zolv::platform::readFileBytes(path, text)) {
    std::fprintf(stderr, "zolv-parse-check: cannot read %s\n", path.c_str());
    return 2;
  }
  try {
    TreeGenerator parser(name, makeTokenizerFromText(std::make_shared<const std::string>(std::move(text)), name));
    parser.generateTree();
  } catch (const CompilerException &error) {
    std::printf("%s:%d:%d: %s\n", name.c_str(), error.line(), error.column(), error.message().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
