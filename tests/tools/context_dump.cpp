// zolv-context-dump: loads classes or files into a fresh root Context through
// the class loader and prints the declarations the root then holds.
//   zolv-context-dump [-zp CLASSPATH] NAME|FILE...
// A NAME is a class name as source code writes it (zolv.String, geometry.Point,
// Point); an argument ending in ".zv" is a FILE. The arguments load in order
// into one root. Exit code 0; 1 when a load fails or a class is not found
// (the message on stderr, a compiler error as "file:line:column: message"
// followed by its frames); 2 for bad usage.
//   zolv-context-dump --object-path FILE
// prints where the Runtime keeps the cached object of a source.
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/FileLoading.h"
#include "compiler/base/CompilerException.h"
#include "driver/Runtime.h"
#include "tests/support/ContextDeclarationDump.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr << "usage: zolv-context-dump [-zp CLASSPATH] NAME|FILE...\n"
               "       zolv-context-dump [-zp CLASSPATH] --object-path FILE\n";
  return 2;
}

void printCompilerError(const zolv::compiler::CompilerException &error) {
  if (error.hasPosition()) {
    std::cerr << error.displayPath() << ":" << error.line() << ":" << error.column() << ": ";
  }
  std::cerr << error.message() << "\n";
  for (const auto &frame : error.frames()) {
    std::cerr << "    at " << frame.description;
    if (!frame.displayPath.empty()) std::cerr << " (" << frame.displayPath << ":" << frame.line << ")";
    std::cerr << "\n";
  }
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  std::vector<std::string> arguments;
  bool objectPath = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-zp" || argument == "--zlasspath") {
      if (++i >= argc) return usage();
      continue;
    }
    if (argument == "--object-path") {
      objectPath = true;
      continue;
    }
    if (argument.starts_with("-")) return usage();
    arguments.push_back(argument);
  }
  if (arguments.empty() || (objectPath && arguments.size() != 1)) return usage();

  try {
    Runtime::getInstance().initialize(argc, argv, nullptr);
  } catch (const std::exception &error) {
    std::cerr << "zolv-context-dump: " << error.what() << "\n";
    return 2;
  }
  if (objectPath) {
    std::cout << Runtime::getInstance().objectPathForSource(arguments.front()) << "\n";
    return 0;
  }

  const auto root = std::make_shared<Context>(nullptr);
  try {
    for (const std::string &argument : arguments) {
      if (argument.ends_with(".zv")) {
        parseFileIntoContext(argument, root);
      } else if (!ClassLoader::ensureClassLoaded(argument, root, nullptr)) {
        std::cerr << "zolv-context-dump: class '" << argument << "' not found\n";
        return 1;
      }
    }
  } catch (const CompilerException &error) {
    printCompilerError(error);
    return 1;
  } catch (const std::exception &error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cout << dumpContextDeclarations(*root);
  return 0;
}
