// Annotation argument lists and the queries over annotations.
#include "compiler/syntax/Annotations.h"

#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace annotation_detail {

// Kinds KEYWORD to STRING: two neighbours of these kinds keep a blank between them.
bool isWordLikeKind(TokenTypes type) {
  // The test compares positions in TokenTypes, so it depends on the order in which the kinds are
  // declared. A kind inserted between KEYWORD and STRING becomes word-like too.
  return type >= TokenTypes::KEYWORD && type <= TokenTypes::STRING;
}

// The value text of an argument: a single string, character or code-unit
// literal decoded, anything else the token texts joined.
std::string argumentValueText(const TokenRun &value) {
  // Only a lone literal is decoded; a literal that is part of a longer value keeps its token text.
  if (value.size() == 1 && (value[0]->type == TokenTypes::CHAR || value[0]->type == TokenTypes::CODE_UNIT ||
                            value[0]->type == TokenTypes::STRING)) {
    return decodeStringLiteralText(value[0]);
  }
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The layout between tokens is gone by now. Without this blank two neighbouring words x and y
    // would run together as "xy"; if either neighbour is not word-like, nothing is inserted.
    if (i != 0 && isWordLikeKind(value[i - 1]->type) && isWordLikeKind(value[i]->type)) text += ' ';
    text += value[i]->text;
  }
  return text;
}

} // namespace annotation_detail

// Reads the list one argument at a time and stores each under its name in three maps with the same
// keys: the value's text, the kind of its first token, and its tokens. The later queries rely on a
// name that is present in one map being present in the others.
std::shared_ptr<AnnotationNode> TreeGenerator::parseAnnotationArguments(const std::shared_ptr<Context> &context,
                                                                       const TokenPtr &annotationToken) {
  AnnotationNode::ValueMap texts;
  AnnotationNode::KindMap kinds;
  AnnotationNode::TokenMap tokens;
  // No list.
  if (!isOperatorToken(tokenizer->peekToken(), "(")) {
    // The token was only peeked at, so whatever follows an annotation without a list is still
    // there for the next reader.
    return std::make_shared<AnnotationNode>(annotationToken->text, texts, kinds, tokens, context, annotationToken);
  }
  tokenizer->nextToken();
  bool namedSeen = false;
  bool positionalSeen = false;
  for (;;) {
    // The start of an argument, or the end of the list.
    const TokenPtr first = nextSignificantToken(*tokenizer);
    // The input ended inside the list. No token is left to point at, so the error is placed at the
    // annotation.
    if (!first) raiseSyntax(annotationToken, StatementMessages::invalidAnnotationArguments);
    // This accepts the empty list "()" and also a comma right before the closing parenthesis,
    // since the loop returns here after each comma.
    if (isOperatorToken(first, ")")) break;
    // The argument's tokens up to a top-level ")" or ",".
    TokenRun run;
    BracketDepth depth;
    TokenPtr terminator;
    for (TokenPtr token = first;; token = tokenizer->nextToken()) {
      if (!token) {
        raiseSyntax(tokenOrLastRead(tokenizer, nullptr), StatementMessages::invalidAnnotationArgumentValue);
      }
      // The test runs before the depth is updated. In "(a = f(1, 2), b = 3)" the comma and
      // parenthesis inside f belong to the value because the depth is not zero there, while the
      // comma after them ends the argument. The first token is excluded because a leading ")" was
      // handled above.
      if (token != first && depth.atTopLevel() && (isOperatorToken(token, ")") || isOperatorToken(token, ","))) {
        terminator = token;
        break;
      }
      if (token->type == TokenTypes::OPERATOR) depth.update(*token);
      // Layout tokens are dropped, so an argument may run over several lines.
      if (!isLayoutToken(*token)) run.push_back(token);
    }
    // Named or positional.
    std::string name = "value";
    TokenRun value;
    // The size check keeps run[1] in range. For "name =" the value stays empty and is refused
    // below.
    if (run.size() >= 2 && run[0]->type == TokenTypes::IDENTIFIER && isOperatorToken(run[1], "=")) {
      if (positionalSeen) raiseSyntax(run[0], StatementMessages::positionalWithNamed);
      name = run[0]->text;
      value.assign(run.begin() + 2, run.end());
      namedSeen = true;
    } else {
      // Together with the check above, this allows either any number of named arguments or exactly
      // one positional one. The positional one is stored as "value", the key that the IdClass and
      // Target queries read.
      if (namedSeen || positionalSeen) raiseSyntax(run.empty() ? first : run[0], StatementMessages::onePositional);
      value = run;
      positionalSeen = true;
    }
    // A value, under a new name.
    if (value.empty()) raiseSyntax(tokenOrLastRead(tokenizer, terminator), StatementMessages::invalidAnnotationArgumentValue);
    // Named and positional arguments do not mix, so a duplicate can only be a repeated name: "(a =
    // 1, a = 2)" fails at the 2.
    if (texts.count(name) != 0) {
      raiseSyntax(value.front(), StatementMessages::duplicateAnnotationArgumentPrefix + name + "'");
    }
    // Stored under the name.
    texts[name] = annotation_detail::argumentValueText(value);
    // A value of several tokens is known by its first one, so literalTypeOfToken answers "Int" for
    // "1 + 2" as well.
    kinds[name] = value.front()->type;
    tokens[name] = value;
    // Otherwise the terminator was a comma, and the loop reads the next argument.
    if (isOperatorToken(terminator, ")")) break;
  }
  // The node.
  return std::make_shared<AnnotationNode>(annotationToken->text, std::move(texts), std::move(kinds),
                                          std::move(tokens), context, annotationToken);
}

