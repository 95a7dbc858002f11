// Checks of single declarations: parameter lists and their defaults,
// annotation uses, generic clauses, operator methods and throws clauses.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/syntax/TokenRuns.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

namespace declaration_checks_detail {

// Every check in these functions reports through this helper, which throws, so validation stops at
// the first violation and the code after a failed test may rely on it having passed. errorTypeName
// stays empty unless the caller supplies one; resolveDeclaredType does.
[[noreturn]] void failDeclaration(const TokenPtr &token, const std::string &message, std::int32_t kind,
                                  std::string errorTypeName = {}) {
  throw CompilerException(token, message, kind, std::move(errorTypeName));
}

// A default counts as present when it has at least one token, so callers may take
// defaultValueTokens.front() after this returns true.
bool hasDefault(const FunctionParam &parameter) { return !parameter.defaultValueTokens.empty(); }

bool isVariadic(const FunctionParam &parameter) { return parameter.positionalVariadic || parameter.namedVariadic; }

bool hasDeclaredType(const FunctionParam &parameter) { return !parameter.typeText.empty() || !parameter.type.empty(); }

// typeText wins over type when both are set. The result refers to a field of the parameter, so it
// must not outlive it, and it is empty when hasDeclaredType is false.
const std::string &declaredTypeOf(const FunctionParam &parameter) {
  return parameter.typeText.empty() ? parameter.type : parameter.typeText;
}

// The type is known to the Context (itself or its simple name) or loads.
bool isKnownOrLoadable(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // The cheap lookups come first; ensureClassLoaded runs when neither the full nor the simple name
  // is known, and its answer then decides.
  if (context->isKnownType(type) || context->isKnownType(simpleTypeName(type))) return true;
  return ClassLoader::ensureClassLoaded(type, context, token);
}

// The name occurs in the text as a whole word.
bool mentionsWord(std::string_view text, std::string_view word) {
  // An empty word would be found at every position, so it is answered here as not mentioned.
  if (word.empty()) return false;
  const auto isWordCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // The search resumes one character after the last hit, not after the whole word, so overlapping
  // candidates are still tried.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool endsWord = end >= text.size() || !isWordCharacter(text[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool mentionsGenericParameter(const std::string &text, const std::vector<GenericTypeParam> &parameters) {
  for (const GenericTypeParam &parameter : parameters) {
    if (mentionsWord(text, parameter.name)) return true;
  }
  return false;
}

// The type of an annotation argument written as one literal token; "" when
// its kind has none.
std::string annotationLiteralType(TokenTypes kind, const std::string &text) {
  // The token kind is decided before the text is looked at, so a string literal whose text is true
  // is a String and not a Boolean.
  switch (kind) {
    case TokenTypes::INT_VALUE: return "Int";
    case TokenTypes::FLOAT_VALUE: return "Double";
    case TokenTypes::CHAR: return "Char";
    case TokenTypes::CODE_UNIT: return "CodeUnit";
    case TokenTypes::STRING: return "String";
    default: break;
  }
  if (text == "true" || text == "false") return "Boolean";
  return {};
}

// Compares exact names, so callers pass normalized type text.
bool isNumericAnnotationType(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kNumeric = {"Byte",  "SByte", "Short", "UShort", "Int",    "UInt",
                                                                "Long",  "ULong", "Float", "Double", "Decimal"};
  for (std::string_view numeric : kNumeric) {
    if (name == numeric) return true;
  }
  return false;
}

// A value written as one literal token, or as the word true or false.
bool isSingleLiteralArgument(const AnnotationNode &annotation, const std::string &name) {
  const auto tokens = annotation.argumentTokens.find(name);
  // An argument with no recorded tokens counts as a single literal. This sends
  // validateAnnotationUse down the path that uses argumentKinds, and guarantees that the other
  // path finds an entry with a front element.
  if (tokens == annotation.argumentTokens.end() || tokens->second.empty()) return true;
  if (tokens->second.size() > 1) return false;
  const TokenPtr &token = tokens->second.front();
  return token && (isLiteralTokenType(token->type) || token->text == "true" || token->text == "false");
}

// Symbols accepted after the prefix "operator". Plain "=" is absent, and
// validateOperatorDeclaration refuses it earlier with a message of its own. The set is built once,
// on the first call.
const std::unordered_set<std::string> &operatorNames() {
  static const std::unordered_set<std::string> names = {
      "+",  "-",  "*",  "/",  "//",  "%",   "**",  "@",  "+=", "-=",  "*=", "/=", "//=", "%=",
      "**=", "@=", "<<", ">>", "&",   "|",   "^",   "~",  "<<=", ">>=", "&=", "|=", "^=",  "==",
      "!=", "<",  "<=", ">",  ">=",  "=~",  "in",  "and", "or", "not", "++", "--", "[]",  "call"};
  return names;
}

// The comparison, membership, match and logical operators. Operators outside this set, such as
// "+", "[]" and "call", may declare any result type as far as these checks go.
bool returnsBooleanRequired(const std::string &op) {
  static const std::unordered_set<std::string> names = {"==", "!=", "<",  "<=",  ">",  ">=",
                                                        "in", "=~", "and", "or", "not"};
  return names.count(op) != 0;
}

}  // namespace declaration_checks_detail

