// Comprehensions: a projected value (for maps a key and a value), "for", the
// loop variables, "in", an iterable and an optional "if" condition, read after
// the literal reader has met the "for".
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <unordered_set>

namespace zolv::compiler {

namespace {

// A null token, as at the end of the input, counts as no identifier, so a token that passes can be
// dereferenced.
bool isIdentifier(const TokenPtr &token) { return token && token->type == TokenTypes::IDENTIFIER; }

// Built once and returned by reference. Both readers pass it along with the closer when they read
// the iterable, so in "for x in xs if x > 1" the iterable ends before "if".
const TerminatorSet &ifStopWord() {
  static const TerminatorSet words = {"if"};
  return words;
}

const TerminatorSet &closingBrace() {
  static const TerminatorSet terminators = {"}"};
  return terminators;
}

} // namespace

// Reads from the first loop variable through the closer; the caller has already read valueRun and
// "for". The parts go out in another order than they are written: [x * 2 for x in xs if x > 1]
// becomes xs, the binding of x, x * 2, x > 1 and the marker with count 4. valueRun must not be the
// same object as output, because output is cleared before valueRun is read.
TokenRun &TreeGenerator::parseComprehension(TokenRun &output, const TokenRun &valueRun, const TokenPtr &forToken,
                                            const std::string &closer, const std::string &marker,
                                            const std::string &kindName) {
  output.clear();
  Tokenizer &source = *tokenizer;
  // A projected value.
  if (valueRun.empty()) raise(forToken, kindName + ParserMessages::comprehensionNeedsValueSuffix);

  // The first loop variable.
  TokenPtr variable = nextSignificantToken(source);
  if (!isIdentifier(variable)) {
    // "in" is kept out of the reserved word message: in "for in xs" the variable is missing rather
    // than badly named, so the general message below applies.
    if (std::string reserved = isKeywordToken(variable, "in") ? std::string() : reservedWordAsName(variable, "loop variable");
        !reserved.empty())
      raise(variable, reserved);
    raise(tokenOrLastRead(tokenizer, variable), kindName + ParserMessages::comprehensionNeedsVariableSuffix);
  }
  std::vector<TokenPtr> bindings{variable};
  // bindings keeps the variables in written order; names serves only to find repeats.
  std::unordered_set<std::string> names{variable->text};

  // Further loop variables after commas.
  for (;;) {
    skipCommentsAndLineBreaks(source);
    // The comma is only peeked at, so without one the next token stays in the tokenizer for the
    // "in" check.
    if (!isOperatorToken(source.peekToken(), ",")) break;
    source.nextToken();
    TokenPtr next = nextSignificantToken(source);
    if (!isIdentifier(next)) {
      raise(tokenOrLastRead(tokenizer, next), kindName + ParserMessages::comprehensionNeedsNextVariableSuffix);
    }
    // insert reports false for a name already taken, so "for a, b, a in" raises at the second a.
    // The test has to come before next is moved into bindings.
    if (!names.insert(next->text).second) {
      raise(next, ParserMessages::duplicateLoopVariablePrefix + next->text + ParserMessages::duplicateLoopVariableMiddle +
                      kindName + ParserMessages::comprehensionWord);
    }
    bindings.push_back(std::move(next));
  }

  // "in".
  const TokenPtr in = nextSignificantToken(source);
  if (!isKeywordToken(in, "in")) raise(tokenOrLastRead(tokenizer, in), kindName + ParserMessages::comprehensionNeedsInSuffix);

  // The iterable.
  skipCommentsAndLineBreaks(source);
  const TerminatorSet closerSet{closer};
  TokenRun iterable;
  // Stops before the closer or "if" and leaves it unread, so the token read next decides whether a
  // condition follows.
  readExpressionTokensUntil(iterable, closerSet, ifStopWord());
  if (iterable.empty()) {
    raise(tokenOrLastRead(tokenizer, source.peekToken()), kindName + ParserMessages::comprehensionNeedsIterableSuffix);
  }

  // The closer, or a condition and then the closer.
  TokenPtr end = nextSignificantToken(source);
  // A null token means the input ended after the iterable, which gets its own message instead of
  // the one for a wrong token.
  if (!end) {
    raise(tokenOrLastRead(tokenizer, nullptr), ParserMessages::expectedCloserPrefix + closer +
                                                   ParserMessages::expectedCloserAfterIterableMiddle + kindName +
                                                   ParserMessages::expectedCloserAfterIterableSuffix);
  }
  TokenRun condition;
  const bool hasCondition = isKeywordToken(end, "if");
  if (hasCondition) {
    skipCommentsAndLineBreaks(source);
    // Here "if" is no longer a stop word, so a further "if" does not end the condition.
    readExpressionTokensUntil(condition, closerSet, noTerminators());
    end = nextSignificantToken(source);
  }
  // The closer itself.
  if (!isOperatorToken(end, closer.c_str())) {
    raise(tokenOrLastRead(tokenizer, end), ParserMessages::expectedClosingPrefix + closer +
                                               ParserMessages::expectedCloserAfterIterableMiddle + kindName +
                                               ParserMessages::comprehensionWord);
  }

  // Iterable, bindings, value, condition, marker.
  append(output, iterable);
  // All variables travel in one token, so "for a, b in" fills one place just as "for a in" does.
  output.push_back(std::make_shared<ComprehensionBindingToken>(variable, std::move(bindings)));
  append(output, valueRun);
  append(output, condition);
  // The count is the number of parts before the marker: iterable, bindings and value make 3, a
  // condition makes 4.
  output.push_back(makeLiteralToken(*this, marker, hasCondition ? 4 : 3, forToken));
  return output;
}

// Works like parseComprehension, but with "}" as the fixed closer and with two separate binding
// tokens instead of one shared by all variables. keyRun and valueRun must not be output itself,
// which is cleared first.
TokenRun &readMapComprehension(TreeGenerator &generator, TokenRun &output, const TokenRun &keyRun,
                               const TokenRun &valueRun, const TokenPtr &forToken, const std::string &marker) {
  output.clear();
  Tokenizer &source = *generator.tokenizer;
  // The first loop variable.
  const TokenPtr first = nextSignificantToken(source);
  if (!isIdentifier(first)) {
    if (std::string reserved = isKeywordToken(first, "in") ? std::string() : reservedWordAsName(first, "loop variable");
        !reserved.empty())
      raise(first, reserved);
    raise(tokenOrLastRead(generator.tokenizer, first), ParserMessages::mapComprehensionNeedsVariable);
  }
  // At most one more after a comma.
  TokenPtr second;
  skipCommentsAndLineBreaks(source);
  // One comma at most is consumed, so in "for a, b, c in m" the second comma fails the "in" check.
  if (isOperatorToken(source.peekToken(), ",")) {
    source.nextToken();
    second = nextSignificantToken(source);
    if (!isIdentifier(second)) {
      raise(tokenOrLastRead(generator.tokenizer, second), ParserMessages::mapComprehensionNeedsSecondVariable);
    }
    if (second->text == first->text) {
      raise(second, ParserMessages::duplicateLoopVariablePrefix + second->text +
                        ParserMessages::mapComprehensionDuplicateSuffix);
    }
  }
  // "in".
  const TokenPtr in = nextSignificantToken(source);
  if (!isKeywordToken(in, "in")) raise(tokenOrLastRead(generator.tokenizer, in), ParserMessages::mapComprehensionNeedsIn);
  // The iterable.
  skipCommentsAndLineBreaks(source);
  TokenRun iterable;
  generator.readExpressionTokensUntil(iterable, closingBrace(), ifStopWord());
  // The closer, or a condition and then the closer.
  TokenPtr end = nextSignificantToken(source);
  if (!end) raise(tokenOrLastRead(generator.tokenizer, nullptr), ParserMessages::mapComprehensionNeedsCloser);
  TokenRun condition;
  const bool hasCondition = isKeywordToken(end, "if");
  if (hasCondition) {
    skipCommentsAndLineBreaks(source);
    generator.readExpressionTokensUntil(condition, closingBrace(), noTerminators());
    end = nextSignificantToken(source);
  }
  if (!isOperatorToken(end, "}")) raise(tokenOrLastRead(generator.tokenizer, end), ParserMessages::mapComprehensionNeedsCloser);

  // Iterable, both bindings, key, value, condition, marker.
  append(output, iterable);
  output.push_back(std::make_shared<ComprehensionBindingToken>(first, std::vector<TokenPtr>{first}));
  if (second) {
    output.push_back(std::make_shared<ComprehensionBindingToken>(second, std::vector<TokenPtr>{second}));
  } else {
    // With one variable a string token at that variable's position fills the second binding's
    // place, so the key and the value come at the same places in both forms.
    output.push_back(makeToken(generator.tokenizer.get(), TokenTypes::STRING, "", first->column, first->line));
  }
  append(output, keyRun);
  append(output, valueRun);
  append(output, condition);
  // Iterable, two bindings, key and value make 5, a condition makes 6. The number of loop
  // variables does not change the count.
  output.push_back(makeLiteralToken(generator, marker, hasCondition ? 6 : 5, forToken));
  return output;
}

} // namespace zolv::compiler
