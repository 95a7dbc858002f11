// Types written in declarations and expressions: type expressions, function
// types in operand position, type operands of "is", and the check that a
// written type names a type the compilation can see.
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

// The deepest parenthesis nesting of a text.
std::uint32_t parenthesisNesting(std::string_view text) {
  std::uint32_t depth = 0;
  std::uint32_t deepest = 0;
  for (char c : text) {
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')' && depth > 0) --depth;
  }
  return deepest;
}

bool isTypeParameterLike(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

} // namespace

// ---- Type expressions ---------------------------------------------------------------------------

// A type written in parentheses that is no function type. The probe gave its
// tokens back: they are read again to show the tuple type that a list of
// types such as "(Int, String)" stands for ("Tuple<Int, String>"), the
// usual intent of a result written that way.
void TreeGenerator::raiseInvalidParenthesisedType(const TokenPtr &open) {
  Tokenizer &source = *tokenizer;
  const TokenPtr position = tokenOrLastRead(tokenizer, open);
  std::string message = ParserMessages::functionTypeInvalid;
  source.nextToken();  // the "("
  std::vector<std::string> elements(1);
  std::uint32_t depth = 1;
  std::uint32_t angles = 0;
  bool closed = false;
  for (TokenPtr token = source.nextToken(); token && token->type != TokenTypes::LINE_RETURN; token = source.nextToken()) {
    if (token->type == TokenTypes::COMMENT) continue;
    if (isOperatorToken(token, "(")) ++depth;
    if (isOperatorToken(token, ")") && --depth == 0) {
      closed = true;
      break;
    }
    if (isOperatorToken(token, "<")) ++angles;
    if (isOperatorToken(token, ">") && angles > 0) --angles;
    if (isOperatorToken(token, ">>")) angles = angles > 1 ? angles - 2 : 0;
    if (depth == 1 && angles == 0 && isOperatorToken(token, ",")) {
      elements.emplace_back();
      continue;
    }
    elements.back() += token->text;
    if (isOperatorToken(token, ",")) elements.back() += ' ';
  }
  const bool allNamed =
      std::all_of(elements.begin(), elements.end(), [](const std::string &element) { return !element.empty(); });
  if (closed && elements.size() >= 2 && allNamed && !isOperatorToken(source.peekToken(), "->")) {
    std::string listed;
    for (const std::string &element : elements) listed += (listed.empty() ? "" : ", ") + element;
    message += ParserMessages::tupleTypeHintPrefix + listed + ParserMessages::tupleTypeHintMiddle + listed +
               ParserMessages::tupleTypeHintSuffix;
  }
  raise(position, message);
}

std::string TreeGenerator::parseTypeExpression() {
  NestingGuard nesting(*this, tokenizer->lastToken());
  Tokenizer &source = *tokenizer;
  // The first token.
  std::string buffer;
  TokenPtr token = source.nextToken();
  if (!token) {
    // The source ended where a type was due: the error stands at the token before.
    throw CompilerException(tokenOrLastRead(tokenizer, token), ParserMessages::typeNameInvalid,
                            CompilerException::SyntaxErrorKind);
  }

  // Name parts and dots.
  bool expectingName = true;
  for (;;) {
    if (expectingName) {
      if (buffer.empty() && isOperatorToken(token, "(")) {
        source.pushBackToken(token);
        std::string functionType;
        if (!parseFunctionType(functionType)) raiseInvalidParenthesisedType(token);
        return functionType;
      }
      if (token->type != TokenTypes::IDENTIFIER) raise(token, ParserMessages::typeNameInvalid);
      buffer += trimTypeText(token->text);
      expectingName = false;
    } else if (isOperatorToken(token, ".")) {
      buffer += '.';
      expectingName = true;
    } else {
      source.pushBackToken(std::move(token));
      break;
    }
    TokenPtr last = std::move(token);
    token = source.nextToken();
    if (!token) {
      if (expectingName) raise(last, ParserMessages::typeNameInvalid);
      break;
    }
  }

  // A generic clause.
  buffer += scanGenericClause();

  // Array suffixes.
  while (isOperatorToken(source.peekToken(), "[")) {
    source.nextToken();
    const TokenPtr closer = source.nextToken();
    if (!isOperatorToken(closer, "]")) raise(tokenOrLastRead(tokenizer, closer), ParserMessages::invalidArrayType);
    buffer += "[]";
  }

  // The type text.
  return trimTypeText(buffer);
}