// Turns stored tokens back into an expression tree by joining their texts, parsing the result with
// a nested generator, and then moving the new tokens back to their source positions so that later
// errors point at the written code. Returns null when there are no tokens or the first one is
// null.
std::shared_ptr<ExpressionNode> parseDeclarationValue(const std::vector<TokenPtr> &tokens,
                                                      const std::shared_ptr<Context> &context) {
  if (tokens.empty() || !tokens.front()) return nullptr;
  // The nested parser works in the caller's Context and sets its source
  // path, so it is given the file the tokens come from.
  const TokenPtr &first = tokens.front();
  const std::string sourceName = first->sourceName ? *first->sourceName : std::string();
  const std::string text = joinTokenTexts(tokens);
  // The tokenizer is given the address of this stream, so the stream is declared before the nested
  // generator and outlives it.
  std::istringstream stream(text);
  TreeGenerator nested(sourceName, makeTokenizerFromStream(&stream, sourceName), context, false);
  nested.currentScope = context;
  TokenRun run;
  nested.readExpressionTokens(run, nullptr);
  std::shared_ptr<ExpressionNode> value = nested.parseExpression(context, run);
  // The value's tokens take the positions of the tokens as written: the
  // joined text holds them in order, one blank apart.
  std::vector<std::size_t> starts;
  // Start offset of each token in the joined text. The tokens "a", "+" and "10" give 0, 2 and 4,
  // because each step adds the text length plus one blank.
  std::size_t offset = 0;
  for (const TokenPtr &token : tokens) {
    if (!token) continue;
    starts.push_back(offset);
    offset += token->text.size() + 1;
  }
  // Null tokens are skipped here exactly as in the loop above, so starts[i] and written[i]
  // describe the same token.
  std::vector<const Token *> written;
  for (const TokenPtr &token : tokens) {
    if (token) written.push_back(token.get());
  }
  // Nodes can share a token. Each one is moved once, since a second pass would read its new source
  // column as an offset into the joined text.
  std::set<const Token *> moved;
  // A lambda cannot name itself, so it receives itself as its first argument in order to recurse
  // into the children.
  const auto relocate = [&](auto &&self, const std::shared_ptr<AbstractNode> &node) -> void {
    if (!node) return;
    // Columns count from 1. A smaller value is left alone, because subtracting 1 would wrap around
    // in the unsigned offset below.
    if (Token *token = node->token.get(); token != nullptr && moved.insert(token).second && token->column >= 1) {
      // starts[0] is 0, so the token lies in the last written token that
      // starts at or before it.
      const auto at = static_cast<std::size_t>(token->column - 1);
      // upper_bound finds the first start beyond the offset, and the entry before it is the owner.
      // With starts 0, 2 and 4, column 5 is offset 4, upper_bound gives 3, and index 2 is "10".
      const auto index = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
      const Token &origin = *written[index];
      token->line = origin.line;
      // Keeps the distance into the written token: offset 5 with start 4 lands one column to the
      // right of where that token begins in the source.
      token->column = origin.column + static_cast<std::int32_t>(at - starts[index]);
      token->shareSourceName(origin);
    }
    for (const auto &child : node->children) self(self, child);
  };
  relocate(relocate, value);
  return value;
}