bool annotationHasName(const AnnotationNode &annotation, std::string_view name) {
  return annotationMatches(annotation, name);
}

bool hasAnnotationNamed(const AnnotationList &annotations, std::string_view name) {
  return findAnnotation(annotations, name) != nullptr;
}

bool TreeGenerator::parseEntityRelationAnnotation(const AnnotationList &annotations) {
  static constexpr std::array<std::string_view, 4> relations = {"OneToOne", "OneToMany", "ManyToOne", "ManyToMany"};
  return std::any_of(relations.begin(), relations.end(),
                     [&](std::string_view relation) { return hasAnnotationNamed(annotations, relation); });
}

// The first IdClass annotation decides: if it has no "value", the result is empty and later ones
// are not consulted.
std::string TreeGenerator::parseIdClassAnnotation(const AnnotationList &annotations) {
  for (const auto &annotation : annotations) {
    if (!annotation || !annotationHasName(*annotation, "IdClass")) continue;
    const auto value = annotation->argumentValues.find("value");
    if (value == annotation->argumentValues.end()) return {};
    std::string text = value->second;
    // "OrderKey.type" becomes "OrderKey". The size test leaves a bare ".type" alone instead of
    // shortening it to nothing.
    if (text.size() > 5 && text.ends_with(".type")) text.resize(text.size() - 5);
    return text;
  }
  return {};
}

std::vector<std::string> annotationTargetNames(const AnnotationList &annotations) {
  std::vector<std::string> targets;
  for (const auto &annotation : annotations) {
    if (!annotation || !annotationHasName(*annotation, "Target")) continue;
    const auto value = annotation->argumentValues.find("value");
    if (value == annotation->argumentValues.end()) continue;
    const std::size_t dot = value->second.rfind('.');
    // Values "Target.Field" and "Field" both give "Field", which the search below keeps once, at
    // its first position.
    std::string target = trimWhitespace(dot == std::string::npos ? value->second : value->second.substr(dot + 1));
    if (!target.empty() && std::find(targets.begin(), targets.end(), target) == targets.end()) {
      targets.push_back(std::move(target));
    }
  }
  return targets;
}

std::string literalTypeOfToken(const std::shared_ptr<AnnotationNode> &annotation, const std::string &argument) {
  if (!annotation) return {};
  const auto kind = annotation->argumentKinds.find(argument);
  if (kind == annotation->argumentKinds.end()) return {};
  switch (kind->second) {
  case TokenTypes::INT_VALUE: return "Int";
  case TokenTypes::FLOAT_VALUE: return "Double";
  case TokenTypes::CHAR: return "Char";
  case TokenTypes::CODE_UNIT: return "CodeUnit";
  case TokenTypes::STRING: return "String";
  // Only the words true and false give a type; any other keyword counts as no literal.
  case TokenTypes::KEYWORD: {
    const auto text = annotation->argumentValues.find(argument);
    const bool boolean =
        text != annotation->argumentValues.end() && (text->second == "true" || text->second == "false");
    return boolean ? "Boolean" : "";
  }
  default: return {};
  }
}

TokenTypes annotationArgumentKind(const AnnotationNode &annotation, const std::string &argument) {
  const auto kind = annotation.argumentKinds.find(argument);
  // A missing argument is reported as NONE rather than as an error, so callers can test the kind
  // without looking the argument up first.
  return kind == annotation.argumentKinds.end() ? TokenTypes::NONE : kind->second;
}

bool numericSuffixType(const std::string &declaredType, const std::string &valueType,
                       const std::shared_ptr<Context> &context) {
  // Nothing known about the value.
  if (valueType.empty()) return true;
  // Two numbers, or one simple name.
  static constexpr std::array<std::string_view, 11> numericFamily = {
      "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double", "Decimal"};
  const std::string declared = bareSimpleName(declaredType);
  const std::string value = bareSimpleName(valueType);
  const auto numeric = [](const std::string &name) {
    return std::find(numericFamily.begin(), numericFamily.end(), name) != numericFamily.end();
  };
  // Only membership in the family counts, not width or direction: a declared Byte and a Double
  // value give true. Callers that care about the range have to check it themselves.
  if (numeric(declared) && numeric(value)) return true;
  // The context is asked last and with the full texts, after both name tests have failed. Without
  // a context the answer is then false.
  if (declared == value) return true;
  // Assignability, as written.
  return context && context->isAssignable(declaredType, valueType);
}

} // namespace zolv::compiler