bool TreeGenerator::parseFunctionType(std::string &output) {
  output.clear();
  Tokenizer &source = *tokenizer;
  TokenRun consumed;
  // An opening parenthesis.
  const TokenPtr open = source.nextToken();
  if (!open) return false;
  consumed.push_back(open);
  if (!isOperatorToken(open, "(") || notFunctionTypeOpeners_.count(open) != 0) {
    pushBackRecorded(source, consumed);
    return false;
  }

  // The text up to the matching ")". Inner "(" tokens whose probe would
  // fail (never closed, or closed without "->" after them) are remembered.
  std::string text = "(";
  std::uint32_t depth = 1;
  std::vector<TokenPtr> innerOpen;
  TokenPtr justClosed;
  for (;;) {
    TokenPtr token = source.nextToken();
    if (!token) {
      for (const TokenPtr &unclosed : innerOpen) rememberFailedFunctionTypeProbe(unclosed);
      rememberFailedFunctionTypeProbe(justClosed);
      rememberFailedFunctionTypeProbe(open);
      pushBackRecorded(source, consumed);
      return false;
    }
    consumed.push_back(token);
    if (justClosed) {
      if (!isOperatorToken(token, "->")) rememberFailedFunctionTypeProbe(justClosed);
      justClosed.reset();
    }
    if (isLayoutToken(*token)) continue;
    if (isOperatorToken(token, "(")) {
      ++depth;
      innerOpen.push_back(token);
    } else if (isOperatorToken(token, ")")) {
      --depth;
      if (depth >= 1 && !innerOpen.empty()) {
        justClosed = std::move(innerOpen.back());
        innerOpen.pop_back();
      }
    }
    text += token->text;
    if (depth < 1) break;
  }

  // The arrow.
  if (!isOperatorToken(source.peekToken(), "->")) {
    rememberFailedFunctionTypeProbe(open);
    pushBackRecorded(source, consumed);
    return false;
  }

  // From here on nothing is given back.
  source.nextToken();
  const std::string result = parseTypeExpression();

  // The canonical text.
  const std::string written = text + " -> " + result;
  if (parenthesisNesting(written) > maxExpressionNestingDepth) raise(open, ParserMessages::nestedTooDeeply);
  FunctionTypeParts parts;
  if (!::zolv::compiler::parseFunctionType(written, parts)) raise(open, ParserMessages::functionTypeInvalid);
  output = formatFunctionType(parts);
  return true;
}

// ---- Type operands of "is" --------------------------------------------------------------------------

bool TreeGenerator::readTypeOperand(std::string &output) {
  output.clear();
  Tokenizer &source = *tokenizer;
  TokenRun consumed;
  auto giveUp = [&] {
    pushBackRecorded(source, consumed);
    return false;
  };

  // A function type, or a name.
  TokenPtr first = source.nextToken();
  if (!first) return false;
  if (isOperatorToken(first, "(")) {
    source.pushBackToken(std::move(first));
    return parseFunctionType(output);
  }
  consumed.push_back(first);
  if (first->type != TokenTypes::IDENTIFIER) return giveUp();

  // Dotted segments.
  std::string name = normalizeTypeText(first->text);
  while (isOperatorToken(source.peekToken(), ".")) {
    consumed.push_back(source.nextToken());
    TokenPtr segment = source.nextToken();
    if (!segment) return giveUp();
    consumed.push_back(segment);
    if (segment->type != TokenTypes::IDENTIFIER) return giveUp();
    name += '.';
    name += normalizeTypeText(segment->text);
  }

  // Only a capitalised last segment names a type.
  if (!looksLikeClassName(name)) return giveUp();

  // Generic arguments; the scan gives up where the generic-argument scans
  // after names do (a keyword, a token no type holds, a line end outside the
  // list's own brackets).
  bool accepted = false;
  if (isOperatorToken(source.peekToken(), "<")) {
    int depth = 0;
    int innerBrackets = 0;
    std::string clause;
    do {
      TokenPtr token = source.nextToken();
      if (!token) return giveUp();
      consumed.push_back(token);
      if (isLayoutToken(*token)) {
        if (token->type == TokenTypes::LINE_RETURN && innerBrackets == 0) return giveUp();
        continue;
      }
      if (!canAppearInTypeArguments(*token)) return giveUp();
      clause += token->text;
      const std::string &text = token->text;
      if (text == "<") depth += 1;
      else if (text == "<<") depth += 2;
      else if (text == ">") depth -= 1;
      else if (text == ">>") depth -= 2;
      else if (text == "(" || text == "[") ++innerBrackets;
      else if ((text == ")" || text == "]") && innerBrackets > 0) --innerBrackets;
    } while (depth > 0);
    if (depth < 0) return giveUp();
    name += clause;
    // A generic name followed by "(" is the callee of a generic call.
    if (isOperatorToken(source.peekToken(), "(")) return giveUp();
    accepted = true;
  }

  // Array suffixes.
  while (isOperatorToken(source.peekToken(), "[")) {
    consumed.push_back(source.nextToken());
    TokenPtr closer = source.nextToken();
    if (!closer) return giveUp();
    consumed.push_back(closer);
    if (!isOperatorToken(closer, "]")) return giveUp();
    name += "[]";
    accepted = true;
  }

  // A plain name stays an ordinary operand.
  if (!accepted) return giveUp();
  output = normalizeTypeText(name);
  return true;
}