// One pass checks the rules that depend on a parameter and those before it, and records where the
// variadic ones stand. The rules about their final positions follow the loop, when both indexes
// are known.
void SemanticParseTimeChecks::validateParameterList(const std::vector<FunctionParam> &parameters) {
  using namespace declaration_checks_detail;
  std::set<std::string> seen;
  // Indexes of the variadic parameters, with -1 meaning none seen yet. They are signed so that
  // this marker compares below every real index.
  std::ptrdiff_t positionalVariadic = -1;
  std::ptrdiff_t namedVariadic = -1;
  bool sawDefault = false;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const FunctionParam &parameter = parameters[i];
    const TokenPtr &token = parameter.token;
    // insert reports false in its second member when the name is already present, so the error is
    // placed on the later duplicate.
    if (!seen.insert(parameter.name).second) {
      failDeclaration(token, "Duplicate parameter name '" + parameter.name + "'", CompilerException::SyntaxErrorKind);
    }
    if (parameter.passingMode == FunctionParam::Out) {
      // The conditions form one chain, so a parameter that breaks several out rules is reported
      // for the first that matches: readonly, notnull, missing type, variadic, then default.
      const char *message = nullptr;
      if (parameter.readonly) {
        message = "An out parameter cannot be readonly because the callee must assign it";
      } else if (parameter.notnull) {
        message = "An out parameter cannot be notnull because notnull is an input precondition";
      } else if (!hasDeclaredType(parameter)) {
        message = "An out parameter requires an explicit type";
      } else if (isVariadic(parameter)) {
        message = "A variadic parameter cannot use out passing";
      } else if (hasDefault(parameter)) {
        message = "An out parameter cannot have a default value";
      }
      if (message != nullptr) failDeclaration(token, message, CompilerException::SyntaxErrorKind);
    }
    if (parameter.positionalVariadic) {
      if (positionalVariadic >= 0) {
        failDeclaration(token, "A callable can declare at most one positional variadic parameter",
                        CompilerException::SyntaxErrorKind);
      }
      positionalVariadic = static_cast<std::ptrdiff_t>(i);
    }
    if (parameter.namedVariadic) {
      if (namedVariadic >= 0) {
        failDeclaration(token, "A callable can declare at most one named variadic parameter",
                        CompilerException::SyntaxErrorKind);
      }
      namedVariadic = static_cast<std::ptrdiff_t>(i);
    }
    // Variadic parameters are exempt, so one may follow a defaulted parameter. They do not reset
    // sawDefault either: a plain required parameter after both is still rejected.
    if (sawDefault && !hasDefault(parameter) && !isVariadic(parameter)) {
      failDeclaration(token, "A required parameter cannot follow a parameter with a default value",
                      CompilerException::SyntaxErrorKind);
    }
    // Set after the test above, so a parameter's own default affects the ones that follow it.
    if (hasDefault(parameter)) sawDefault = true;
  }
  // Without a named variadic there is no placement rule left to check, so a positional variadic
  // may be followed by further parameters.
  if (namedVariadic < 0) return;
  // Tested before the final-position rule, which such a list would also break, so the more
  // specific message is given. A greater index here is at least 1, so it is valid for the lookup.
  if (positionalVariadic > namedVariadic) {
    failDeclaration(parameters[positionalVariadic].token,
                    "The positional variadic parameter must precede the named variadic parameter",
                    CompilerException::SyntaxErrorKind);
  }
  // In a list of three the named variadic must have index 2, since 2 + 1 equals the size.
  if (static_cast<std::size_t>(namedVariadic) + 1 != parameters.size()) {
    failDeclaration(parameters[namedVariadic].token, "The named variadic parameter must be the final parameter",
                    CompilerException::SyntaxErrorKind);
  }
}

