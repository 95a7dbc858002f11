// The class-body parser of TreeGenerator: one member line per call (pass,
// nested types, fields, methods, constructors and operators).
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParameterViews.h"
#include "compiler/syntax/AssignmentLowering.h"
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

// The checks every field form makes first, in this order.
void checkFieldHeader(const MemberLine &line, const TreeGenerator::PendingAnnotations &annotations) {
  checkDuplicateFieldOrProperty(line.classNode, line.nameToken->text, line.nameToken);
  checkFieldModifiers(line.modifiers, line.classNode, line.nameToken);
  validateAnnotationUse(annotations, line.classContext, AnnotationTargets::field);
}

// A class nested in the declaring class, or in a class around it, written
// by its short name as a field's, parameter's or result's type: the record
// keeps its full name ("Outer.Node"), so code outside the enclosing class
// can pass and use it.
std::string qualifyEnclosedClassType(const std::string &typeText, const std::string &owner, const Context &context) {
  std::string element = typeText;
  while (element.size() >= 3 && element.ends_with("[]")) element.resize(element.size() - 2);
  const std::string suffix = typeText.substr(element.size());
  // The type resolver puts a short name into the file's package.
  const std::string &package = context.root().packageName();
  if (!package.empty() && element.starts_with(package + ".")) element.erase(0, package.size() + 1);
  // A short name of a file-private top-level class comes back under the
  // file's key ("app$Wheel"); the declaring class of the same file may nest
  // a class of that name, which wins.
  if (const std::size_t dollar = element.rfind('$'); dollar != std::string::npos && dollar + 1 < element.size()) {
    const std::string_view fileKey = std::string_view(element).substr(0, dollar + 1);
    std::string_view ownerText = owner;
    if (!package.empty() && ownerText.starts_with(package + ".")) ownerText.remove_prefix(package.size() + 1);
    if (ownerText.starts_with(fileKey) && fileKey.find('.') == std::string_view::npos) element.erase(0, dollar + 1);
  }
  if (element.empty() || element.find_first_of(".<>(), $") != std::string::npos || isBuiltinTypeName(element)) {
    return typeText;
  }
  // The declaring class and the classes around it, for classes nested a few
  // levels deep (a type question about a name of hundreds of parts costs as
  // much as the parts).
  constexpr std::ptrdiff_t enclosingClassLookupDepth = 16;
  if (std::count(owner.begin(), owner.end(), '.') >= enclosingClassLookupDepth) return typeText;
  std::string scope = owner;
  while (!scope.empty()) {
    const std::string candidate = scope + "." + element;
    if (context.isKnownType(candidate)) return candidate + suffix;
    const std::size_t dot = scope.rfind('.');
    if (dot == std::string::npos) break;
    scope.resize(dot);
  }
  return typeText;
}

// Registers the field, appends its node and records a constant value.
void finishField(const MemberLine &line, const std::string &type, const std::shared_ptr<ExpressionNode> &initializer,
                 bool isConstantValue, TreeGenerator::PendingAnnotations &annotations) {
  const std::string &owner = line.classNode->text;
  const std::string &name = line.nameToken->text;
  const std::string declaredType = qualifyEnclosedClassType(type, owner, *line.classContext);
  line.classContext->declareField(owner, name, declaredType, line.isStatic, line.isReadonly, line.visibility,
                                  line.isConst);
  line.classNode->addChild(std::make_shared<FieldNode>(name, declaredType, line.modifiers, annotations, initializer,
                                                       line.classContext, line.nameToken));
  if (isConstantValue && line.isStatic) {
    // The root tables keep the constant; a copy without a scope keeps them
    // from owning the class scope (and through it themselves).
    line.classContext->declareFieldInitializer(owner, name,
                                               std::make_shared<ValueExpressionNode>(nullptr, initializer->token));
  }
  annotations.clear();
}

// An abstract member: written "abstract", or any member of an interface.
bool isAbstractMember(const MemberLine &line) {
  return line.classNode->isInterface || hasModifier(line.modifiers, "abstract");
}

// A member without a body: abstract or native, or any member of an interface.
bool isBodyless(const MemberLine &line) {
  return isAbstractMember(line) || hasModifier(line.modifiers, "native");
}

// The source path and line a generic method is registered with.
std::string declaringSourcePath(const TreeGenerator &generator, const TokenPtr &token) {
  return token && token->sourceName && !token->sourceName->empty() ? *token->sourceName : generator.fileName;
}

