#include "tests/unit/parser/ParserDoubles.h"

#include "compiler/codegen/AbstractNode.h"
#include "compiler/codegen/FileNode.h"
#include "compiler/semantic/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/TreeGenerator.h"

#include <stdexcept>

namespace zolv::compiler {

namespace {

// The parser tests run on one thread; no lock is needed.
testing::ParserDoubles &tables() {
  static testing::ParserDoubles state;
  return state;
}

std::vector<std::string> &events() {
  static std::vector<std::string> log;
  return log;
}

[[noreturn]] void unavailable() { throw std::runtime_error("class loading is not available in this build"); }

}  // namespace

namespace testing {

void setParserDoubles(const ParserDoubles &doubles) {
  tables() = doubles;
  events().clear();
}

const std::vector<std::string> &doubleEvents() { return events(); }

void clearDoubleEvents() { events().clear(); }

}  // namespace testing

// ---- Class loader ----------------------------------------------------------------------

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &,
                                             const std::shared_ptr<Token> &) {
  events().push_back("instantiate " + typeText);
  auto found = tables().instances.find(typeText);
  return found == tables().instances.end() ? typeText : found->second;
}

std::string ClassLoader::resolveTypeName(const std::string &, const std::shared_ptr<Context> &,
                                         const std::shared_ptr<Token> &) {
  unavailable();
}

std::string ClassLoader::sourceFileForClass(const std::string &, const std::shared_ptr<Context> &,
                                            const std::shared_ptr<Token> &) {
  unavailable();
}

std::string ClassLoader::packageOfClassSource(const std::string &) { unavailable(); }

bool ClassLoader::genericInstanceBaseName(const std::string &, std::string &) { return false; }

bool ClassLoader::genericInstanceArguments(const std::string &, std::vector<std::string> &) { return false; }

bool ClassLoader::ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &,
                                    const std::shared_ptr<Token> &) {
  events().push_back("ensure " + typeName);
  return tables().loadableClasses.count(typeName) != 0;
}

void ClassLoader::preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &) {
  events().push_back("preload " + pathText);
  if (tables().preloadFailure) {
    throw CompilerException(nullptr, *tables().preloadFailure, CompilerException::SyntaxErrorKind);
  }
}

// ---- Semantic checks -------------------------------------------------------------------

void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &,
                          std::vector<std::string> &) {
  events().push_back("binding " + (node ? node->text : std::string("<null>")));
}

void validateSourceInheritanceGraph(const std::shared_ptr<FileNode> &fileNode) {
  events().push_back(fileNode ? "inheritance" : "inheritance <null>");
  if (tables().inheritanceFailure) {
    throw CompilerException(nullptr, *tables().inheritanceFailure, CompilerException::SyntaxErrorKind);
  }
}

void validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) {
  events().push_back("throws " + std::to_string(entries.size()));
}

}  // namespace zolv::compiler