// Parses each default and passes the tree to validateStaticIdentifiers together with the declared
// type. A parameter with a default but no declared type is skipped, as there is no type to hold
// the value against.
void SemanticParseTimeChecks::validateParameterDefaults(const std::vector<FunctionParam> &parameters, const std::shared_ptr<Context> &context) {
  using namespace declaration_checks_detail;
  for (const FunctionParam &parameter : parameters) {
    if (!hasDefault(parameter) || !hasDeclaredType(parameter)) continue;
    const std::shared_ptr<ExpressionNode> value = parseDeclarationValue(parameter.defaultValueTokens, context);
    validateStaticIdentifiers("Default value for parameter '" + parameter.name + "'", declaredTypeOf(parameter), value,
                              context, parameter.defaultValueTokens.front(), false);
  }
}

// Checks each annotation in stages that build on one another: the type exists, it is an annotation
// type, it may stand on this target, its arguments fit, and some constructor is satisfied. A null
// context turns the whole check off.
void SemanticParseTimeChecks::validateAnnotationUse(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                           const std::shared_ptr<Context> &context, const std::string &target) {
  using namespace declaration_checks_detail;
  if (!context) return;
  for (const std::shared_ptr<AnnotationNode> &annotation : annotations) {
    if (!annotation) continue;
    const std::string &name = annotation->text;
    const TokenPtr &token = annotation->token;
    // The annotation type, and whether it may stand here.
    const std::string type = ClassLoader::instantiateTypeName(name, context, token);
    // Short-circuiting means a class is loaded here when the context does not know it yet; the
    // questions put to the context below come after that.
    if (type.empty() || (!context->isKnownType(type) && !ClassLoader::ensureClassLoaded(type, context, token))) {
      failDeclaration(token, "Unknown annotation type " + name, CompilerException::TypeErrorKind);
    }
    if (!context->isAnnotationType(type)) {
      failDeclaration(token, type + " is not an annotation type", CompilerException::TypeErrorKind);
    }
    const auto targets = context->annotationTargets(type);
    // An empty target list means the annotation is unrestricted.
    if (!targets.empty() && std::find(targets.begin(), targets.end(), target) == targets.end()) {
      failDeclaration(token, "Annotation " + name + " cannot target " + target, CompilerException::SyntaxErrorKind);
    }
    // Each argument.
    for (const auto &[argument, valueText] : annotation->argumentValues) {
      if (!context->hasField(type, argument)) {
        failDeclaration(token, "Unknown argument '" + argument + "' for annotation " + name,
                        CompilerException::SyntaxErrorKind);
      }
      const FieldInfo property = context->findField(type, argument);
      if (!property.flag(FieldInfo::Property)) {
        failDeclaration(token, "Annotation argument '" + argument + "' must name a property",
                        CompilerException::SyntaxErrorKind);
      }
      // A value that is not one literal, such as a name or a compound expression, is parsed and
      // left to validateStaticIdentifiers. Single literals are compared by type below without
      // building a tree.
      if (!isSingleLiteralArgument(*annotation, argument)) {
        const std::vector<TokenPtr> &tokens = annotation->argumentTokens.at(argument);
        validateStaticIdentifiers("Annotation argument '" + argument + "'", property.type,
                                  parseDeclarationValue(tokens, context), context, tokens.front(), true);
        continue;
      }
      const auto kind = annotation->argumentKinds.find(argument);
      const std::string literalType =
          annotationLiteralType(kind == annotation->argumentKinds.end() ? TokenTypes::NONE : kind->second, valueText);
      // A literal kind with no type in annotationLiteralType is accepted without a type
      // comparison.
      if (literalType.empty()) continue;
      const std::string expected = normalizeTypeText(property.type);
      const std::string given = normalizeTypeText(literalType);
      // Any two numeric names fit each other, so an Int literal is accepted for a Byte or Long
      // property. Otherwise the names must be equal or the context must allow the assignment, with
      // the receiving type as first argument.
      const bool fits = (isNumericAnnotationType(expected) && isNumericAnnotationType(given)) || expected == given ||
                        context->isAssignable(property.type, literalType);
      if (!fits) {
        failDeclaration(token,
                        "Annotation argument '" + argument + "' must be " + property.type + " (not " + literalType + ")",
                        CompilerException::TypeErrorKind);
      }
    }
    // Some constructor overload has every argument it requires.
    const std::vector<ConstructorOverload> &overloads = context->constructorOverloads(type);
    // With no recorded constructors there is nothing to require, so the annotation passes.
    if (overloads.empty()) continue;
    bool satisfied = false;
    for (const ConstructorOverload &overload : overloads) {
      bool complete = true;
      // The loop ends at the first parameter that is neither given nor defaulted. An overload
      // without parameters stays complete, so it satisfies any annotation.
      for (std::size_t i = 0; i < overload.parameterNames.size() && complete; ++i) {
        const bool given = annotation->argumentValues.count(overload.parameterNames[i]) != 0;
        // defaultValues may be shorter than parameterNames; a parameter beyond its end counts as
        // having no default.
        const bool defaulted = i < overload.defaultValues.size() && !overload.defaultValues[i].empty();
        complete = given || defaulted;
      }
      if (complete) {
        satisfied = true;
        break;
      }
    }
    if (!satisfied) {
      failDeclaration(token, "Missing required argument for annotation " + name, CompilerException::SyntaxErrorKind);
    }
  }
}

