#include "compiler/syntax/SourceParsingInstall.h"

#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/syntax/LiteralTypes.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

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
