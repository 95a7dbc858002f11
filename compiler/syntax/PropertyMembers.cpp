// Properties, events and signals of a class body: the modifier rules, the
// three forms (typed from an initializer, typed with or without an
// initializer, with get/set accessor blocks), their backing fields and their
// registration.
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/Annotations.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParameterViews.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

namespace zolv::compiler {

namespace property_member_detail {

using M = StatementMessages;

// The facts of one property declaration.
struct PropertyLine {
  std::shared_ptr<ClassNode> classNode;
  std::shared_ptr<Context> classContext;
  // The word "event" is added to this list once the modifier rules have run, so the backing field
  // and the node receive it as if it had been written as a modifier.
  std::vector<std::string> modifiers;
  TokenPtr nameToken;
  // Filled in stages: the written or inferred text first, then its resolved form and, for an
  // event, the dispatcher type wrapped around the payload.
  std::string type;
  bool isEvent = false;
  bool isSignal = false;
  bool isReadonly = false;
  bool isWriteonly = false;
  bool isEntityRelation = false;
  bool isBodyless = false;
  std::int32_t visibility = VisibilityPublic;
};

bool has(const PropertyLine &line, std::string_view word) { return hasModifier(line.modifiers, word); }

// The modifier rules, at the member keyword.
void checkPropertyModifiers(const PropertyLine &line, const TokenPtr &keyword) {
  // The first broken rule decides the message: "abstract private static" is reported as abstract
  // and private, and the static rule is not reached.
  const bool isAbstract = has(line, "abstract");
  if (has(line, "const")) raiseSyntax(keyword, M::constProperty);
  if (isAbstract && has(line, "private")) raiseSyntax(keyword, M::abstractPrivateProperty);
  if (isAbstract && has(line, "static")) raiseSyntax(keyword, M::abstractStaticProperty);
  if (isAbstract && has(line, "native")) raiseSyntax(keyword, M::nativeAbstractProperty);
  if (isAbstract && has(line, "final")) raiseSyntax(keyword, M::finalAbstractProperty);
  if (has(line, "override") && has(line, "static")) raiseSyntax(keyword, M::staticOverrideProperty);
  // An interface may hold abstract properties without being marked abstract itself; a class needs
  // the modifier.
  if (isAbstract && !line.classNode->isInterface && !hasModifier(line.classNode->modifiers, "abstract")) {
    raiseSyntax(keyword, M::abstractPropertyInConcreteClass);
  }
}

// The identifier of an entity: a property annotated Id (else EmbeddedId).
void registerEntityIdentifier(const PropertyLine &line, const TreeGenerator::PendingAnnotations &annotations) {
  if (!line.classContext) return;
  if (hasAnnotationNamed(annotations, "Id") || hasAnnotationNamed(annotations, "EmbeddedId")) {
    line.classContext->setMemberAnnotationMapping(line.classNode->text, line.nameToken->text, line.type);
  }
}

// The registration; every form but the accessor block reads and writes as the modifiers say.
void declareProperty(const PropertyLine &line, bool isAuto, bool readable, bool writable, bool bodyless,
                     bool isAbstract) {
  // The readonly flag travels beside writable because they differ: an accessor block with only a
  // getter is not writable, yet the property was not declared readonly.
  line.classContext->declareProperty(line.classNode->text, line.nameToken->text, line.type, has(line, "static"),
                                     isAuto, readable, writable, line.isReadonly, bodyless, line.visibility,
                                     line.isSignal, line.isEntityRelation, isAbstract, has(line, "final"),
                                     has(line, "override"));
}

// The node, appended after any backing field; the annotations are taken.
void appendProperty(const PropertyLine &line, TreeGenerator::PendingAnnotations &annotations, bool readable,
                    bool writable, bool isAuto, std::shared_ptr<BlockNode> getter, std::shared_ptr<BlockNode> setter) {
  line.classNode->addChild(std::make_shared<PropertyNode>(line.nameToken->text, line.type, line.modifiers, annotations,
                                                          readable, writable, isAuto, std::move(getter),
                                                          std::move(setter), line.classContext, line.nameToken));
  // Must come before the clear, since it looks for the identifier annotation in the same list.
  registerEntityIdentifier(line, annotations);
  // The list belongs to the caller; left filled, it would still hold this property's annotations
  // when the next member is read.
  annotations.clear();
}

} // namespace property_member_detail

// Each form that succeeds follows the same order: the property is declared in the class context,
// then its backing field is declared if it needs one, then the node is appended. level is the
// indentation of the member's own line; accessors must stand deeper than it.
void TreeGenerator::parsePropertyMember(const std::shared_ptr<ClassNode> &classNode, std::uint32_t level,
                                        std::vector<std::string> modifiers, const TokenPtr &keyword,
                                        PendingAnnotations &annotations) {
  using namespace property_member_detail;
  PropertyLine line;
  line.classNode = classNode;
  line.classContext = classNode->context;
  line.modifiers = std::move(modifiers);
  line.isEvent = keyword->text == "event";
  // The event keyword wins over a "signal" modifier, so the two flags are never both set.
  line.isSignal = !line.isEvent && has(line, "signal");
  line.isReadonly = has(line, "readonly");
  line.isWriteonly = has(line, "writeonly");
  line.isEntityRelation = parseEntityRelationAnnotation(annotations);
  // Membership in an interface is enough: such a property counts as bodyless even without
  // "abstract" or "native".
  line.isBodyless = has(line, "native") || has(line, "abstract") || classNode->isInterface;
  line.visibility = visibilityFromModifiers(line.modifiers);

  // Modifiers, at the member keyword.
  checkPropertyModifiers(line, keyword);
  // Added only after the checks above, which judge the modifiers as they were written.
  if (line.isEvent) line.modifiers.emplace_back("event");
  if (line.isSignal && has(line, "static")) raiseSyntax(keyword, M::staticSignal);

  // The name, checked like a field's.
  const TokenPtr nameToken = tokenizer->nextToken();
  // "in" and "out" are reserved words and arrive as keywords, but are still accepted as property
  // names.
  if (!nameToken || !(isKeywordToken(nameToken, "in") || isKeywordToken(nameToken, "out") || isNameToken(nameToken))) {
    raiseSyntax(tokenOrLastRead(tokenizer, nameToken), M::propertyNameRequired);
  }
  // Turns an accepted "in" or "out" into an ordinary name for everything that later receives this
  // token.
  nameToken->type = TokenTypes::IDENTIFIER;
  line.nameToken = nameToken;
  const std::string &name = nameToken->text;
  checkDuplicateFieldOrProperty(classNode, name, nameToken);
  validateAnnotationUse(annotations, line.classContext, AnnotationTargets::property);
  // The token after the name; writeonly rules.
  const TokenPtr typeToken = tokenizer->nextToken();
  if (line.isWriteonly && line.isReadonly) raiseSyntax(nameToken, M::readonlyAndWriteonlyProperty);
  if (line.isWriteonly && (line.isSignal || line.isEvent)) raiseSyntax(nameToken, M::writeonlySignalOrEvent);
  if (line.isWriteonly && line.isEntityRelation) raiseType(nameToken, M::writeonlyRelation);
  // The form.
  if (!typeToken) raiseSyntax(tokenOrLastRead(tokenizer, typeToken), M::propertyTypeRequired);
  // Call it only once the "=" has been consumed: it takes the rest of the expression from the
  // tokenizer and parses it in the class context, not in a function scope.
  auto readInitializer = [&] {
    TokenRun run = readLineExpressionTokens(*this, nullptr);
    return parseExpression(line.classContext, run);
  };

  // Typed from the initializer.
  if (isOperatorToken(typeToken, "=")) {
    if (line.isEvent) raiseSyntax(typeToken, M::eventNeedsPayloadType);
    std::shared_ptr<ExpressionNode> initializer = readInitializer();
    line.type = inferExpressionType(initializer);
    // An initializer without a usable value, such as a call that returns Void, cannot give the
    // property a type.
    if (line.type.empty() || line.type == "Void") raiseType(nameToken, M::propertyTypeUnknownPrefix + name);
    // Only an inferred type with arguments, such as "Box<Item>", goes through name resolution; a
    // plain one is kept as inferred.
    if (line.type.find('<') != std::string::npos) line.type = resolveTypeName(line.type, nameToken);
    resolveConstructorCallType(*this, line.type, line.classContext, nameToken);
    // The bare true and false are isAuto and bodyless: an initialized property has storage and no
    // written accessors.
    declareProperty(line, true, !line.isWriteonly, !line.isReadonly, false, has(line, "abstract"));
    declareBackingField(classNode, line.modifiers, name, line.type, initializer, nameToken);
    appendProperty(line, annotations, !line.isWriteonly, !line.isReadonly, true, nullptr, nullptr);
    return;
  }
  // The type may follow either sign, as in "name: Item" or "name as Item".
  if (!isOperatorToken(typeToken, ":") && !isKeywordToken(typeToken, "as")) {
    raiseSyntax(typeToken, M::propertyTypeRequired);
  }

  // Typed. 1. The type, as written when it names a generic parameter of the class.
  line.type = normalizeTypeText(parseTypeExpression());
  // In a class with the parameter T, a type such as "T" or "Box<T>" keeps its text, because T
  // names no class that could be resolved here.
  if (!mentionsGenericParameter(line.type, classNode->genericParameters)) {
    resolveTypeComponents(*this, line.type, line.classContext, nameToken);
    line.type = resolveTypeName(line.type, nameToken);
    resolveConstructorCallType(*this, line.type, line.classContext, nameToken);
  }
  // An event's value is the dispatcher of its payload, read-only.
  if (line.isEvent) {
    // Past this point an event is never bodyless, so the path without an initializer always gives
    // it a backing field.
    if (line.isBodyless) raiseSyntax(nameToken, M::eventBodyless);
    resolveConstructorCallType(*this, "zolv.events.Event", line.classContext, nameToken);
    // The base event type is accepted by name, short or full; any other payload must be assignable
    // to it.
    if (line.type != "zolv.events.Event" && line.type != "Event" &&
        !line.classContext->isAssignable("zolv.events.Event", line.type)) {
      raiseType(nameToken, M::eventPayloadNotEvent);
    }
    resolveConstructorCallType(*this, "zolv.events.EventDispatcher", line.classContext, nameToken);
    // A payload "app.Click" gives "zolv.events.EventDispatcher<app.Click>", which is the type
    // registered, stored and constructed below.
    line.type = "zolv.events.EventDispatcher<" + line.type + ">";
    // Only the flag changes; "readonly" is not added to the modifier list.
    line.isReadonly = true;
  }
  // What follows the type.
  const TokenPtr next = tokenizer->nextToken();
  if (isOperatorToken(next, "=")) {
    // An explicit initializer.
    if (line.isEvent) raiseSyntax(next, M::eventInitializer);
    if (line.isBodyless) raiseSyntax(next, M::bodylessInitializer);
    std::shared_ptr<ExpressionNode> initializer = readInitializer();
    validateStaticIdentifiers(name, line.type, initializer, line.classContext, nameToken, false);
    declareProperty(line, true, !line.isWriteonly, !line.isReadonly, false, has(line, "abstract"));
    declareBackingField(classNode, line.modifiers, name, line.type, initializer, nameToken);
    appendProperty(line, annotations, !line.isWriteonly, !line.isReadonly, true, nullptr, nullptr);
    return;
  }
  // An interface property is registered as abstract even without the modifier, whereas a native
  // one is bodyless but not abstract.
  const bool abstractLike = has(line, "abstract") || classNode->isInterface;
  if (next && (next->type == TokenTypes::KEYWORD || next->type == TokenTypes::IDENTIFIER) && line.isBodyless) {
    // A bodyless property; the token begins the next member.
    tokenizer->pushBackToken(next);
    declareProperty(line, true, !line.isWriteonly, !line.isReadonly, true, abstractLike);
    appendProperty(line, annotations, !line.isWriteonly, !line.isReadonly, true, nullptr, nullptr);
    return;
  }
  if (!next || isLayoutToken(*next)) {
    // No initializer and no block.
    const bool writable = !line.isReadonly && !line.isEvent;
    declareProperty(line, true, !line.isWriteonly, writable, line.isBodyless, abstractLike);
    // Native, abstract and interface properties get no storage; they are only registered and
    // appended.
    if (!line.isBodyless) {
      // Stays null for a plain property; an event gets a construction of its dispatcher, so that
      // its field does not start without one.
      std::shared_ptr<ExpressionNode> initializer;
      if (line.isEvent) initializer = makeConstructionCall(tokenizer.get(), *classNode, line.type, nameToken, keyword);
      declareBackingField(classNode, line.modifiers, name, line.type, initializer, nameToken);
    }
    appendProperty(line, annotations, !line.isWriteonly, writable, true, nullptr, nullptr);
    return;
  }
  // Here the token exists and is neither layout nor "=". Only a ":" on a property that is neither
  // bodyless nor an event goes on to the accessor block.
  if (!isOperatorToken(next, ":") || line.isBodyless || line.isEvent) {
    const char *message = M::expectedColonAfterProperty;
    if (isOperatorToken(next, ":") && line.isBodyless) {
      message = has(line, "native")     ? M::nativePropertyAccessors
                : has(line, "abstract") ? M::abstractPropertyAccessors
                                        : M::interfacePropertyAccessors;
    } else if (isOperatorToken(next, ":") && line.isEvent) {
      message = M::eventAccessors;
    }
    raiseSyntax(next, message);
  }

  // The accessor block.
  std::shared_ptr<BlockNode> getter;
  std::shared_ptr<BlockNode> setter;
  // Both start false and are set by the accessors found, so a block with only "get" gives a
  // property that can be read but not written.
  bool readable = false;
  bool writable = false;
  bool isAuto = true;
  // Peeks before consuming, so the token that ends the block stays in the stream for the class
  // body.
  for (TokenPtr token = tokenizer->peekToken(); token; token = tokenizer->peekToken()) {
    if (isOperatorToken(token, ":") || isLayoutToken(*token)) {
      tokenizer->nextToken();
      continue;
    }
    // With the property at level 1, a "get" at level 2 belongs to it, while one at level 1 ends
    // the block.
    if (tokenIndentLevel(token) <= level) break;
    const bool isGet = isKeywordToken(token, "get");
    if (!isGet && !isKeywordToken(token, "set")) break;
    tokenizer->nextToken();
    if (isGet) {
      if (line.isWriteonly) raiseSyntax(token, M::writeonlyGetter);
      // The body is stored at the end of each round, so a non-null getter means that an earlier
      // "get" was read.
      if (getter) raiseSyntax(token, M::duplicateGetter);
      readable = true;
    } else {
      if (line.isReadonly) raiseSyntax(token, M::readonlySetter);
      if (setter) raiseSyntax(token, M::duplicateSetter);
      writable = true;
    }
    parseThrowsClause(line.classContext);
    const TokenPtr colon = tokenizer->nextToken();
    if (!isOperatorToken(colon, ":")) {
      raiseSyntax(tokenOrLastRead(tokenizer, colon), isGet ? M::expectedColonAfterGet : M::expectedColonAfterSet);
    }
    // The accessor's scope: "this", and for a setter "value" of the property's type.
    auto scope = std::make_shared<Context>(line.classContext);
    // Each accessor has its own scope, so the setter's "value" is not visible in the getter.
    scope->markFunctionScope();
    scope->declareParameter("this", classSelfTypeName(classNode));
    if (!isGet) scope->declareParameter("value", line.type);
    // The text passed is the accessor's result type, not a name: the property's type for "get" and
    // Void for "set".
    scope->setCurrentMemberName(isGet ? line.type : "Void");
    auto body = std::make_shared<BlockNode>(isGet ? "get" : "set", scope, token);
    // Bodies stand two levels below the property: at level 1 it has accessors at 2 and their
    // statements at 3.
    parseBlock(body, level + 2);
    (isGet ? getter : setter) = std::move(body);
    // One written accessor is enough to make the property non-automatic, and it then gets no
    // backing field.
    isAuto = false;
  }
  // An empty block falls back to the modifiers: a readonly property becomes readable and not
  // writable.
  if (!getter && !setter) {
    readable = !line.isWriteonly;
    writable = !line.isReadonly;
  }
  declareProperty(line, isAuto, readable, writable, false, has(line, "abstract"));
  // A block without accessors is automatic: its value needs a backing field.
  if (isAuto) declareBackingField(classNode, line.modifiers, name, line.type, nullptr, nameToken);
  appendProperty(line, annotations, readable, writable, isAuto, std::move(getter), std::move(setter));
}

} // namespace zolv::compiler