// Resolves the outer type name and throws when it cannot be found; role is used in the message.
// Empty text, a name from the parameter list and text that begins with a parenthesis come back
// unchanged. Other names come back as resolved from the base, so array suffixes and type arguments
// are not part of the result.
std::string resolveDeclaredType(const std::string &text, const std::vector<GenericTypeParam> &parameters,
                                const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &role) {
  using namespace declaration_checks_detail;
  if (text.empty() || !context) return text;
  // Reduces the text to its outer name: "List<Int>[][]" loses both "[]" pairs, then everything
  // from the "<" on, which leaves "List".
  std::string base = normalizeTypeText(text);
  while (base.size() >= 2 && base.compare(base.size() - 2, 2, "[]") == 0) base.resize(base.size() - 2);
  base = normalizeTypeText(base.substr(0, base.find('<')));
  if (base.empty() || base.front() == '(') return text;
  // A name declared in the same generic clause is a type parameter and not a class, so it must be
  // recognised before the class lookup, which would otherwise fail on it.
  for (const GenericTypeParam &parameter : parameters) {
    if (parameter.name == base) return text;
  }
  std::string instantiated = ClassLoader::instantiateTypeName(base, context, token);
  // When no instantiated name comes back, the written base name goes through the same lookup, so
  // failure is still decided in one place.
  if (instantiated.empty()) instantiated = base;
  if (isPrimitiveTypeName(instantiated) || isKnownOrLoadable(instantiated, context, token)) return instantiated;
  failDeclaration(token, "Unknown " + role + " type " + text, CompilerException::TypeErrorKind,
                  "ClassNotFoundException");
}

// Resolves every constraint and default, which rejects unknown types even when only one of the two
// is written. Their compatibility is compared when both are present and neither mentions a type
// parameter.
void SemanticParseTimeChecks::validateGenericConstraints(const std::vector<GenericTypeParam> &parameters,
                                const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token) {
  using namespace declaration_checks_detail;
  if (parameters.empty() || !context) return;
  for (const GenericTypeParam &parameter : parameters) {
    // Errors point at the parameter itself where it has a token, and at the token of the caller
    // otherwise.
    const TokenPtr &position = parameter.token ? parameter.token : token;
    const std::string constraint =
        resolveDeclaredType(parameter.constraint, parameters, context, position, "generic constraint");
    const std::string defaultType =
        resolveDeclaredType(parameter.defaultType, parameters, context, position, "generic default");
    if (parameter.constraint.empty() || parameter.defaultType.empty()) continue;
    // A constraint or default such as "List<T>" depends on what T is bound to, so it cannot be
    // judged at the declaration. The written text is searched, because the resolved name no longer
    // holds the type arguments.
    if (mentionsGenericParameter(parameter.constraint, parameters) ||
        mentionsGenericParameter(parameter.defaultType, parameters)) {
      continue;
    }
    ClassLoader::ensureNominalType(constraint, context, position);
    ClassLoader::ensureNominalType(defaultType, context, position);
    if (!context->isAssignable(constraint, defaultType)) {
      failDeclaration(position,
                      "Generic default type " + parameter.defaultType + " does not satisfy constraint " +
                          parameter.constraint,
                      CompilerException::TypeErrorKind);
    }
  }
}