// After a body: the result type inferred from its returns, on the node and
// on the registered overload.
void recordInferredReturnType(const MemberLine &line, const std::shared_ptr<MethodNode> &method) {
  const std::string inferred = inferReturnTypeFromBody(method);
  method->setReturnType(inferred);
  line.classContext->setMethodOverloadReturnType(line.classNode->text, method->text, method->duplicateIndex, inferred);
}

// The get and set accessors of an indexer, read after the "operator[]"
// signature and its ':'. The getter's statements go into the operator[] node;
// the first "set" makes the operator[]= setter, whose parameters are those of
// operator[] and "value" of its element type. False when no accessor follows
// (the body is then an ordinary method body).
bool parseIndexerAccessors(TreeGenerator &generator, const MemberLine &line, const std::shared_ptr<MethodNode> &getter,
                           TreeGenerator::PendingAnnotations &annotations) {
  Tokenizer &tokenizer = *generator.tokenizer;
  const std::string &owner = line.classNode->text;
  std::shared_ptr<MethodNode> setter;
  bool readAccessor = false;
  for (;;) {
    // Separators are skipped; anything but get or set ends the scan.
    const TokenPtr next = tokenizer.peekToken();
    if (!next) break;
    if (isOperatorToken(next, ":") || next->type == TokenTypes::LINE_RETURN || next->type == TokenTypes::COMMENT) {
      tokenizer.nextToken();
      continue;
    }
    if (!isKeywordToken(next, "get") && !isKeywordToken(next, "set")) break;
    const TokenPtr accessor = tokenizer.nextToken();
    const bool isGet = accessor->text == "get";
    generator.parseThrowsClause(line.classContext);
    const TokenPtr colon = tokenizer.nextToken();
    if (!isOperatorToken(colon, ":")) {
      raiseSyntax(tokenOrLastRead(generator.tokenizer, colon),
                  isGet ? StatementMessages::expectedColonAfterGet : StatementMessages::expectedColonAfterSet);
    }
    const auto accessorLevel = static_cast<std::uint32_t>(tokenIndentLevel(accessor));
    readAccessor = true;
    // The getter's block goes into operator[] itself.
    if (isGet) {
      generator.parseBlock(getter, accessorLevel + 1);
      checkEmptyBody(line.modifiers, line.classNode, getter, false, accessor);
      continue;
    }
    // The setter, made on the first "set".
    if (!setter) {
      std::vector<FunctionParam> parameters = getter->parameters;
      FunctionParam value;
      value.name = "value";
      value.type = getter->returnType;
      value.typeText = getter->returnType;
      value.token = accessor;
      parameters.push_back(std::move(value));
      const ParameterShape shape = projectParameters(parameters);
      line.classContext->declareMethod(owner, "operator[]=", shape.parameterTypes, "Void", line.isStatic,
                                       hasModifier(line.modifiers, "native"), shape.parameterNames, {}, false, -1,
                                       isAbstractMember(line), hasModifier(line.modifiers, "final"),
                                       hasModifier(line.modifiers, "override"), line.visibility, shape.notnullBits,
                                       false, -1, {}, nullptr);
      setter = std::make_shared<MethodNode>("operator[]=", "Void", parameters, line.modifiers, annotations, false,
                                            line.classContext, accessor);
      // A second indexer's setter is a second overload of operator[]=.
      MethodOverload record;
      static_cast<ParameterShape &>(record) = shape;
      record.returnType = "Void";
      record.isStatic = line.isStatic;
      record.isNative = hasModifier(line.modifiers, "native");
      record.isAbstract = isAbstractMember(line);
      record.isFinal = hasModifier(line.modifiers, "final");
      record.isOverride = hasModifier(line.modifiers, "override");
      record.visibility = line.visibility;
      setter->setDuplicateIndex(line.classContext->methodOverloadIndex(owner, "operator[]=", record));
      setter->context->setStaticScope(line.isStatic);
      setter->context->setConstructorScope(false);
      if (!line.isStatic) setter->context->declareParameter("this", classSelfTypeName(line.classNode));
    }
    generator.parseBlock(setter, accessorLevel + 1);
    checkEmptyBody(line.modifiers, line.classNode, setter, false, accessor);
  }
  if (setter) line.classNode->addChild(setter);
  return readAccessor;
}

} // namespace

