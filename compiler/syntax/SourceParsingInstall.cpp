#include "compiler/syntax/SourceParsingInstall.h"

#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/syntax/LiteralTypes.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <unordered_set>

namespace zolv::compiler {

namespace {

class TokenizerStream final : public TokenStream {
public:
  TokenizerStream(std::shared_ptr<const std::string> text, const std::string &sourceName)
      : tokenizer_(std::move(text), sourceName) {}
  TokenPtr nextToken() override { return tokenizer_.nextToken(); }

private:
  Tokenizer tokenizer_;
};

// The top-level functions of a file read for its classes, declared in the
// root of the reading, as a file read from its object declares them: the
// program that uses one of its classes can call them. The file's own symbol
// is kept; an overload that would be numbered otherwise there (and so named
// another symbol) is left out.
void declareTopLevelFunctions(const AbstractNode &file, const std::shared_ptr<Context> &reading) {
  const std::shared_ptr<Context> &fileScope = file.context;
  if (!fileScope || !reading || fileScope == reading) return;
  Context *context = &reading->root();
  std::unordered_set<std::string> names;
  for (const std::shared_ptr<AbstractNode> &child : file.children) {
    const auto function = std::dynamic_pointer_cast<FunctionNode>(child);
    if (!function || !names.insert(function->text).second) continue;
    // A generic function is known by its declaration: each call specialises
    // it from the file's text, as the script's own generic functions are.
    if (function->isGeneric) {
      const FunctionSignature *info = fileScope->findFunctionInfo(function->text);
      if (!info || !fileScope->hasFunctionInfoHere(function->text) || context->hasFunctionInfo(function->text) ||
          context->isFunction(function->text))
        continue;
      context->declareFunctionInfo(function->text, info->sourcePath, info->line, info->parameterNames,
                                   info->parameterTypes, info->defaultValues, info->positionalVariadic,
                                   info->positionalVariadicIndex, info->notnullBits, info->namedVariadic,
                                   info->namedVariadicIndex, info->passingModes);
      continue;
    }
    for (const FunctionOverload &overload : fileScope->functionOverloads(function->text)) {
      if (overload.declaringScope.lock() != fileScope ||
          context->hasFunctionSignature(function->text, overload.parameterTypes, overload.positionalVariadic,
                                            overload.positionalVariadicIndex, overload.namedVariadic,
                                            overload.namedVariadicIndex))
        continue;
      const std::uint64_t index = context->declareFunction(
          function->text, overload.parameterTypes, overload.returnType, overload.parameterNames,
          overload.defaultValues, overload.positionalVariadic, overload.positionalVariadicIndex, overload.notnullBits,
          overload.namedVariadic, overload.namedVariadicIndex, overload.passingModes, fileScope,
          overload.emittedSymbol);
      if (index != overload.overloadIndex) {
        context->removeFunctionOverload(function->text, index);
        continue;
      }
      // Its symbol leads the code that calls it to the file's object, which
      // nothing else may load when the program uses only instances of the
      // file's generic classes.
      const std::string &symbol = overload.emittedSymbol.empty() ? function->text : overload.emittedSymbol;
      ClassLoader::registerSymbolSource(symbol + duplicateSuffix(index), fileScope->sourcePath());
    }
  }
}

class ParserSourceParsing final : public SourceParsing {
public:
  std::unique_ptr<TokenStream> tokenize(std::shared_ptr<const std::string> text,
                                        const std::string &sourceName) override {
    return std::make_unique<TokenizerStream>(std::move(text), sourceName);
  }

  void parseFile(const std::string &sourcePath, std::shared_ptr<const std::string> text,
                 const std::shared_ptr<Context> &context, bool registerClassNodes) override {
    TreeGenerator generator(sourcePath, makeTokenizerFromText(std::move(text), sourcePath), context, true);
    generator.generateTree();
    if (generator.root) declareTopLevelFunctions(*generator.root, context);
    if (!registerClassNodes || !generator.root) return;
    for (const std::shared_ptr<AbstractNode> &child : generator.root->children) {
      if (auto classNode = std::dynamic_pointer_cast<ClassNode>(child))
        context->registerClassNode(classNode, classNode->text);
    }
  }

  std::string literalTypeOfTokens(const std::vector<TokenPtr> &tokens) override {
    return inferLiteralTypeFromTokens(tokens);
  }

  std::shared_ptr<ExpressionNode> valueNode(const TokenPtr &token) override {
    return std::make_shared<ValueExpressionNode>(nullptr, token);
  }
};

} // namespace

void installSourceParsing() {
  static ParserSourceParsing parsing;
  sourceParsingSeam().install(&parsing);
}

} // namespace zolv::compiler