// Ignores methods whose name does not begin with "operator". For the others it checks the symbol,
// then the parameter count, then the result type.
void SemanticParseTimeChecks::validateOperatorDeclaration(const std::string &name, const std::vector<FunctionParam> &parameters,
                                 const std::string &returnType, bool isStatic, const std::shared_ptr<Token> &token) {
  using namespace declaration_checks_detail;
  static constexpr std::string_view kPrefix = "operator";
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return;
  const std::string op = name.substr(kPrefix.size());
  if (op == "=") failDeclaration(token, "The assignment operator cannot be declared", CompilerException::SyntaxErrorKind);
  if (operatorNames().count(op) == 0) {
    failDeclaration(token, "Unknown operator '" + op + "'", CompilerException::SyntaxErrorKind);
  }
  // An instance operator takes its left or sole operand from the receiver, while a static one must
  // list it. Counts for static declarations are therefore one higher.
  const std::size_t s = isStatic ? 1 : 0;
  const std::size_t n = parameters.size();
  if (op == "call") {
    if (isStatic) failDeclaration(token, "The call operator must be an instance method", CompilerException::SyntaxErrorKind);
  } else if (op == "[]") {
    if (isStatic || n == 0) {
      failDeclaration(token, "The index operator must be an instance method with at least one index parameter",
                      CompilerException::SyntaxErrorKind);
    }
  } else if (op == "+" || op == "-") {
    // Plus and minus exist in unary and binary form: an instance method may have 0 or 1
    // parameters, a static one 1 or 2.
    if (n != s && n != s + 1) {
      failDeclaration(token, "Operator '" + op + "' has an invalid number of explicit parameters",
                      CompilerException::SyntaxErrorKind);
    }
  } else {
    const bool unary = op == "~" || op == "not" || op == "++" || op == "--";
    // For "not" this gives 0 on an instance and 1 when static; for "==" it gives 1 and 2.
    const std::size_t required = unary ? s : s + 1;
    if (n != required) {
      failDeclaration(token,
                      "Operator '" + op + "' requires " + std::to_string(required) +
                          " explicit parameter(s) in this declaration",
                      CompilerException::SyntaxErrorKind);
    }
  }
  // "Bool" is the short spelling of Boolean; a result type still to be
  // inferred from the body is checked once it is.
  const std::string returned = simpleTypeName(returnType);
  // The marker is compared against the full returnType, while Boolean is compared by simple name,
  // so a qualified spelling passes too.
  if (returnsBooleanRequired(op) && returnType != autoTypedVariableMarker && returned != "Boolean" &&
      returned != "Bool") {
    failDeclaration(token, "Operator '" + op + "' must return Boolean", CompilerException::TypeErrorKind);
  }
}

// Each entry brings its own scope, so the names in one list can be resolved in different contexts.
// An entry without a scope is skipped.
void SemanticParseTimeChecks::validateThrowsClauses(const std::vector<ThrowsClauseEntry> &entries) {
  using namespace declaration_checks_detail;
  for (const ThrowsClauseEntry &entry : entries) {
    const std::shared_ptr<Context> &context = entry.scope;
    if (!context) continue;
    const std::string type = ClassLoader::instantiateTypeName(entry.typeName, context, entry.token);
    // The empty test comes first so that an unresolved name is reported here and is not passed on
    // to the lookup.
    if (type.empty() || !isKnownOrLoadable(type, context, entry.token)) {
      failDeclaration(entry.token, "Unknown exception type in throws clause: " + entry.typeName,
                      CompilerException::SyntaxErrorKind);
    }
    ClassLoader::ensureNominalType(type, context, entry.token);
    // Exception itself is accepted by its simple name. Other types must be assignable to it under
    // either its short or its qualified name, with the base type as first argument.
    if (simpleTypeName(type) == "Exception" || context->isAssignable("Exception", type) ||
        context->isAssignable("zolv.Exception", type)) {
      continue;
    }
    failDeclaration(entry.token, "throws type must extend Exception: " + entry.typeName,
                    CompilerException::SyntaxErrorKind);
  }
}

} // namespace zolv::compiler
