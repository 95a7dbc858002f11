/*
 * Tells a type name from the tokens of a literal alone, without building an expression.
 * inferLiteralTypeFromTokens looks at the first token, then at a few fixed shapes, and calls
 * itself for the elements of lists and braces. Their types are folded one by one through
 * mergeLiteralElementTypes, starting from an empty running type. An empty result means unknown,
 * and orObject turns it into Object where a type argument has to be written. Nothing is kept
 * between calls, and the resolver is handed down unchanged.
 */
#include "compiler/syntax/LiteralTypes.h"

#include "compiler/syntax/ParserSupport.h"

#include <array>
#include <algorithm>

namespace zolv::compiler {

namespace {

constexpr std::array<std::string_view, 10> literalNumericTypeNames = {
    "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float", "Double"};
// The widening order of mergeLiteralElementTypes; "Int" when neither name is listed.
constexpr std::array<std::string_view, 5> widerNumericTypeNames = {"Double", "Float", "ULong", "Long", "UInt"};

constexpr const char *objectTypeName = "Object";


bool isOperator(const TokenPtr &token, std::string_view text) {
  return token && token->type == TokenTypes::OPERATOR && token->text == text;
}

// The names a braced literal is typed with.
struct BracedLiteralNames {
  const char *mapName = nullptr;
  const char *setName = nullptr;  // null for the sorted forms, which have no set
  // Index of the first token after the opening brace: 1 for a plain "{", 3 for a form such as s:{
  // whose prefix and ':' come first.
  std::size_t contentStart = 0;
};

// Needs a non-empty run, which inferLiteralTypeFromTokens has checked. False means the run is not
// a braced literal, and names then stays unset.
bool chooseBracedLiteralNames(const TokenRun &tokens, BracedLiteralNames &names) {
  const TokenPtr &first = tokens[0];
  if (isOperator(first, "{")) {
    names = {"zolv.collections.HashMap", "zolv.collections.HashSet", 1};
    return true;
  }
  // The shortest prefixed form is prefix, ':', '{' and '}', so the size test also guards the
  // indexing of tokens 1 and 2.
  if (tokens.size() < 4 || !first || first->type != TokenTypes::IDENTIFIER || !isOperator(tokens[1], ":") ||
      !isOperator(tokens[2], "{")) {
    return false;
  }
  // A prefix types the literal only when written against its ':' and brace.
  if (!isAdjacentLiteralPrefix(*first, *tokens[1], *tokens[2])) return false;
  if (first->text == "s") names = {"zolv.collections.HashMapSync", "zolv.collections.HashSetSync", 3};
  else if (first->text == "t") names = {"zolv.collections.SortedMap", nullptr, 3};
  else if (first->text == "ts") names = {"zolv.collections.SortedMapSync", nullptr, 3};
  else return false;
  return true;
}

TokenRun sliceOf(const TokenRun &tokens, std::size_t begin, std::size_t end) {
  return TokenRun(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string orObject(const std::string &type) { return type.empty() ? std::string(objectTypeName) : type; }

std::string inferBracedLiteralType(const TokenRun &tokens, const TypeNameResolver &resolver) {
  BracedLiteralNames names;
  if (!chooseBracedLiteralNames(tokens, names)) return {};
  // Empty braces ({} and t:{}) are an empty map; only a run without its
  // closing brace has no content at all.
  if (names.contentStart > tokens.size() - 1) return {};
  std::string keyType;
  std::string valueType;
  std::string elementType;
  bool sawEntry = false;
  bool sawElement = false;
  // The last token is taken as the closing brace and left out of the split. For {"a": 'x', "b":
  // null} the key type stays String, the value type stays Char because null adds only Object, and
  // the result is HashMap<String, Char> under its full name.
  for (const TokenRun &part : splitTokensAtTopLevelCommas(tokens, names.contentStart, tokens.size() - 1)) {
    if (part.empty()) continue;
    const std::ptrdiff_t colon = findTopLevelColon(part);
    if (colon >= 0) {
      sawEntry = true;
      keyType = mergeLiteralElementTypes(keyType, inferLiteralTypeFromTokens(sliceOf(part, 0, colon), resolver));
      valueType = mergeLiteralElementTypes(
          valueType, inferLiteralTypeFromTokens(sliceOf(part, colon + 1, part.size()), resolver));
    } else {
      sawElement = true;
      elementType = mergeLiteralElementTypes(elementType, inferLiteralTypeFromTokens(part, resolver));
    }
  }
  // One entry with a top-level colon makes the whole literal a map; elementType is then not used.
  if (sawEntry) return std::string(names.mapName) + "<" + orObject(keyType) + ", " + orObject(valueType) + ">";
  if (sawElement) {
    // A sorted prefix has no set name to give, so plain elements leave the type unknown.
    if (names.setName == nullptr) return {};
    return std::string(names.setName) + "<" + orObject(elementType) + ">";
  }
  return std::string(names.mapName) + "<Object, Object>";
}

} // namespace

bool isLiteralNumericTypeName(std::string_view typeName) {
  return std::find(literalNumericTypeNames.begin(), literalNumericTypeNames.end(), typeName) !=
         literalNumericTypeNames.end();
}

std::string mergeLiteralElementTypes(const std::string &running, const std::string &next) {
  // An unknown element counts as Object.
  const std::string element = orObject(next);
  // Object is neutral on both sides.
  if (running.empty() || running == objectTypeName) return element;
  // Equal names return before the widening step; two Byte elements stay Byte, where the step below
  // would make them Int.
  if (element == objectTypeName || element == running) return running;
  // Two numbers widen.
  if (isLiteralNumericTypeName(running) && isLiteralNumericTypeName(element)) {
    // The first listed name that either side carries wins: Long with Float gives Float, UInt with
    // Long gives Long, and Byte with Short matches none and gives Int.
    for (std::string_view wider : widerNumericTypeNames) {
      if (running == wider || element == wider) return std::string(wider);
    }
    return "Int";
  }
  // Anything else mixes to Object.
  return objectTypeName;
}

std::string inferLiteralTypeFromTokens(const TokenRun &tokens, const TypeNameResolver &resolver) {
  // Nothing to type.
  if (tokens.empty() || !tokens[0]) return {};
  const Token &first = *tokens[0];

  // A literal token.
  switch (first.type) {
  case TokenTypes::INT_VALUE: return numericLiteralTypeName(first.text);
  case TokenTypes::FLOAT_VALUE: return floatingLiteralTypeName(first.text);
  case TokenTypes::CHAR: return "Char";
  case TokenTypes::CODE_UNIT: return "CodeUnit";
  case TokenTypes::STRING: return "String";
  case TokenTypes::REGEX: return "RegEx";
  default: break;
  }

  // 3.1 A signed number.
  if (tokens.size() == 2 && first.type == TokenTypes::OPERATOR && (first.text == "-" || first.text == "+") &&
      tokens[1]) {
    // An integer is typed from its text with the sign in front, so "-" and "5" are handed on as
    // "-5"; for a floating value the sign is left out.
    if (tokens[1]->type == TokenTypes::INT_VALUE) return numericLiteralTypeName(first.text + tokens[1]->text);
    if (tokens[1]->type == TokenTypes::FLOAT_VALUE) return floatingLiteralTypeName(tokens[1]->text);
  }
  // 3.2 Keyword literals; any other keyword goes on to the braced test.
  if (first.type == TokenTypes::KEYWORD) {
    if (first.text == "true" || first.text == "false") return "Boolean";
    // Because merging treats Object as neutral, [null, "a"] is still typed as a list of String.
    if (first.text == "null") return objectTypeName;
  }
  // 3.3 A constructor call.
  if (first.type == TokenTypes::IDENTIFIER && tokens.size() >= 2 && isOperator(tokens[1], "(")) {
    // The default resolver is an empty std::function, and calling that would throw, so the class
    // name is then used as written. The arguments of the call are not looked at.
    return resolver ? resolver(first.text) : first.text;
  }
  // 3.4 A list literal.
  if (isOperator(tokens[0], "[") && tokens.size() >= 2) {
    std::string elementType;
    // An empty part needs no skipping here: its unknown type merges as Object and changes nothing.
    // A list without elements becomes ArrayList<Object>.
    for (const TokenRun &part : splitTokensAtTopLevelCommas(tokens, 1, tokens.size() - 1)) {
      elementType = mergeLiteralElementTypes(elementType, inferLiteralTypeFromTokens(part, resolver));
    }
    return "zolv.collections.ArrayList<" + orObject(elementType) + ">";
  }
  // 3.5 A braced literal.
  return inferBracedLiteralType(tokens, resolver);
}

} // namespace zolv::compiler