// ---- Type names of declarations ------------------------------------------------------------------------

std::string TreeGenerator::resolveTypeName(const std::string &typeText, const TokenPtr &token) {
  const std::string normalized = normalizeTypeText(typeText);
  if (typeResolutionDisabled) return normalized;
  // A short name (or an array of it) in the body of a class that nests a class
  // of that name, or in a class around it: the nested class.
  if (currentScope) {
    std::string element = normalized;
    while (element.size() >= 3 && element.ends_with("[]")) element.resize(element.size() - 2);
    if (!element.empty() && element.find_first_of(".<>(), $[]") == std::string::npos && !isBuiltinTypeName(element)) {
      if (std::string nested = currentScope->enclosedNestedTypeName(element); !nested.empty()) {
        return nested + normalized.substr(element.size());
      }
    }
    // A generic text naming classes nested there (Holder<T>, List<Holder<T>>):
    // those names written in full, whatever a class of the file or of the
    // class path of the same name would be.
    if (normalized.find('<') != std::string::npos) {
      std::string written;
      written.reserve(normalized.size());
      for (std::size_t i = 0; i < normalized.size();) {
        const auto isNameCharacter = [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        };
        if (!isNameCharacter(normalized[i])) {
          written += normalized[i++];
          continue;
        }
        std::size_t end = i;
        while (end < normalized.size() && isNameCharacter(normalized[end])) ++end;
        const std::string name = normalized.substr(i, end - i);
        const bool partOfDotted = (i > 0 && normalized[i - 1] == '.') || (end < normalized.size() && normalized[end] == '.');
        std::string nested;
        if (!partOfDotted && name.find('$') == std::string::npos && !isBuiltinTypeName(name)) {
          nested = currentScope->enclosedNestedTypeName(name);
        }
        // A generic class of this file without arguments (Box, Box<>) names
        // its instance with the declared defaults here too.
        const bool emptyArguments = normalized.compare(end, 2, "<>") == 0;
        if (nested.empty() && !partOfDotted && (end == normalized.size() || normalized[end] != '<' || emptyArguments)) {
          nested = ClassLoader::ownUnitDefaultInstance(name, currentScope, token);
          if (!nested.empty() && emptyArguments) end += 2;
        }
        written += nested.empty() ? name : nested;
        i = end;
      }
      if (written != normalized) {
        return ClassLoader::instantiateTypeName(written, root ? root->context : nullptr, token);
      }
    }
    // A generic class of this file named bare or with empty arguments
    // (Box, Box<>, Box[]) outside its own body: the instance with the
    // declared defaults, as a construction without arguments names it.
    if (std::string instance = ClassLoader::ownUnitDefaultInstance(element, currentScope, token); !instance.empty()) {
      if (element.size() == normalized.size()) return instance;
      return ClassLoader::instantiateTypeName(instance + normalized.substr(element.size()),
                                              root ? root->context : nullptr, token);
    }
  }
  return ClassLoader::instantiateTypeName(normalized, root ? root->context : nullptr, token);
}

