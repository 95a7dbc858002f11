// The block parser: the indentation rule, the end of a block, package and
// import placement, pending annotations and the dispatch of every statement
// on its first token to the statement and declaration parsers.
#include "compiler/base/SourcePaths.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/statements/LoopQueries.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zolv::compiler {

namespace {

// Modifiers and type keywords: outside class bodies they begin a type declaration.
constexpr std::array<std::string_view, 13> typeDeclarationWords = {
    "public",   "private", "protected", "static", "abstract", "final",      "writeonly",
    "native",   "override", "class",    "interface", "enum",  "annotation",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A type declaration begins here: a modifier or type keyword, or "const" or
// "readonly" before a type keyword.
bool beginsTypeDeclaration(Tokenizer &tokenizer, const Token &token) {
  if (token.type != TokenTypes::KEYWORD) return false;
  if (contains(typeDeclarationWords, token.text)) return true;
  if (token.text != "const" && token.text != "readonly") return false;
  const TokenPtr next = tokenizer.peekToken();
  return next && next->type == TokenTypes::KEYWORD &&
         (next->text == "class" || next->text == "interface" || next->text == "enum" || next->text == "annotation");
}

bool startsLiteralStatement(const Token &token) {
  if (token.type == TokenTypes::KEYWORD) {
    return token.text == "true" || token.text == "false" || token.text == "null" || token.text == "not";
  }
  return isLiteralTokenType(token.type);
}

} // namespace

void TreeGenerator::parseBlock(const std::shared_ptr<AbstractNode> &node, std::uint32_t level) {
  // Entry: a nesting level of its own, and the block's scope and level,
  // restored on every way out.
  NestingGuard nesting(*this, tokenizer->lastToken());
  restoreScopeGuard guard(this);
  if (node) currentScope = node->context;
  currentIndent = static_cast<std::int32_t>(level);
  const std::shared_ptr<Context> blockScope = node ? node->context : currentScope;
  const auto classNode = std::dynamic_pointer_cast<ClassNode>(node);
  const bool isFileBlock = level == 0 && std::dynamic_pointer_cast<FileNode>(node) != nullptr;
  PendingAnnotations annotations;

  auto append = [&](std::shared_ptr<AbstractNode> child) {
    if (node && child) node->addChild(std::move(child));
  };

  // The first pending annotation fails when no declaration takes the annotations.
  auto refusePendingAnnotations = [&](const char *message) {
    if (!annotations.empty()) raiseSyntax(annotations.front()->token, message);
  };

  bool lineStart = true;
  bool followsAnnotation = false;  // the last significant token was an annotation
  for (;;) {
    // The end of input ends the block.
    TokenPtr token = tokenizer->nextToken();
    if (!token) {
      if (!annotations.empty()) {
        throw CompilerException(annotations.front()->token, StatementMessages::annotationNeedsDeclaration,
                                CompilerException::SyntaxErrorKind);
      }
      return;
    }
    // Line ends and comments.
    if (isLayoutToken(*token)) {
      lineStart = true;
      continue;
    }
    // The package declaration of a file.
    if (isFileBlock && isKeywordToken(token, "package")) {
      if (!packageName.empty()) raiseSyntax(token, StatementMessages::packageOnlyOnce);
      if (!node->children.empty()) raiseSyntax(token, StatementMessages::packageFirst);
      parsePackage(token);
      lineStart = true;
      continue;
    }
    // Indentation of the first token of a line.
    if (lineStart) {
      const std::int32_t column = token->column;
      if (level == 0 && column != 1) raiseSyntax(tokenOrLastRead(tokenizer, token), ParserMessages::indentationNotLegal);
      if (column < 1 || (column - 1) % 4 != 0) {
        raiseSyntax(tokenOrLastRead(tokenizer, token), ParserMessages::indentationNotMultiple);
      }
      const auto lineLevel = static_cast<std::uint32_t>((column - 1) / 4);
      if (lineLevel > level) raiseSyntax(token, ParserMessages::indentationNoBlock);
      if (lineLevel < level) {
        refusePendingAnnotations(StatementMessages::annotationNeedsDeclaration);
        tokenizer->pushBackToken(std::move(token));
        return;
      }
      if (node && !node->children.empty() && isEndlessLoop(dynamic_cast<const WhileNode *>(node->children.back().get()))) {
        raiseSyntax(token, StatementMessages::unreachableStatement);
      }
    }
    const bool sameLineAsAnnotation = !lineStart && followsAnnotation;
    lineStart = true;
    followsAnnotation = false;
    // Annotations wait for the declaration after them; one on the same
    // line is not checked for indentation.
    if (token->type == TokenTypes::ANNOTATION) {
      annotations.push_back(parseAnnotationArguments(blockScope, token));
      lineStart = false;
      followsAnnotation = true;
      continue;
    }
    // Every line of a class body goes to the member parser.
    if (classNode) {
      tokenizer->pushBackToken(std::move(token));
      parseClassMembers(classNode, level, annotations, sameLineAsAnnotation);
      continue;
    }
    // Pending annotations belong to a type declaration: any other statement
    // fails at the first of them (a function in a block takes none).
    if (!annotations.empty() && !beginsTypeDeclaration(*tokenizer, *token)) {
      refusePendingAnnotations(isKeywordToken(token, "def") ? StatementMessages::annotationBeforeFunction
                                                            : StatementMessages::annotationNeedsDeclaration);
    }
    // Keywords that begin declarations and special statements. A reserved
    // word that an assignment or a typed declaration follows was meant as a
    // variable's name ("final = 3", "out = []", "in as Int = 1").
    if (token->type == TokenTypes::KEYWORD) {
      if (const TokenPtr after = tokenizer->peekToken(); isAssignmentOperator(after) || isKeywordToken(after, "as")) {
        if (std::string reserved = reservedWordAsName(token, "variable"); !reserved.empty()) raiseSyntax(token, reserved);
      }
      const std::string &word = token->text;
      if (word == "const" || word == "readonly") {
        const TokenPtr next = tokenizer->peekToken();
        if (next && next->type == TokenTypes::KEYWORD &&
            (next->text == "class" || next->text == "interface" || next->text == "enum" ||
             next->text == "annotation")) {
          parseTypeDeclaration(node, token, level, annotations);
          annotations.clear();
        } else {
          parseConstBinding(node, word == "const");
        }
        continue;
      }
      if (contains(typeDeclarationWords, word)) {
        parseTypeDeclaration(node, token, level, annotations);
        annotations.clear();
        continue;
      }
      if (word == "pass") {
        append(std::make_shared<PassNode>(blockScope, token));
        continue;
      }
      if (word == "import") {
        // The interactive loop's unit is its chunks' text, and a chunk may
        // begin with an import wherever it comes in the session.
        const bool sessionTopLevel = node && node == root && isReplUnitPath(fileName);
        if (!node || node != root || (!node->children.empty() && !sessionTopLevel)) {
          raiseSyntax(token, StatementMessages::importsFirst);
        }
        resolveImportStatement(readImportPath(*tokenizer), blockScope, token);
        continue;
      }
      if (word == "match") {
        parseMatchStatement(node, token, level);
        continue;
      }
      if (word == "emit") {
        parseEmitStatement(*this, node, token);
        continue;
      }
      if (word == "this" || word == "super" || isSoftKeyword(word)) {
        token->type = TokenTypes::IDENTIFIER;
      }
    }
    // Other first tokens.
    if (token->type == TokenTypes::KEYWORD) {
      const std::string &word = token->text;
      if (startsLiteralStatement(*token)) {
        parseExpressionStatement(*this, node, token, nullptr, false);
        continue;
      }
      if (word == "if") {
        append(parseIf(blockScope, token, level));
        continue;
      }
      if (word == "while") {
        append(parseWhile(blockScope, token, level));
        continue;
      }
      if (word == "return") {
        if (!parseReturnMatch(node, token, level)) append(parseReturn(node, token));
        continue;
      }
      if (word == "assert") {
        if (!parseAssertMatch(node, token, level)) append(parseAssert(node, token));
        continue;
      }
      if (word == "try") {
        append(parseTry(blockScope, token, level));
        continue;
      }
      if (word == "for") {
        append(parseFor(blockScope, token, level));
        continue;
      }
      if (word == "throw") {
        append(parseThrow(node, token));
        continue;
      }
      if (word == "def") {
        append(parseFunction(node, token, level));
        continue;
      }
      if (word == "break" || word == "continue") {
        // No operand; a comment after it ends the line.
        const TokenPtr next = tokenizer->peekToken();
        if (next && !isLayoutToken(*next)) {
          raiseSyntax(next, word == "break" ? StatementMessages::breakTakesNoArguments
                                            : StatementMessages::continueTakesNoArguments);
        }
        if (word == "break") {
          append(std::make_shared<BreakNode>(blockScope, token));
        } else {
          append(std::make_shared<ContinueNode>(blockScope, token));
        }
        continue;
      }
      raiseSyntax(token, ParserMessages::syntaxError);
    }
    if (startsLiteralStatement(*token)) {
      parseExpressionStatement(*this, node, token, nullptr, false);
      continue;
    }
    if (token->type == TokenTypes::OPERATOR) {
      parseExpressionStatement(*this, node, token, nullptr, true);
      continue;
    }
    if (token->type != TokenTypes::IDENTIFIER) raiseSyntax(token, ParserMessages::syntaxError);

    // A statement that begins with a name.
    parseNameStatement(*this, node, token, level);
  }
}

} // namespace zolv::compiler
