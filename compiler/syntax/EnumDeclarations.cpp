// Enums: the states and their values are checked, then the enum is written
// out as the source text of a class extending Enum, which a nested parser
// reads in the enclosing Context; its ClassNode stands for the enum.
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/EnumLowering.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <map>
#include <sstream>

namespace zolv::compiler {

namespace enum_declaration_detail {

// The annotation as it is written again before the generated class; the
// arguments in the order of their names, each from its own tokens.
std::string annotationLine(const AnnotationNode &annotation) {
  std::string line = "@" + annotation.text;
  if (annotation.argumentTokens.empty()) return line;
  line += "(";
  bool first = true;
  for (const auto &[name, tokens] : annotation.argumentTokens) {
    line += (first ? "" : ", ") + name + " = " + joinTokenTexts(tokens);
    first = false;
  }
  return line + ")";
}


// One non-empty line of the body: its level below the enum and its tokens
// without comments and line end.
struct BodyLine {
  std::int64_t relativeLevel = 0;
  TokenRun tokens;
};

struct EnumState {
  TokenPtr nameToken;
  std::string valueText;  // the value's tokens joined; empty without a value
  TokenPtr valueToken;    // the value's first token; empty without a value
};

// The state lines: a name alone, or a name, "=" and a value, directly in the body.
bool isStateLine(const BodyLine &line) {
  if (line.relativeLevel != 0 || line.tokens.empty() || line.tokens[0]->type != TokenTypes::IDENTIFIER) return false;
  if (line.tokens.size() == 1) return true;
  return line.tokens.size() >= 3 && isOperatorToken(line.tokens[1], "=");
}

std::vector<BodyLine> readBodyLines(Tokenizer &tokenizer, std::uint32_t level) {
  std::vector<BodyLine> lines;
  for (;;) {
    const TokenPtr next = tokenizer.peekToken();
    if (!next) break;
    if (isLayoutToken(*next)) {
      tokenizer.nextToken();
      continue;
    }
    const std::uint32_t tokenLevel = tokenIndentLevel(next);
    if (tokenLevel <= level) break;
    BodyLine line;
    line.relativeLevel = static_cast<std::int64_t>(tokenLevel) - static_cast<std::int64_t>(level) - 1;
    for (TokenPtr token = tokenizer.nextToken(); token && token->type != TokenTypes::LINE_RETURN;
         token = tokenizer.nextToken()) {
      if (token->type != TokenTypes::COMMENT) line.tokens.push_back(token);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Whether the member lines declare the property "value" and a constructor.
struct MemberFacts {
  bool declaresValue = false;
  bool hasConstructor = false;
};

MemberFacts scanMemberLines(const std::vector<BodyLine> &lines, std::size_t firstMember, const std::string &name) {
  MemberFacts facts;
  for (std::size_t i = firstMember; i < lines.size(); ++i) {
    const BodyLine &line = lines[i];
    if (line.relativeLevel != 0 || line.tokens.empty()) continue;
    const std::string text = joinTokenTexts(line.tokens);
    if (!facts.declaresValue) {
      for (std::size_t t = 0; t < line.tokens.size(); ++t) {
        const Token &token = *line.tokens[t];
        if ((token.type != TokenTypes::KEYWORD && token.type != TokenTypes::IDENTIFIER) ||
            (token.text != "property" && token.text != "signal" && token.text != "event")) {
          continue;
        }
        facts.declaresValue = t + 1 < line.tokens.size() && line.tokens[t + 1]->type == TokenTypes::IDENTIFIER &&
                              line.tokens[t + 1]->text == "value";
        break;
      }
      if (!facts.declaresValue) {
        facts.declaresValue = text.find(" property value ") != std::string::npos || text.starts_with("property value ");
      }
    }
    if ((line.tokens[0]->type == TokenTypes::IDENTIFIER && line.tokens[0]->text == name) ||
        text.find(name + " (") != std::string::npos || text.find(name + "(") != std::string::npos) {
      facts.hasConstructor = true;
    }
  }
  return facts;
}

} // namespace enum_declaration_detail

std::string writeEnumClassText(const EnumClassText &input) {
  using enum_declaration_detail::annotationLine;
  const std::string &name = input.name;
  std::ostringstream text;
  // The import, the annotations, the modifiers and the header.
  text << "import zolv\n\n";
  for (const auto &annotation : input.annotations) {
    if (annotation) text << annotationLine(*annotation) << "\n";
  }
  for (const std::string &modifier : input.modifiers) text << modifier << " ";
  text << "class " << name << " extends Enum:\n";
  // One bound instance per state.
  for (std::size_t i = 0; i < input.states.size(); ++i) {
    const auto &[state, literal] = input.states[i];
    text << "    public static readonly " << state << " as " << name << " = " << name << "(" << literal
         << ").__zolvBindEnumState(\"" << state << "\", \"" << name << "\", " << i << ")\n";
  }
  text << "\n";
  // The value, the constructor and the binding helpers.
  if (!input.declaresValue) text << "    public value as " << input.valueType << "\n\n";
  if (!input.hasConstructor) {
    text << "    public " << name << "(value as " << input.valueType << "):\n        this.value = value\n\n";
  }
  text << "    private __zolvBindEnumState(stateName as String, typeName as String, ordinal as Int) as " << name
       << ":\n        return Enum.bind(this, stateName, typeName, ordinal) as " << name << "\n\n";
  text << "    private static __zolvEnsureEnumInitialized() as Void:\n        value = " << name << "."
       << (input.states.empty() ? std::string() : input.states.front().first) << "\n\n";
  // The members, indented by their level.
  for (const auto &[level, line] : input.memberLines) {
    text << "    " << std::string(static_cast<std::size_t>(level < 0 ? 0 : level) * 4, ' ') << line << "\n";
  }
  return text.str();
}

std::shared_ptr<ClassNode> TreeGenerator::parseEnum(const std::shared_ptr<AbstractNode> &parent,
                                                    const TokenPtr &enumToken, const std::vector<std::string> &modifiers,
                                                    std::uint32_t level, PendingAnnotations &annotations) {
  using namespace enum_declaration_detail;
  const std::shared_ptr<Context> scope = parent ? parent->context : currentScope;
  // The header.
  const TokenPtr nameToken = tokenizer->nextToken();
  if (!nameToken || nameToken->type != TokenTypes::IDENTIFIER) {
    raiseSyntax(tokenOrLastRead(tokenizer, nameToken), StatementMessages::enumNameRequired);
  }
  const std::string name = nameToken->text;
  validateAnnotationUse(annotations, scope, AnnotationTargets::type);
  checkTopLevelClassFileName(parent, nameToken, modifiers, "enum", name, fileName);
  const TokenPtr colon = tokenizer->nextToken();
  if (!isOperatorToken(colon, ":")) raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::enumNeedsColon);

  // The body lines and the states at their head.
  const std::vector<BodyLine> lines = readBodyLines(*tokenizer, level);
  std::vector<EnumState> states;
  std::size_t firstMember = 0;
  while (firstMember < lines.size() && isStateLine(lines[firstMember])) {
    const TokenRun &tokens = lines[firstMember].tokens;
    for (const EnumState &earlier : states) {
      if (earlier.nameToken->text == tokens[0]->text) {
        raiseSyntax(tokens[0], StatementMessages::duplicateEnumStatePrefix + tokens[0]->text + "'");
      }
    }
    EnumState state{tokens[0], "", nullptr};
    if (tokens.size() > 1) {
      state.valueText = joinTokenTexts(TokenRun(tokens.begin() + 2, tokens.end()));
      state.valueToken = tokens[2];
    }
    states.push_back(std::move(state));
    ++firstMember;
  }
  if (states.empty()) raiseSyntax(nameToken, StatementMessages::enumNeedsState);

  // The values: one type for all, no value twice.
  bool stringValued = false;
  std::map<std::string, std::string> stateOfKey;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const EnumState &state = states[i];
    const TokenPtr &position = state.valueToken ? state.valueToken : nameToken;
    std::string key;
    bool isString = false;
    if (state.valueToken) {
      // The value is read by a parser of its own, in the enclosing Context.
      std::istringstream valueStream(state.valueText + "\n");
      TreeGenerator nested(fileName, makeTokenizerFromStream(&valueStream, fileName), scope, true);
      TokenRun run = readLineExpressionTokens(nested, nullptr);
      const std::shared_ptr<ExpressionNode> value = nested.parseExpression(scope, run);
      TokenPtr valueToken;
      if (dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr) {
        valueToken = value->token;
        if (valueToken && valueToken->type == TokenTypes::IDENTIFIER && scope && scope->isConstant(valueToken->text)) {
          valueToken = scope->constantValue(valueToken->text);
        }
      }
      if (valueToken && valueToken->type == TokenTypes::STRING) {
        key = "s:" + decodeStringLiteralText(valueToken);
        isString = true;
      } else {
        const std::optional<std::int64_t> integer = optionalIntegerConstant(value.get());
        if (!integer) raiseType(position, StatementMessages::enumValueNotConstant);
        key = "i:" + std::to_string(*integer);
      }
    } else {
      key = "i:" + std::to_string(i);
    }
    if (i > 0 && isString != stringValued) raiseType(position, StatementMessages::enumMixedValueTypes);
    stringValued = isString;
    const auto [earlier, inserted] = stateOfKey.emplace(key, state.nameToken->text);
    if (!inserted) {
      raiseSyntax(position, StatementMessages::duplicateEnumValuePrefix + earlier->second +
                                StatementMessages::duplicateEnumValueMiddle + state.nameToken->text + "'");
    }
  }

  // The class text.
  (void)ClassLoader::ensureClassLoaded("Enum", scope, enumToken);
  const MemberFacts facts = scanMemberLines(lines, firstMember, name);
  EnumClassText input;
  input.name = name;
  input.valueType = stringValued ? "String" : "Int";
  input.modifiers = modifiers;
  input.annotations = annotations;
  for (std::size_t i = 0; i < states.size(); ++i) {
    input.states.emplace_back(states[i].nameToken->text, states[i].valueToken ? states[i].valueText : std::to_string(i));
  }
  for (std::size_t i = firstMember; i < lines.size(); ++i) {
    input.memberLines.emplace_back(lines[i].relativeLevel, joinTokenTexts(lines[i].tokens));
  }
  input.declaresValue = facts.declaresValue;
  input.hasConstructor = facts.hasConstructor;
  const auto classText = std::make_shared<const std::string>(writeEnumClassText(input));

  // The class, read by a nested parser; its tokenizer lives as long
  // as this parser, since the class's tokens point at it.
  auto classTokenizer = makeTokenizerFromText(classText, fileName);
  nestedTokenizers_.push_back(classTokenizer);
  TreeGenerator nested(fileName, classTokenizer, scope, true);
  nested.generateTree();
  for (const auto &child : nested.root->children) {
    if (auto lowered = std::dynamic_pointer_cast<ClassNode>(child)) {
      if (parent) parent->addChild(lowered);
      return lowered;
    }
  }
  throw CompilerException(enumToken, StatementMessages::enumLoweringFailedPrefix + name,
                          CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