void resolveConstructorCallType(TreeGenerator &generator, const std::string &typeText,
                                const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // Nothing to check.
  if (typeText.empty() || typeText == autoTypedVariableMarker || typeText == "this" ||
      generator.typeResolutionDisabled) {
    return;
  }
  // The concrete name; for an array, its element type.
  std::string resolved = ClassLoader::instantiateTypeName(typeText, context, token);
  while (resolved.size() >= 3 && resolved.ends_with("[]")) resolved.resize(resolved.size() - 2);
  // Generic texts, placeholders and type parameters are not checked.
  if (resolved.empty() || resolved.find('<') != std::string::npos) return;
  if (resolved.size() > 3 && resolved.find("__T_") != std::string::npos) return;
  if (isTypeParameterLike(resolved)) return;
  // The Context to ask; a type parameter of the enclosing class or function
  // is not checked whatever its spelling (Key, Item).
  std::shared_ptr<Context> scope = context ? context : (generator.root ? generator.root->context : nullptr);
  if (!scope || scope->isGenericTypeParameter(resolved)) return;
  // A built-in value type only needs loading.
  if (isPrimitiveTypeName(resolved)) {
    (void)ClassLoader::ensureClassLoaded(resolved, scope, token);
    return;
  }
  // Anything else must be known or loadable.
  if (scope->isKnownType(resolved) || ClassLoader::ensureClassLoaded(resolved, scope, token)) return;
  throw CompilerException(tokenOrLastRead(generator.tokenizer, token), ParserMessages::unknownTypePrefix + resolved,
                          CompilerException::TypeErrorKind, ParserMessages::classNotFoundTypeName);
}

namespace type_components_detail {

void resolveComponents(TreeGenerator &generator, std::string text, const std::shared_ptr<Context> &context,
                       const TokenPtr &token, bool nested) {
  text = normalizeTypeText(text);
  // A function type's result keeps its own array suffix.
  FunctionTypeParts function;
  bool isFunction = parseFunctionType(text, function);
  while (!isFunction && text.size() >= 3 && text.ends_with("[]")) {
    text.resize(text.size() - 2);
    nested = true;
    isFunction = parseFunctionType(text, function);
  }
  // A function type with an unknown part is reported whole, by its resolved
  // text, as the check of a written function type reports it.
  if (isFunction) {
    try {
      for (const std::string &parameter : function.parameterTypes) {
        resolveComponents(generator, parameter, context, token, true);
      }
      resolveComponents(generator, function.returnType, context, token, true);
    } catch (const CompilerException &error) {
      if (!error.message().starts_with(ParserMessages::unknownTypePrefix)) throw;
      // Plain names are shown resolved; arrays and generic texts as written.
      const std::shared_ptr<Context> scope = context ? context : (generator.root ? generator.root->context : nullptr);
      auto shown = [&](std::string &part) {
        part = normalizeTypeText(part);
        if (part.find_first_of("[<(") != std::string::npos) return;
        const std::string resolved = ClassLoader::instantiateTypeName(part, scope, token);
        if (!resolved.empty()) part = resolved;
      };
      for (std::string &parameter : function.parameterTypes) shown(parameter);
      shown(function.returnType);
      throw CompilerException(tokenOrLastRead(generator.tokenizer, token),
                              ParserMessages::unknownTypePrefix + formatFunctionType(function),
                              CompilerException::TypeErrorKind, ParserMessages::classNotFoundTypeName);
    }
    return;
  }
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    // The base is looked up when the generic type is instantiated.
    for (const std::string &argument : arguments) resolveComponents(generator, argument, context, token, true);
    return;
  }
  if (!nested || !isValidTypeName(text)) return;
  const std::shared_ptr<Context> scope = context ? context : (generator.root ? generator.root->context : nullptr);
  if (scope && scope->isGenericTypeParameter(text)) return;
  resolveConstructorCallType(generator, text, context, token);
}

} // namespace type_components_detail

void resolveTypeComponents(TreeGenerator &generator, const std::string &typeText,
                           const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (generator.typeResolutionDisabled) return;
  type_components_detail::resolveComponents(generator, typeText, context, token, false);
}

} // namespace zolv::compiler
