// zolv-parse-dump: parses a Zolv source and prints what the parser made of
// it: the statement tree, then the declarations registered in the Context
// (the texts of the golden .tree and .context files).
//   zolv-parse-dump [-zp CLASSPATH] FILE
// Exit code 0; 1 when the parse fails (a compiler error prints
// "file:line:column: message"); 2 for bad usage or an unreadable file.
//
// The file parses as zolvw's compiler parses a script: under its canonical
// path, with the real class loader and the parse-time checks, so the tool
// accepts and refuses what zolvw's front end does, with the same message.
#include "compiler/base/CompilerException.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeDump.h"
#include "compiler/syntax/TreeGenerator.h"
#include "driver/Runtime.h"
#include "platform/Process.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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
    std::string sourceName = SourceManager::instance().canonicalPath(path);
    if (sourceName.empty()) sourceName = path;
    auto tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(content.str()), sourceName);
    TreeGenerator parser(sourceName, tokenizer);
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
