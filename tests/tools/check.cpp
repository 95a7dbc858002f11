// zolv-check: compiles one document as the language server does (the front
// end, the IR generation and LLVM's parse of the module text; nothing is
// emitted or run) and prints its diagnostic records as JSON:
//   {"diagnostics": [{"severity", "errorType", "message", "path", "line",
//    "column", "nearText"}], "readBack": ..., "scopeDepth": ...}
// readBack is what the source readers read at the document's path after the
// run; scopeDepth the thread's generated-source scope depth after it.
//   zolv-check [--text FILE] [--parent] [SEAM] DOCUMENT
// --text FILE   compile FILE's text as the document (default: its own text)
// --parent      compile under a parent Context of the tool's
// SEAM replaces the unit's code generator with a failure:
//   --raise KIND NAME   a compiler error of KIND with type NAME at 2:3 ("near")
//   --unplaced          a compiler error without position, frames ("", 4, 1)
//                       then ("a.zv", 7, 2)
//   --bad-ir            the real module plus a function LLVM rejects
//   --std-error TEXT    a std::runtime_error with TEXT
//   --no-text           a std::exception that reports no text at all
// Exit code 0 (the records are the result), 2 for bad usage.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/ToolCompile.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourceUnits.h"
#include "driver/Runtime.h"
#include "platform/Process.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace zolv::compiler;

int usage() {
  std::cerr << "usage: zolv-check [--text FILE] [--parent] [--raise KIND NAME|--unplaced|--bad-ir|"
               "--std-error TEXT|--no-text] DOCUMENT\n";
  return 2;
}

bool readFile(const std::string &path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return !in.bad();
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

// An exception that reports no text at all.
class Textless : public std::exception {
public:
  const char *what() const noexcept override { return nullptr; }
};

TokenPtr placedToken(const std::string &path) {
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "near", 3, 2);
  token->sourceName = std::make_shared<const std::string>(path);
  return token;
}

} // namespace

int main(int argc, char **argv) {
  std::string textFile;
  std::string seam;
  std::string kind;
  std::string name;
  bool parent = false;
  std::string document;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--text") {
      if (++i >= argc) return usage();
      textFile = argv[i];
    } else if (argument == "--parent") {
      parent = true;
    } else if (argument == "--raise") {
      if (i + 2 >= argc) return usage();
      seam = argument;
      kind = argv[++i];
      name = argv[++i];
    } else if (argument == "--std-error") {
      if (++i >= argc) return usage();
      seam = argument;
      name = argv[i];
    } else if (argument == "--unplaced" || argument == "--bad-ir" || argument == "--no-text") {
      seam = argument;
    } else if (argument.starts_with("--") || !document.empty()) {
      return usage();
    } else {
      document = argument;
    }
  }
  if (document.empty()) return usage();
  std::string text;
  if (!readFile(textFile.empty() ? document : textFile, text)) {
    std::cerr << "zolv-check: cannot read the document\n";
    return 2;
  }
  try {
    Runtime::getInstance().setExecutablePath(zolv::platform::executablePath().string());
    Runtime::getInstance().initialize(argc, argv, document.c_str());
  } catch (const std::exception &error) {
    std::cerr << "zolv-check: " << error.what() << "\n";
    return 2;
  }
  const std::string path = SourceManager::instance().canonicalPath(document);

  if (!seam.empty()) {
    setUnitIrWriterForTesting([&](FileNode &file, std::ostream &out) {
      if (seam == "--raise")
        throw CompilerException(placedToken(path), "raised for the check", std::stoi(kind), name);
      if (seam == "--unplaced") {
        CompilerException error(nullptr, "raised without a position", CompilerException::GeneralErrorKind);
        error.addFrame("first", "", 4, 1);
        error.addFrame("second", "a.zv", 7, 2);
        throw error;
      }
      if (seam == "--std-error") throw std::runtime_error(name);
      if (seam == "--no-text") throw Textless();
      file.generateILCode(out);
      out << "\ndefine void @zolv_check_rejected() {\nentry:\n  ret i32 0\n}\n";
    });
  }

  std::shared_ptr<Context> parentContext;
  if (parent) {
    parentContext = std::make_shared<Context>(nullptr);
    parentContext->setSourcePath(path);
  }
  const std::vector<CompilerDiagnostic> diagnostics = collectCompilerDiagnostics(path, text, parentContext);

  std::cout << "{\"diagnostics\": [";
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const CompilerDiagnostic &d = diagnostics[i];
    std::cout << (i ? ", " : "") << "{\"severity\": " << d.severity << ", \"errorType\": " << jsonString(d.errorType)
              << ", \"message\": " << jsonString(d.message) << ", \"path\": " << jsonString(d.path)
              << ", \"line\": " << d.line << ", \"column\": " << d.column
              << ", \"nearText\": " << jsonString(d.nearText) << "}";
  }
  const auto contents = sourceContentsOf(path);
  std::cout << "], \"readBack\": " << (contents ? jsonString(contents->text) : std::string("null"))
            << ", \"scopeDepth\": " << generatedSourceScopeDepth() << "}\n";
  return 0;
}
