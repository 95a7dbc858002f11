#include "compiler/syntax/TreeGenerator.h"

#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/LoadedClassChecks.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "platform/StackSpace.h"

#include <exception>
#include <optional>
#include <string_view>

namespace zolv::compiler {

// The Context of a file parsed below a caller's Context.
std::shared_ptr<Context> chooseFileContext(const std::string &fileName, const std::shared_ptr<Context> &parent,
                                           bool derive) {
  if (!parent) return std::make_shared<Context>(nullptr);
  if (!derive) return parent;
  // The file starts without a package until its own package statement.
  if (!isGeneratedGenericSource(fileName)) return std::make_shared<Context>(parent, std::string());
  std::shared_ptr<Context> chosen;
  Context::flattenDeclarations(*parent, chosen);
  chosen->setPackageName("");
  return chosen;
}

namespace {

// Construction step 3: the source path, the implicit package "zolv" and the
// header directives of a generated source.
void prepareFileContext(const std::string &fileName, const std::shared_ptr<AbstractNode> &root) {
  if (!root || !root->context) return;
  Context &context = *root->context;
  context.setSourcePath(fileName);
  context.addImportedPackage("zolv");
  readGenericHeaderDirectives(fileName, &context);
}

} // namespace

// ---- Construction ------------------------------------------------------------------------

TreeGenerator::TreeGenerator(std::string fileName, std::shared_ptr<Tokenizer> tokenizer)
    : fileName(std::move(fileName)), tokenizer(std::move(tokenizer)) {
  root = std::make_shared<FileNode>(this->fileName);
  prepareFileContext(this->fileName, root);
  installFormattedExpressionParsing();
}

TreeGenerator::TreeGenerator(std::string fileName, std::shared_ptr<Tokenizer> tokenizer,
                             std::shared_ptr<Context> parent, bool derive)
    : fileName(std::move(fileName)), tokenizer(std::move(tokenizer)) {
  root = std::make_shared<FileNode>(this->fileName, chooseFileContext(this->fileName, parent, derive));
  prepareFileContext(this->fileName, root);
  installFormattedExpressionParsing();
}

TreeGenerator::~TreeGenerator() = default;

// ---- File entry --------------------------------------------------------------------------

void TreeGenerator::generateTree() {
  // Nothing to parse into.
  if (!root || !root->context) return;
  // The class loader prepares the file.
  ClassLoader::preloadForParse(fileName, root->context);
  // One mutation batch for the whole parse, closed on every way out (7).
  ContextMutationBatch batch(root->context.get());
  // Every token of the file; classes that loading reads meanwhile wait
  // for the file's inheritance check.
  ParsedFileTypeSites loadedTypes;
  std::optional<DeclaredTypeSiteCollector::Scope> collectingLoadedTypes(std::in_place, loadedTypes);
  parseBlock(root, 0);
  // No inheritance cycle among the file's own types (nor the loaded ones).
  validateSourceInheritanceGraph(std::dynamic_pointer_cast<FileNode>(root));
  collectingLoadedTypes.reset();
  // Every type of a throws clause is a known exception type.
  validateThrowsClauses(throwsClauseEntries);
}

bool isGeneratedGenericSource(const std::string &path) {
  // The contents, in memory or on disk.
  std::shared_ptr<const SourceContents> contents;
  try {
    contents = loadSourceLines(path);
  } catch (const std::exception &) {
    return false;
  }
  if (!contents) return false;
  // The leading lines.
  for (std::string_view rawLine : contents->lines) {
    const std::string line = trimWhitespace(rawLine);
    if (line.size() > 20 && line.starts_with("# @zolv-generic-base ")) return true;
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    return false;
  }
  return false;
}

bool TreeGenerator::childTypeNamed(const std::shared_ptr<AbstractNode> &parent, const std::string &simpleName) {
  if (!parent) return false;
  ChildTypeNames &known = childTypeNames_[parent.get()];
  const std::vector<std::shared_ptr<AbstractNode>> &children = parent->children;
  // What was read holds while the node is the same and its first children
  // are the ones read; otherwise the children are read again from the start.
  bool same = known.parent.lock() == parent && known.read.size() <= children.size();
  for (std::size_t i = 0; same && i < known.read.size(); ++i) same = known.read[i] == children[i];
  if (!same) {
    known.parent = parent;
    known.read.clear();
    known.names.clear();
  }
  for (std::size_t i = known.read.size(); i < children.size(); ++i) {
    known.read.push_back(children[i]);
    if (const auto *type = dynamic_cast<const ClassNode *>(children[i].get())) known.names.insert(type->simpleName);
  }
  return known.names.count(simpleName) != 0;
}

// ---- Block scope guard -----------------------------------------------------------------------

TreeGenerator::restoreScopeGuard::restoreScopeGuard(TreeGenerator *generator)
    : generator(generator), savedScope(generator ? generator->currentScope : nullptr),
      savedIndent(generator ? generator->currentIndent : 0) {}

TreeGenerator::restoreScopeGuard::~restoreScopeGuard() {
  if (generator != nullptr) {
    generator->currentScope = savedScope;
    generator->currentIndent = savedIndent;
  }
  savedScope.reset();
}

// ---- Nesting limit ---------------------------------------------------------------------------

bool isParserStackLow() { return platform::remainingStackBytes() < platform::threadStackBytes() / 2; }

TreeGenerator::NestingGuard::NestingGuard(TreeGenerator &generator, const TokenPtr &position)
    : generator_(generator) {
  ++generator_.nestingDepth_;
  if (generator_.nestingDepth_ <= maxExpressionNestingDepth && !isParserStackLow()) return;
  --generator_.nestingDepth_;
  throw CompilerException(tokenOrLastRead(generator_.tokenizer, position), ParserMessages::nestedTooDeeply,
                          CompilerException::SyntaxErrorKind);
}

void TreeGenerator::checkNesting(std::uint32_t openBrackets, const TokenPtr &token) const {
  if (nestingDepth_ + openBrackets <= maxExpressionNestingDepth) return;
  throw CompilerException(tokenOrLastRead(tokenizer, token), ParserMessages::nestedTooDeeply,
                          CompilerException::SyntaxErrorKind);
}

void TreeGenerator::rememberFailedFunctionTypeProbe(const TokenPtr &openParenthesis) {
  if (openParenthesis) notFunctionTypeOpeners_.insert(openParenthesis);
}

const TerminatorSet &noTerminators() {
  static const TerminatorSet empty;
  return empty;
}

} // namespace zolv::compiler
