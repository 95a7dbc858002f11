// zolv-parse-dump: parses a Zolv source and prints what the parser made of
// it: the statement tree, then the declarations registered in the Context
// (the texts of the golden .tree and .context files).
//   zolv-parse-dump [-zp CLASSPATH] FILE
// Exit code 0; 1 when the parse fails (a compiler error prints
// "file:line:column: message"); 2 for bad usage or an unreadable file.
//
// Until the class loader is built the tool links the parse-only stand-ins: a
// class loads when it is a built-in type or its source lies on the class path.
#include "compiler/context/KnownTypes.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeDump.h"
#include "compiler/syntax/TreeGenerator.h"
#include "driver/Runtime.h"
#include "platform/Process.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &typeName) {
  if (isCoreTypeName(typeName) || isBuiltinPlainTypeName(typeName)) return true;
  // A class whose source lies on the class path, by its dotted name, or in
  // the standard library's package "zolv".
  std::string relative = typeName;
  for (char &c : relative) {
    if (c == '.') c = '/';
  }
  relative += ".zv";
  std::vector<std::string> roots = Runtime::getInstance().classPathRoots();
  std::error_code error;
  for (const std::string &root : roots) {
    if (std::filesystem::is_regular_file(std::filesystem::path(root) / relative, error)) return true;
  }
  const std::filesystem::path library = Runtime::getInstance().standardLibraryRoot();
  if (library.empty()) return false;
  return std::filesystem::is_regular_file(library / relative, error) ||
         std::filesystem::is_regular_file(library / "zolv" / relative, error);
}

} // namespace zolv::compiler

namespace {

int usage() {
  std::cerr << "usage: zolv-parse-dump [-zp CLASSPATH] FILE\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  // The arguments: an optional class path, then exactly one file.
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-zp" || argument == "--zlasspath") {
      if (++i >= argc) return usage();
      continue;
    }
    if (argument.starts_with("-")) return usage();
    files.push_back(argument);
  }
  if (files.size() != 1) return usage();
  const std::string &path = files.front();

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "zolv-parse-dump: cannot read '" << path << "'\n";
    return 2;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    std::cerr << "zolv-parse-dump: cannot read '" << path << "'\n";
    return 2;
  }

  try {
    // The class path and the standard library as zolvw finds them from the same options.
    Runtime::getInstance().setExecutablePath(zolv::platform::executablePath().string());
    Runtime::getInstance().initialize(argc, argv, path.c_str());
  } catch (const std::exception &error) {
    std::cerr << "zolv-parse-dump: " << error.what() << "\n";
    return 2;
  }

  try {
    auto tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(content.str()), path);
    TreeGenerator parser(path, tokenizer);
    parser.generateTree();
    std::cout << describeStatements(parser.root) << describeRegistrations(parser);
  } catch (const CompilerException &error) {
    if (error.hasPosition()) {
      std::cerr << error.displayPath() << ":" << error.line() << ":" << error.column() << ": " << error.message()
                << "\n";
    } else {
      std::cerr << path << ": " << error.message() << "\n";
    }
    return 1;
  } catch (const std::exception &error) {
    std::cerr << path << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
