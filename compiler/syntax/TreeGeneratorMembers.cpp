// The class-body parser of TreeGenerator: one member line per call (pass,
// nested types, fields, methods, constructors and operators).
#include "compiler/codegen/ClassNode.h"
#include "compiler/codegen/DeclarationNode.h"
#include "compiler/codegen/ExpressionNode.h"
#include "compiler/codegen/FieldNode.h"
#include "compiler/codegen/FunctionParam.h"
#include "compiler/codegen/GenericTypeParam.h"
#include "compiler/codegen/MethodNode.h"
#include "compiler/codegen/PassNode.h"
#include "compiler/codegen/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

// What one member line declares, and the facts every form reads.
struct MemberLine {
  std::shared_ptr<ClassNode> classNode;
  std::shared_ptr<Context> classContext;
  std::vector<std::string> modifiers;
  TokenPtr nameToken;
  std::uint32_t level = 0;
  bool isStatic = false;  // static or const
  bool isConst = false;
  bool isReadonly = false;
  std::int32_t visibility = VisibilityPublic;
};

std::vector<std::string> classGenericNames(const ClassNode &node) { return node.genericParameterNames(); }

// A field's compile-time value: an initializer of exactly one literal token.
bool isConstantInitializer(const TokenRun &run) {
  if (run.size() != 1 || !run.front()) return false;
  const Token &token = *run.front();
  switch (token.type) {
  case TokenTypes::INT_VALUE:
  case TokenTypes::FLOAT_VALUE:
  case TokenTypes::CHAR:
  case TokenTypes::CODE_UNIT:
  case TokenTypes::STRING:
    return true;
  case TokenTypes::KEYWORD:
    return token.text == "true" || token.text == "false" || token.text == "null";
  default:
    return false;
  }
}

void checkField(const MemberLine &line) {
  const std::string &name = line.nameToken->text;
  // Duplicate fields.
  for (const auto &child : line.classNode->children) {
    if (dynamic_cast<const FieldNode *>(child.get()) != nullptr && child->text == name) {
      raiseSyntax(line.nameToken, StatementMessages::duplicateFieldPrefix + name + "'");
    }
  }
  // Field modifiers.
  if (hasModifier(line.modifiers, "writeonly")) raiseSyntax(line.nameToken, StatementMessages::writeonlyMember);
  for (const char *word : {"abstract", "native", "override", "final"}) {
    if (hasModifier(line.modifiers, word)) raiseSyntax(line.nameToken, StatementMessages::invalidFieldModifier);
  }
  if (line.classNode->isInterface && !hasModifier(line.modifiers, "static") && !hasModifier(line.modifiers, "const")) {
    raiseSyntax(line.nameToken, StatementMessages::interfaceInstanceField);
  }
}

void checkClassConstant(const MemberLine &line, bool hasInitializer) {
  if (!line.isConst) return;
  if (hasModifier(line.modifiers, "static")) raiseSyntax(line.nameToken, StatementMessages::redundantStaticConstant);
  if (!hasInitializer) raiseSyntax(line.nameToken, StatementMessages::constantInitializerNeeded);
}

// Registers the field, appends its node and records a constant value.
void finishField(const MemberLine &line, const std::string &type, std::shared_ptr<ExpressionNode> initializer,
                 bool isConstantValue, TreeGenerator::PendingAnnotations &annotations) {
  const std::string &owner = line.classNode->text;
  const std::string &name = line.nameToken->text;
  line.classContext->declareField(owner, name, type, line.isStatic, line.isReadonly, line.visibility, line.isConst);
  line.classNode->addChild(std::make_shared<FieldNode>(name, type, line.modifiers, annotations, initializer,
                                                       line.classContext, line.nameToken));
  if (isConstantValue && line.isStatic) {
    // The root tables keep the constant; a copy without a scope keeps them
    // from owning the class scope (and through it themselves).
    line.classContext->declareFieldInitializer(owner, name,
                                               std::make_shared<ValueExpressionNode>(nullptr, initializer->token));
  }
  annotations.clear();
}

