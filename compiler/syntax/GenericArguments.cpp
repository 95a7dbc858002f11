// "<" after a name in an expression: the less-than operator, or a generic
// argument list that becomes part of the name (List<Int>(), convert<Int>(x)).
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace {

// Angle depth change of an operator text inside a generic argument list.
int angleStep(const std::string &text) {
  if (text == "<") return 1;
  if (text == "<<") return 2;
  if (text == ">") return -1;
  if (text == ">>") return -2;
  return 0;
}

// The concatenated texts of the kept tokens that are not layout.
std::string joinedWithoutLayout(const TokenRun &kept) {
  std::string text;
  for (const TokenPtr &token : kept) {
    if (!isLayoutToken(*token)) text += token->text;
  }
  return text;
}

// One tentative scan; requireCall asks for a "(" after the closing ">".
std::string scanGenericArguments(Tokenizer &tokenizer, bool lineEndsStop, bool requireCall) {
  // Only a "<" starts a list.
  if (!isOperatorToken(tokenizer.peekToken(), "<")) return {};
  // Every token read is kept so that it can be given back.
  TokenRun kept;
  kept.push_back(tokenizer.nextToken());
  int depth = 1;
  int innerBrackets = 0;
  auto giveUp = [&]() {
    pushBackRecorded(tokenizer, kept);
    return std::string();
  };
  for (;;) {
    // The end of input gives everything back.
    TokenPtr token = tokenizer.nextToken();
    if (!token) return giveUp();
    kept.push_back(token);
    // Layout changes nothing, except that a line end outside the list's
    // own brackets ends the expression it would belong to.
    if (isLayoutToken(*token)) {
      if (token->type == TokenTypes::LINE_RETURN && lineEndsStop && innerBrackets == 0) return giveUp();
      continue;
    }
    // Keywords, literals and operators that no type holds (':' included)
    // end the attempt at once.
    if (!canAppearInTypeArguments(*token)) return giveUp();
    if (token->type == TokenTypes::OPERATOR) {
      const std::string &text = token->text;
      depth += angleStep(text);
      if (text == "(" || text == "[") ++innerBrackets;
      if ((text == ")" || text == "]") && innerBrackets > 0) --innerBrackets;
    }
    if (depth < 0) return giveUp();
    if (depth > 0) continue;
    if (!requireCall) return joinedWithoutLayout(kept);

    // A call scan looks past the ">" for the "(" of the call.
    TokenRun past;
    for (;;) {
      TokenPtr after = tokenizer.nextToken();
      if (after && isLayoutToken(*after) && !(after->type == TokenTypes::LINE_RETURN && lineEndsStop)) {
        past.push_back(std::move(after));
        continue;
      }
      if (isOperatorToken(after, "(")) {
        tokenizer.pushBackToken(std::move(after));
        return joinedWithoutLayout(kept);
      }
      if (after) past.push_back(std::move(after));
      pushBackRecorded(tokenizer, past);
      return giveUp();
    }
  }
}

} // namespace

bool looksLikeClassName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return !last.empty() && last.front() >= 'A' && last.front() <= 'Z';
}

bool isInsideTypeCall(const std::deque<TokenPtr> &operatorStack) {
  for (std::size_t i = operatorStack.size(); i-- > 0;) {
    if (!isOperatorToken(operatorStack[i], "(")) continue;
    if (i == 0) return false;
    const Token &owner = *operatorStack[i - 1];
    return owner.type == TokenTypes::IDENTIFIER && owner.isCall &&
           (owner.text == "type" || owner.text == "Application.type");
  }
  return false;
}

bool isInTypeTestOperand(const std::deque<TokenPtr> &operatorStack) {
  for (auto entry = operatorStack.rbegin(); entry != operatorStack.rend(); ++entry) {
    const std::string &text = (*entry)->text;
    if (text == "is" || text == "isnot" || text == "as") return true;
    if (text == "(" || text == "[" || text == "{" || text == ",") return false;
  }
  return false;
}

bool canAppearInTypeArguments(const Token &token) {
  if (token.type == TokenTypes::IDENTIFIER) return true;
  if (token.type != TokenTypes::OPERATOR) return false;
  const std::string &text = token.text;
  return text == "<" || text == ">" || text == "<<" || text == ">>" || text == "," || text == "." || text == "[" ||
         text == "]" || text == "(" || text == ")" || text == "->" || text == "?" || text == "*";
}

std::string scanCallGenericArguments(Tokenizer &tokenizer, bool lineEndsStop) {
  return scanGenericArguments(tokenizer, lineEndsStop, true);
}

std::string scanTypeGenericArguments(Tokenizer &tokenizer, bool lineEndsStop) {
  return scanGenericArguments(tokenizer, lineEndsStop, false);
}

// ---- The decision --------------------------------------------------------------------------------

void TreeGenerator::readGenericArgumentsAfterName(const TokenPtr &name, const OperatorStack &stack,
                                                  bool lineEndsStop) {
  const std::string &text = name->text;
  std::string arguments;
  if (isPrimitiveTypeName(text)) {
    // A built-in value type.
    arguments = scanGenericClause();
  } else {
    // A type the parser's Context knows or the class loader finds.
    bool isType = false;
    if (root && root->context) {
      const std::shared_ptr<Context> &context = root->context;
      isType = context->isKnownType(text) || ClassLoader::ensureClassLoaded(text, context, name);
      if (!isType && looksLikeClassName(text)) {
        const std::string instance = ClassLoader::instantiateTypeName(text, context, name);
        isType = !instance.empty() && instance != text;
      }
    }
    if (isType) {
      arguments = scanGenericClause();
    } else if (!looksLikeClassName(text)) {
      // A function name.
      arguments = scanCallGenericArguments(*tokenizer, lineEndsStop);
    } else if (text.find('.') != std::string::npos && !isInsideTypeCall(stack) && !isInTypeTestOperand(stack)) {
      // A capitalised member name.
      arguments = scanCallGenericArguments(*tokenizer, lineEndsStop);
    } else {
      // A capitalised name that names a type here.
      arguments = scanTypeGenericArguments(*tokenizer, lineEndsStop);
    }
  }
  if (!arguments.empty()) name->text += arguments;
}

std::string TreeGenerator::scanGenericClause() {
  if (!isOperatorToken(tokenizer->peekToken(), "<")) return {};
  std::string text = tokenizer->nextToken()->text;
  int depth = 1;
  for (;;) {
    TokenPtr token = tokenizer->nextToken();
    if (!token) {
      throw CompilerException(tokenOrLastRead(tokenizer, nullptr), ParserMessages::unterminatedGenericClause,
                              CompilerException::SyntaxErrorKind);
    }
    if (isLayoutToken(*token)) continue;
    text += token->text;
    if (token->type == TokenTypes::OPERATOR) depth += angleStep(token->text);
    if (depth < 0) {
      throw CompilerException(token, ParserMessages::tooManyClosingBrackets, CompilerException::SyntaxErrorKind);
    }
    if (depth == 0) return text;
  }
}

} // namespace zolv::compiler