void TreeGenerator::parseClassMembers(const std::shared_ptr<ClassNode> &classNode, std::uint32_t level,
                                      PendingAnnotations &annotations, bool sameLine) {
  // Nothing on the line.
  TokenPtr token = tokenizer->nextToken();
  if (!token || isLayoutToken(*token)) return;
  // A line deeper than the body is the caller's.
  if (!sameLine && tokenIndentLevel(token) > level) {
    tokenizer->pushBackToken(std::move(token));
    return;
  }
  // An annotation waits for the next member; a member on its line follows at once.
  if (token->type == TokenTypes::ANNOTATION) {
    annotations.push_back(parseAnnotationArguments(classNode->context, token));
    const TokenPtr next = tokenizer->peekToken();
    if (next && next->line == token->line && !isLayoutToken(*next)) {
      parseClassMembers(classNode, level, annotations, true);
    }
    return;
  }
  // Pass.
  if ((token->type == TokenTypes::KEYWORD || token->type == TokenTypes::IDENTIFIER) && token->text == "pass") {
    classNode->addChild(std::make_shared<PassNode>(classNode->context, token));
    return;
  }
  // Modifiers. A reserved word that an assignment, a type or a parameter
  // list follows was meant as the member's name ("final = 1"); the words of
  // step 8 may name members.
  if (token->type == TokenTypes::KEYWORD && token->text != "in" && token->text != "out" && token->text != "to" &&
      token->text != "step" && token->text != "emit") {
    const TokenPtr after = tokenizer->peekToken();
    if (isAssignmentOperator(after) || isKeywordToken(after, "as") || isOperatorToken(after, "(")) {
      if (std::string reserved = reservedWordAsName(token, "member"); !reserved.empty()) raiseSyntax(token, reserved);
    }
  }
  MemberLine line;
  line.classNode = classNode;
  line.classContext = classNode->context;
  line.level = level;
  TokenPtr current = token;
  line.modifiers = parseModifiers(current);
  if (!current) raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::methodNameRequired);
  // "signal property": a property with the signal flag.
  if (isKeywordToken(current, "signal")) {
    line.modifiers.emplace_back("signal");
    if (!isKeywordToken(tokenizer->peekToken(), "property")) raiseType(current, StatementMessages::signalNeedsProperty);
    current = tokenizer->nextToken();
  }
  // Nested types.
  if (current->type == TokenTypes::KEYWORD &&
      (current->text == "class" || current->text == "interface" || current->text == "enum" ||
       current->text == "annotation")) {
    // The modifiers read above are those of the nested declaration.
    declareType(*this, classNode, line.modifiers, current, level, annotations);
    annotations.clear();
    return;
  }
  // Words that may name members.
  if (current->type == TokenTypes::KEYWORD &&
      (current->text == "in" || current->text == "out" || current->text == "to" || current->text == "step" ||
       current->text == "emit")) {
    current->type = TokenTypes::IDENTIFIER;
  }
  // "method" introduces a method, unless it is the name itself.
  if ((current->type == TokenTypes::KEYWORD || current->type == TokenTypes::IDENTIFIER) && current->text == "method") {
    const TokenPtr next = tokenizer->peekToken();
    if (isOperatorToken(next, "(") || isOperatorToken(next, "<")) {
      current->type = TokenTypes::IDENTIFIER;
    } else {
      current = tokenizer->nextToken();
      if (!current) raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::methodNameRequired);
    }
  }
  // Operators and soft keywords.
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
  // Properties, events and signals; otherwise only a name declares a member here.
  if (isKeywordToken(current, "property") || isKeywordToken(current, "event")) {
    parsePropertyMember(classNode, level, line.modifiers, current, annotations);
    return;
  }
  if (current->type != TokenTypes::IDENTIFIER) return;
  line.nameToken = current;
  line.isConst = hasModifier(line.modifiers, "const");
  line.isStatic = line.isConst || hasModifier(line.modifiers, "static");
  line.isReadonly = line.isConst || hasModifier(line.modifiers, "readonly");
  line.visibility = visibilityFromModifiers(line.modifiers);
  const std::string &owner = classNode->text;
  const std::string &name = current->text;

  // A generic clause after the name, checked as soon as it is read.
  std::vector<GenericTypeParam> methodGenerics;
  TokenPtr follower = tokenizer->peekToken();
  if (isOperatorToken(follower, "<")) {
    methodGenerics = parseGenericClause();
    validateGenericConstraints(methodGenerics, line.classContext, current);
    follower = tokenizer->peekToken();
  }
  std::vector<GenericTypeParam> visibleGenerics = classNode->genericParameters;
  visibleGenerics.insert(visibleGenerics.end(), methodGenerics.begin(), methodGenerics.end());
  const bool isConstructor = isConstructorName(name, owner);

  // Typed fields: "name as T [= value]" and "name: T [= value]".
  const bool colonThenType = isOperatorToken(follower, ":") && [&] {
    const TokenPtr colon = tokenizer->nextToken();
    const TokenPtr after = tokenizer->peekToken();
    tokenizer->pushBackToken(colon);
    return after && !isLayoutToken(*after);
  }();
  if (isKeywordToken(follower, "as") || colonThenType) {
    // The common checks.
    checkFieldHeader(line, annotations);
    tokenizer->nextToken();
    // The type; one that mentions a class generic parameter stays as written.
    std::string type = normalizeTypeText(parseTypeExpression());
    if (!mentionsGenericParameter(type, classNode->genericParameters)) {
      resolveTypeComponents(*this, type, line.classContext, current);
      type = resolveTypeName(type, current);
      resolveConstructorCallType(*this, type, line.classContext, current);
    }
    // The initializer.
    std::shared_ptr<ExpressionNode> initializer;
    bool constantValue = false;
    if (isOperatorToken(tokenizer->peekToken(), "=")) {
      const TokenPtr equals = tokenizer->nextToken();
      TokenRun run = readLineExpressionTokens(*this, nullptr);
      if (run.empty()) raiseSyntax(equals, StatementMessages::fieldInitializerRequired);
      constantValue = isConstantInitializer(run);
      initializer = parseExpression(line.classContext, run);
    }
    validateStaticIdentifiers(name, type, initializer, line.classContext, current, false);
    checkClassConstant(line.modifiers, initializer, current);
    finishField(line, type, initializer, constantValue, annotations);
    return;
  }
  // Fields typed from their initializer: "name = value".
  if (isOperatorToken(follower, "=")) {
    // The common checks; the initializer.
    checkFieldHeader(line, annotations);
    tokenizer->nextToken();
    TokenRun run = readLineExpressionTokens(*this, nullptr);
    if (run.empty()) raiseSyntax(current, StatementMessages::fieldInitializerRequired);
    const bool constantValue = isConstantInitializer(run);
    std::shared_ptr<ExpressionNode> initializer = parseExpression(line.classContext, run);
    if (!initializer) raiseSyntax(current, StatementMessages::invalidFieldInitializer);
    // The type of the value; a value of no known type is an Object.
    std::string type = inferExpressionType(initializer);
    if (type.empty() || type == "Void") type = "Object";
    resolveConstructorCallType(*this, type, line.classContext, current);
    checkClassConstant(line.modifiers, initializer, current);
    finishField(line, type, initializer, constantValue, annotations);
    return;
  }
  // Fields without type and initializer.
  if (!follower || isLayoutToken(*follower)) {
    checkFieldHeader(line, annotations);
    checkClassConstant(line.modifiers, nullptr, current);
    finishField(line, std::string(autoTypedVariableMarker), nullptr, false, annotations);
    return;
  }

  // Methods without a parameter list: "name:" and "name throws ...".
  if (isOperatorToken(follower, ":") || isKeywordToken(follower, "throws")) {
    // Qualifiers, annotations; constructors need parentheses.
    checkCallableQualifiers(line.modifiers, current);
    validateAnnotationUse(annotations, line.classContext, AnnotationTargets::method);
    if (isConstructor) raiseSyntax(current, StatementMessages::constructorRequiresParentheses);
    parseThrowsClause(line.classContext);
    const TokenPtr colon = tokenizer->nextToken();
    if (!isOperatorToken(colon, ":")) {
      raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::expectedColonAfterMethod);
    }
    // Registration and node.
    const bool bodyless = isBodyless(line);
    line.classContext->declareMethod(owner, name, {}, "Void", line.isStatic, hasModifier(line.modifiers, "native"), {},
                                     {}, false, -1, isAbstractMember(line),
                                     hasModifier(line.modifiers, "final"), hasModifier(line.modifiers, "override"),
                                     line.visibility, {}, false, -1, {}, nullptr);
    auto method = std::make_shared<MethodNode>(name, "Void", std::vector<FunctionParam>{}, line.modifiers, annotations,
                                               false, line.classContext, current);
    if (!line.isStatic) method->context->declareParameter("this", classSelfTypeName(classNode));
    method->context->setStaticScope(line.isStatic);
    classNode->addChild(method);
    // The body, unless the member has none.
    if (!bodyless) {
      parseBlock(method, level + 1);
      checkEmptyBody(line.modifiers, classNode, method, false, current);
      recordInferredReturnType(line, method);
    }
    annotations.clear();
    return;
  }
  if (!isOperatorToken(follower, "(")) return;

  // Methods and constructors with parameters.
  // Qualifiers and annotations.
  checkCallableQualifiers(line.modifiers, current);
  validateAnnotationUse(annotations, line.classContext, AnnotationTargets::method);
  // The parameters and their default values.
  tokenizer->nextToken();
  std::vector<FunctionParam> parameters = parseParams(visibleGenerics);
  validateParameterDefaults(parameters, line.classContext);
  for (FunctionParam &parameter : parameters) {
    if (parameter.type.empty() || mentionsGenericParameter(parameter.type, visibleGenerics)) continue;
    const std::string qualified = qualifyEnclosedClassType(parameter.type, owner, *line.classContext);
    if (qualified != parameter.type) parameter.type = parameter.typeText = qualified;
  }
  // The return type.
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
    if (returnType != "this" && !mentionsGenericParameter(returnType, visibleGenerics)) {
      resolveTypeComponents(*this, returnType, line.classContext, current);
      returnType = qualifyEnclosedClassType(resolveTypeName(returnType, current), owner, *line.classContext);
    }
    returnWritten = true;
  }
  // Parameter and return types must exist.
  bool hasUntyped = false;
  for (const FunctionParam &parameter : parameters) {
    if (parameter.type.empty()) {
      hasUntyped = true;
      continue;
    }
    if (!mentionsGenericParameter(parameter.type, visibleGenerics)) {
      resolveConstructorCallType(*this, parameter.type, line.classContext, parameter.token);
    }
  }
  if (!returnType.empty() && !mentionsGenericParameter(returnType, visibleGenerics)) {
    resolveConstructorCallType(*this, returnType, line.classContext, current);
  }
  // Without "as" and with typed parameters the result is Void.
  if (!returnWritten && !hasUntyped) returnType = "Void";
  // The throws clause.
  parseThrowsClause(line.classContext);
  // The signature end.
  const bool bodyless = isBodyless(line);
  const TokenPtr end = tokenizer->nextToken();
  bool hasBody = false;
  if (isOperatorToken(end, ":")) {
    hasBody = true;
  } else if (!end) {
    if (!bodyless) {
      throw CompilerException(tokenizer->lastToken(), StatementMessages::expectedColonAfterMethod,
                              CompilerException::SyntaxErrorKind);
    }
  } else if (bodyless && isLayoutToken(*end)) {
  } else if (bodyless && (end->type == TokenTypes::KEYWORD || end->type == TokenTypes::IDENTIFIER)) {
    tokenizer->pushBackToken(end);
  } else {
    raiseSyntax(end, StatementMessages::expectedColonAfterMethod);
  }

  // Declaration, shared by the body and the bodyless path.
  // Modifiers of the member kind.
  checkMethodModifiers(line.modifiers, classNode, isConstructor, current);
  // A constructor returns nothing.
  if (isConstructor && returnWritten) raiseSyntax(current, StatementMessages::constructorReturnType);
  if (isConstructor) returnType = "Void";
  // Operator methods.
  // An operator's result type that follows from its body is still to be
  // inferred here, and checked once the body is read ("operator ==(o as
  // Money):" returning a comparison is Boolean).
  const bool isStaticMember = hasModifier(line.modifiers, "static");
  const bool inferredResult = !returnWritten && !hasUntyped && !isConstructor && hasBody;
  const bool inferredOperator = inferredResult && name.starts_with("operator");
  validateOperatorDeclaration(name, parameters,
                              inferredOperator ? std::string(autoTypedVariableMarker) : returnType, isStaticMember,
                              current);
  // Registration.
  const ParameterShape shape = projectParameters(parameters);
  const bool isGeneric = hasUntyped || !methodGenerics.empty();
  const bool isNative = hasModifier(line.modifiers, "native");
  const bool isAbstract = isAbstractMember(line);
  const bool isFinal = hasModifier(line.modifiers, "final");
  const bool isOverride = hasModifier(line.modifiers, "override");
  std::uint64_t duplicateIndex = 1;
  if (isConstructor) {
    if (isGeneric) raiseSyntax(current, StatementMessages::genericConstructor);
    if (hasConstructorWithSignature(classNode, parameters, shape.positionalVariadic,
                                    shape.positionalVariadicIndex, shape.namedVariadic,
                                    shape.namedVariadicIndex)) {
      raiseSyntax(current, StatementMessages::duplicateConstructor);
    }
    line.classContext->declareConstructor(owner, shape.parameterTypes, shape.parameterNames, shape.defaultValues,
                                          shape.positionalVariadic, shape.positionalVariadicIndex,
                                          shape.notnullBits, shape.namedVariadic, shape.namedVariadicIndex,
                                          line.visibility, shape.passingModes, line.classContext);
    ConstructorOverload record;
    static_cast<ParameterShape &>(record) = shape;
    record.visibility = line.visibility;
    duplicateIndex = line.classContext->constructorOverloadIndex(owner, record);
  } else {
    if (hasMethodWithSignature(classNode, name, parameters, shape.positionalVariadic,
                               shape.positionalVariadicIndex, shape.namedVariadic,
                               shape.namedVariadicIndex, methodGenerics.size())) {
      raiseSyntax(current, StatementMessages::duplicateMethod);
    }
    if (isGeneric) {
      std::vector<GenericParameterEntry> entries;
      entries.reserve(methodGenerics.size());
      for (const auto &parameter : methodGenerics) {
        entries.push_back({parameter.name, parameter.constraint, parameter.defaultType, parameter.variadic});
      }
      duplicateIndex = line.classContext->declareGenericMethod(
          owner, name, declaringSourcePath(*this, current), current->line, entries, shape.parameterNames,
          shape.parameterTypes, shape.defaultValues, returnType, line.isStatic, isNative, shape.positionalVariadic,
          shape.positionalVariadicIndex, line.visibility, shape.notnullBits, shape.namedVariadic,
          shape.namedVariadicIndex, shape.passingModes);
    } else {
      line.classContext->declareMethod(owner, name, shape.parameterTypes, returnType, line.isStatic, isNative,
                                       shape.parameterNames, shape.defaultValues, shape.positionalVariadic,
                                       shape.positionalVariadicIndex, isAbstract, isFinal, isOverride,
                                       line.visibility, shape.notnullBits, shape.namedVariadic,
                                       shape.namedVariadicIndex, shape.passingModes, line.classContext);
      MethodOverload record;
      static_cast<ParameterShape &>(record) = shape;
      record.returnType = returnType;
      record.isStatic = line.isStatic;
      record.isNative = isNative;
      record.isAbstract = isAbstract;
      record.isFinal = isFinal;
      record.isOverride = isOverride;
      record.visibility = line.visibility;
      duplicateIndex = line.classContext->methodOverloadIndex(owner, name, record);
    }
  }
  // The node.
  auto method = std::make_shared<MethodNode>(name, returnType, parameters, line.modifiers, annotations, isConstructor,
                                             line.classContext, current);
  method->genericParameters = methodGenerics;
  method->isGeneric = !isConstructor && (!classNode->genericParameters.empty() || isGeneric);
  for (const auto &parameter : methodGenerics) method->context->addGenericTypeParameter(parameter.name);
  method->context->setStaticScope(line.isStatic);
  method->context->setConstructorScope(isConstructor);
  if (!isStaticMember) method->context->declareParameter("this", classSelfTypeName(classNode));
  method->setDuplicateIndex(duplicateIndex);
  classNode->addChild(method);
  if (!hasBody) {
    annotations.clear();
    return;
  }
  // An indexer's get and set accessors; 2. otherwise the body, and a
  // result type inferred from its returns.
  if (name == "operator[]" && parseIndexerAccessors(*this, line, method, annotations)) {
    annotations.clear();
    return;
  }
  parseBlock(method, level + 1);
  checkEmptyBody(line.modifiers, classNode, method, isConstructor, current);
  if (inferredResult) {
    recordInferredReturnType(line, method);
    if (inferredOperator) validateOperatorDeclaration(name, parameters, method->returnType, isStaticMember, current);
  }
  annotations.clear();
}

} // namespace zolv::compiler