void checkMethodModifiers(const MemberLine &line, bool isConstructor) {
  const TokenPtr &at = line.nameToken;
  if (isConstructor) {
    if (line.classNode->isInterface) raiseSyntax(at, StatementMessages::interfaceConstructor);
    for (const char *word : {"static", "override", "abstract", "final"}) {
      if (hasModifier(line.modifiers, word)) raiseSyntax(at, StatementMessages::invalidConstructorModifier);
    }
  }
  const bool isAbstract = hasModifier(line.modifiers, "abstract");
  if (isAbstract && hasModifier(line.modifiers, "private")) raiseSyntax(at, StatementMessages::abstractPrivate);
  if (isAbstract && hasModifier(line.modifiers, "static")) raiseSyntax(at, StatementMessages::abstractStatic);
  if (isAbstract && hasModifier(line.modifiers, "native")) raiseSyntax(at, StatementMessages::nativeAbstract);
}

void rejectMethodQualifiers(const MemberLine &line) {
  if (hasModifier(line.modifiers, "const")) raiseSyntax(line.nameToken, StatementMessages::constMethod);
  if (hasModifier(line.modifiers, "readonly")) raiseSyntax(line.nameToken, StatementMessages::readonlyMethod);
  if (hasModifier(line.modifiers, "writeonly")) raiseSyntax(line.nameToken, StatementMessages::writeonlyMember);
}

// A member without a body: abstract or native, or any member of an interface.
bool isBodyless(const MemberLine &line) {
  return line.classNode->isInterface || hasModifier(line.modifiers, "abstract") || hasModifier(line.modifiers, "native");
}

} // namespace

void TreeGenerator::parseClassMembers(const std::shared_ptr<ClassNode> &classNode, std::uint32_t level,
                                      PendingAnnotations &annotations, bool sameLine) {
  // 1. Nothing on the line.
  TokenPtr token = tokenizer->nextToken();
  if (!token || isLayoutToken(*token)) return;
  // 2. A line deeper than the body is the caller's.
  if (!sameLine && tokenIndentLevel(token) > level) {
    tokenizer->pushBackToken(std::move(token));
    return;
  }
  // 3. Annotations are read by a later part of the parser.
  if (token->type == TokenTypes::ANNOTATION) raiseStatementUnavailable(token, token->text);
  // 4. pass.
  if ((token->type == TokenTypes::KEYWORD || token->type == TokenTypes::IDENTIFIER) && token->text == "pass") {
    classNode->addChild(std::make_shared<PassNode>(classNode->context, token));
    return;
  }
  // 5. Modifiers.
  MemberLine line;
  line.classNode = classNode;
  line.classContext = classNode->context;
  line.level = level;
  TokenPtr current = token;
  line.modifiers = parseModifiers(current);
  if (!current) raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::methodNameRequired);
  // 6. Properties, events and signals are parsed by a later part of the parser.
  if (current->type == TokenTypes::KEYWORD &&
      (current->text == "signal" || current->text == "property" || current->text == "event")) {
    raiseStatementUnavailable(current, current->text);
  }
  // 7. Nested types.
  if (current->type == TokenTypes::KEYWORD &&
      (current->text == "class" || current->text == "interface" || current->text == "enum" ||
       current->text == "annotation")) {
    // The modifiers read above are those of the nested declaration.
    declareType(*this, classNode, line.modifiers, current, level, annotations);
    annotations.clear();
    return;
  }
  // 8. Words that may name members.
  if (current->type == TokenTypes::KEYWORD &&
      (current->text == "in" || current->text == "out" || current->text == "to" || current->text == "step" ||
       current->text == "emit")) {
    current->type = TokenTypes::IDENTIFIER;
  }
  // 9. "method" introduces a method, unless it is the name itself.
  if ((current->type == TokenTypes::KEYWORD || current->type == TokenTypes::IDENTIFIER) && current->text == "method") {
    const TokenPtr next = tokenizer->peekToken();
    if (isOperatorToken(next, "(") || isOperatorToken(next, "<")) {
      current->type = TokenTypes::IDENTIFIER;
    } else {
      current = tokenizer->nextToken();
      if (!current) raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::methodNameRequired);
    }
  }
  // 10.-11. Operators and soft keywords.
  if (current->type == TokenTypes::KEYWORD && current->text == "operator") {
    TokenPtr symbol = tokenizer->nextToken();
    if (!symbol) raiseSyntax(tokenOrLastRead(tokenizer, symbol), StatementMessages::operatorSymbolRequired);
    std::string symbolText = symbol->text;
    if (isOperatorToken(symbol, "[")) {
      const TokenPtr close = tokenizer->nextToken();
      if (!isOperatorToken(close, "]")) raiseSyntax(tokenOrLastRead(tokenizer, close), StatementMessages::expectedCloseIndexer);
      if (isOperatorToken(tokenizer->peekToken(), "=")) raiseSyntax(tokenizer->peekToken(), StatementMessages::indexerAssignment);
      symbolText = "[]";
    }
    current->type = TokenTypes::IDENTIFIER;
    current->text = "operator" + symbolText;
  } else if (current->type == TokenTypes::KEYWORD && isSoftKeyword(current->text)) {
    const TokenPtr next = tokenizer->peekToken();
    if (isOperatorToken(next, "(") || isOperatorToken(next, "<")) current->type = TokenTypes::IDENTIFIER;
  }
  // 12. Only a name declares a member here.
  if (current->type != TokenTypes::IDENTIFIER) return;
  line.nameToken = current;
  line.isConst = hasModifier(line.modifiers, "const");
  line.isStatic = line.isConst || hasModifier(line.modifiers, "static");
  line.isReadonly = line.isConst || hasModifier(line.modifiers, "readonly");
  line.visibility = visibilityCode(line.modifiers);
  const std::string &owner = classNode->text;
  const std::string &name = current->text;
  const std::vector<std::string> classGenerics = classGenericNames(*classNode);

  // A generic clause after the name.
  std::vector<GenericTypeParam> methodGenerics;
  TokenPtr follower = tokenizer->peekToken();
  if (isOperatorToken(follower, "<")) {
    methodGenerics = parseGenericClause();
    follower = tokenizer->peekToken();
  }
  std::vector<GenericTypeParam> visibleGenerics = classNode->genericParameters;
  visibleGenerics.insert(visibleGenerics.end(), methodGenerics.begin(), methodGenerics.end());
  std::vector<std::string> visibleNames;
  for (const auto &parameter : visibleGenerics) visibleNames.push_back(parameter.name);
  const bool isConstructor = name == classNode->simpleName;

  // Fields.
  const bool colonThenType = isOperatorToken(follower, ":") && [&] {
    const TokenPtr colon = tokenizer->nextToken();
    const TokenPtr after = tokenizer->peekToken();
    tokenizer->pushBackToken(colon);
    return after && !isLayoutToken(*after);
  }();
  if (isKeywordToken(follower, "as") || colonThenType) {
    checkField(line);
    tokenizer->nextToken();
    std::string type = normalizeTypeText(parseTypeExpression());
    const bool generic = mentionsGenericParameter(type, classGenerics);
    if (!generic) {
      type = resolveTypeName(type, current);
      resolveConstructorCallType(*this, type, line.classContext, current);
    }
    std::shared_ptr<ExpressionNode> initializer;
    bool constantValue = false;
    if (isOperatorToken(tokenizer->peekToken(), "=")) {
      const TokenPtr equals = tokenizer->nextToken();
      TokenRun run = readLineExpressionTokens(*this, nullptr);
      if (run.empty()) raiseSyntax(equals, StatementMessages::fieldInitializerRequired);
      constantValue = isConstantInitializer(run);
      initializer = parseExpression(line.classContext, run);
    }
    checkClassConstant(line, initializer != nullptr);
    finishField(line, type, initializer, constantValue, annotations);
    return;
  }
  if (isOperatorToken(follower, "=")) {
    checkField(line);
    tokenizer->nextToken();
    TokenRun run = readLineExpressionTokens(*this, nullptr);
    if (run.empty()) raiseSyntax(current, StatementMessages::fieldInitializerRequired);
    const bool constantValue = isConstantInitializer(run);
    std::shared_ptr<ExpressionNode> initializer = parseExpression(line.classContext, run);
    if (!initializer) raiseSyntax(current, StatementMessages::invalidFieldInitializer);
    // The type of a literal initializer; anything else is typed by a later stage.
    std::string type = literalValueType(*initializer);
    checkClassConstant(line, true);
    finishField(line, type, initializer, constantValue, annotations);
    return;
  }
  if (!follower || isLayoutToken(*follower)) {
    checkField(line);
    checkClassConstant(line, false);
    finishField(line, std::string(autoTypedVariableMarker), nullptr, false, annotations);
    return;
  }

  // Methods without a parameter list: "name:" and "name throws ...".
  if (isOperatorToken(follower, ":") || isKeywordToken(follower, "throws")) {
    rejectMethodQualifiers(line);
    if (isKeywordToken(follower, "throws")) raiseStatementUnavailable(follower, "throws");
    if (isConstructor) raiseSyntax(current, StatementMessages::constructorRequiresParentheses);
    tokenizer->nextToken();
    const bool bodyless = isBodyless(line);
    line.classContext->declareMethod(owner, name, {}, "Void", line.isStatic, hasModifier(line.modifiers, "native"), {},
                                     {}, false, -1, hasModifier(line.modifiers, "abstract"),
                                     hasModifier(line.modifiers, "final"), hasModifier(line.modifiers, "override"),
                                     line.visibility, {}, false, -1, {}, nullptr);
    auto method = std::make_shared<MethodNode>(name, "Void", std::vector<FunctionParam>{}, line.modifiers, annotations,
                                               false, line.classContext, current);
    if (!line.isStatic) method->context->declareParameter("this", classTypeNameWithParameters(*classNode));
    method->context->setStaticScope(line.isStatic);
    classNode->addChild(method);
    annotations.clear();
    if (bodyless) return;
    parseBlock(method, level + 1);
    if (method->children.empty()) raiseSyntax(current, StatementMessages::methodBodyEmpty);
    const std::string inferred = inferFunctionReturnType(*method);
    method->setReturnType(inferred);
    line.classContext->setMethodOverloadReturnType(owner, name, method->duplicateIndex, inferred);
    return;
  }
  if (!isOperatorToken(follower, "(")) return;

  // Methods and constructors with parameters.
  rejectMethodQualifiers(line);
  tokenizer->nextToken();
  std::vector<FunctionParam> parameters = parseParams(visibleGenerics);
  // Return type.
  std::string returnType;
  bool returnWritten = false;
  if (isKeywordToken(tokenizer->peekToken(), "as")) {
    tokenizer->nextToken();
    if (isKeywordToken(tokenizer->peekToken(), "this")) {
      tokenizer->nextToken();
      returnType = "this";
    } else {
      returnType = normalizeTypeText(parseTypeExpression());
    }
    if (returnType == "this" && hasModifier(line.modifiers, "static")) {
      raiseSyntax(current, StatementMessages::thisReturnStatic);
    }
    if (returnType != "this" && !mentionsGenericParameter(returnType, visibleNames)) {
      returnType = resolveTypeName(returnType, current);
      resolveConstructorCallType(*this, returnType, line.classContext, current);
    }
    returnWritten = true;
  }
  const bool hasUntyped =
      std::any_of(parameters.begin(), parameters.end(), [](const FunctionParam &p) { return p.type.empty(); });
  if (!returnWritten && !hasUntyped) returnType = "Void";
  if (isKeywordToken(tokenizer->peekToken(), "throws")) raiseStatementUnavailable(tokenizer->peekToken(), "throws");
  // The signature end.
  const bool bodyless = isBodyless(line);
  const TokenPtr end = tokenizer->nextToken();
  bool hasBody = false;
  if (isOperatorToken(end, ":")) {
    hasBody = true;
  } else if (!end) {
    if (!bodyless) throw CompilerException(nullptr, StatementMessages::expectedColonAfterMethod, CompilerException::SyntaxErrorKind);
  } else if (bodyless && isLayoutToken(*end)) {
  } else if (bodyless && (end->type == TokenTypes::KEYWORD || end->type == TokenTypes::IDENTIFIER)) {
    tokenizer->pushBackToken(end);
  } else {
    raiseSyntax(end, StatementMessages::expectedColonAfterMethod);
  }
  // Declaration rules.
  checkMethodModifiers(line, isConstructor);
  if (isConstructor && returnWritten) raiseSyntax(current, StatementMessages::constructorReturnType);
  if (isConstructor) returnType = "Void";
  const ParameterProjection projection = projectParameters(parameters);
  const bool isNative = hasModifier(line.modifiers, "native");
  const bool isAbstract = hasModifier(line.modifiers, "abstract");
  const bool isFinal = hasModifier(line.modifiers, "final");
  const bool isOverride = hasModifier(line.modifiers, "override");
  std::uint64_t duplicateIndex = 1;
  if (isConstructor) {
    if (!methodGenerics.empty()) raiseSyntax(current, StatementMessages::genericConstructor);
    if (hasDuplicateConstructor(*classNode, parameters)) raiseSyntax(current, StatementMessages::duplicateConstructor);
    line.classContext->declareConstructor(owner, projection.types, projection.names, projection.defaults,
                                          projection.positionalVariadic, projection.positionalVariadicIndex,
                                          projection.notnull, projection.namedVariadic, projection.namedVariadicIndex,
                                          line.visibility, projection.passingModes, line.classContext);
    ConstructorOverload record;
    record.parameterNames = projection.names;
    record.parameterTypes = projection.types;
    record.notnullBits = projection.notnull;
    record.passingModes = projection.passingModes;
    record.positionalVariadic = projection.positionalVariadic;
    record.positionalVariadicIndex = projection.positionalVariadicIndex;
    record.namedVariadic = projection.namedVariadic;
    record.namedVariadicIndex = projection.namedVariadicIndex;
    record.defaultValues = projection.defaults;
    record.visibility = line.visibility;
    duplicateIndex = line.classContext->constructorOverloadIndex(owner, record);
  } else {
    if (hasDuplicateMethod(*classNode, name, methodGenerics.size(), parameters)) {
      raiseSyntax(current, StatementMessages::duplicateMethod);
    }
    if (!methodGenerics.empty()) {
      std::vector<GenericParameterEntry> entries;
      for (const auto &parameter : methodGenerics) {
        entries.push_back({parameter.name, parameter.constraint, parameter.defaultType, parameter.variadic});
      }
      const std::string sourcePath =
          current->sourceName && !current->sourceName->empty() ? *current->sourceName : fileName;
      duplicateIndex = line.classContext->declareGenericMethod(
          owner, name, sourcePath, current->line, entries, projection.names, projection.types, projection.defaults,
          returnType, line.isStatic, isNative, projection.positionalVariadic, projection.positionalVariadicIndex,
          line.visibility, projection.notnull, projection.namedVariadic, projection.namedVariadicIndex,
          projection.passingModes);
    }
  }
  if (!isConstructor && methodGenerics.empty()) {
    line.classContext->declareMethod(owner, name, projection.types, returnType, line.isStatic, isNative,
                                     projection.names, projection.defaults, projection.positionalVariadic,
                                     projection.positionalVariadicIndex, isAbstract, isFinal, isOverride,
                                     line.visibility, projection.notnull, projection.namedVariadic,
                                     projection.namedVariadicIndex, projection.passingModes, line.classContext);
    MethodOverload record;
    record.parameterNames = projection.names;
    record.parameterTypes = projection.types;
    record.notnullBits = projection.notnull;
    record.passingModes = projection.passingModes;
    record.returnType = returnType;
    record.isStatic = line.isStatic;
    record.isNative = isNative;
    record.isAbstract = isAbstract;
    record.isFinal = isFinal;
    record.isOverride = isOverride;
    record.positionalVariadic = projection.positionalVariadic;
    record.positionalVariadicIndex = projection.positionalVariadicIndex;
    record.namedVariadic = projection.namedVariadic;
    record.namedVariadicIndex = projection.namedVariadicIndex;
    record.defaultValues = projection.defaults;
    record.visibility = line.visibility;
    duplicateIndex = line.classContext->methodOverloadIndex(owner, name, record);
  }
  // The node.
  auto method = std::make_shared<MethodNode>(name, returnType, parameters, line.modifiers, annotations, isConstructor,
                                             line.classContext, current);
  method->genericParameters = methodGenerics;
  method->isGeneric = !methodGenerics.empty();
  for (const auto &parameter : methodGenerics) method->context->addGenericTypeParameter(parameter.name);
  method->context->setStaticScope(line.isStatic);
  if (isConstructor) method->context->setConstructorScope(true);
  if (!line.isStatic) method->context->declareParameter("this", classTypeNameWithParameters(*classNode));
  method->setDuplicateIndex(duplicateIndex);
  classNode->addChild(method);
  annotations.clear();
  if (!hasBody) return;
  // The body.
  parseBlock(method, level + 1);
  if (method->children.empty()) {
    raiseSyntax(current, isConstructor ? StatementMessages::constructorBodyEmpty : StatementMessages::methodBodyEmpty);
  }
  if (!returnWritten && !hasUntyped && !isConstructor) {
    const std::string inferred = inferFunctionReturnType(*method);
    method->setReturnType(inferred);
    line.classContext->setMethodOverloadReturnType(owner, name, duplicateIndex, inferred);
  }
}

} // namespace zolv::compiler
