// The declaration parsers of TreeGenerator: modifiers, type declarations,
// generic clauses, parameter lists and functions.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/BodyTypedResults.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/syntax/Annotations.h"
#include "compiler/syntax/ApplicationMembers.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParameterViews.h"
#include "compiler/syntax/GenericParameterEntries.h"
#include "compiler/syntax/LiteralTypes.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"
#include "compiler/syntax/TokenRuns.h"

#include <algorithm>
#include <array>
#include <set>

namespace zolv::compiler {

namespace {

// parseModifiers compares token text with this list for keywords and identifiers alike, so a word
// outside it ends the run of modifiers. "virtual" is listed although it is refused: that way it
// reaches its own error instead of being taken for the end of the run.
constexpr std::array<std::string_view, 13> modifierWords = {
    "public",    "private", "protected", "package",  "static",  "abstract", "final",
    "readonly",  "writeonly", "native",  "override", "virtual", "const",
};
// A subset of modifierWords of which one run may hold at most one. declareType tests the same four
// words to decide hasVisibility, so a new visibility word has to be added in both places.
constexpr std::array<std::string_view, 4> visibilityWords = {"public", "private", "protected", "package"};

// A null token, meaning the input has ended, gives false, so callers need no null test of their
// own.
bool isTypeKeyword(const TokenPtr &token) {
  return token && token->type == TokenTypes::KEYWORD &&
         (token->text == "class" || token->text == "interface" || token->text == "enum" ||
          token->text == "annotation");
}

// A list of types after "extends" / "implements": each resolved, with its first token.
void readTypeList(TreeGenerator &generator, std::vector<std::string> &types, std::vector<TokenPtr> &tokens) {
  // Reads at least one type. A comma is consumed only after peekToken has shown it, so the token
  // that ends the list, such as ":" or "implements", stays unread for the caller. Both vectors
  // grow together, which lets declareType pair interfaces[i] with interfaceTokens[i].
  for (;;) {
    // Peeked before parseTypeExpression runs, because that call consumes the token and later
    // errors about this type need its position.
    const TokenPtr first = generator.tokenizer->peekToken();
    types.push_back(generator.resolveTypeName(generator.parseTypeExpression(), first));
    tokens.push_back(first);
    if (!isOperatorToken(generator.tokenizer->peekToken(), ",")) return;
    generator.tokenizer->nextToken();
  }
}

// Cuts at the first dot, not the last: "a.b.C" gives "b.C", and "C" comes back whole. declareType
// uses it as a second spelling when it looks up an interface.
std::string afterFirstDot(const std::string &text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Skips COMMENT and LINE_RETURN tokens; returns the next token, consumed.
TokenPtr nextSkippingLayout(Tokenizer &tokenizer) {
  TokenPtr token = tokenizer.nextToken();
  while (token && isLayoutToken(*token)) token = tokenizer.nextToken();
  // Null when the input ended while skipping, so each caller has to test the result before reading
  // it.
  return token;
}

// Unlike nextSkippingLayout this peeks before it consumes, so the first token that is not layout
// is left unread.
void skipLayout(Tokenizer &tokenizer) {
  for (TokenPtr next = tokenizer.peekToken(); next && isLayoutToken(*next); next = tokenizer.peekToken()) {
    tokenizer.nextToken();
  }
}

} // namespace

// ---- Modifiers --------------------------------------------------------------------------------

std::vector<std::string> TreeGenerator::parseModifiers(TokenPtr &current) {
  // On entry current is a token already taken from the tokenizer; on return it is the first token
  // that is no modifier, also already taken, or null at the end of input. For "public static
  // class" the result is {public, static}, in written order, and current is "class".
  std::vector<std::string> result;
  std::string visibility;
  while (current && (current->type == TokenTypes::KEYWORD || current->type == TokenTypes::IDENTIFIER) &&
         isOneOf(modifierWords, current->text)) {
    // A reference into the current token, valid only until current moves on. The visibility and
    // the result therefore take copies before the next token is read.
    const std::string &word = current->text;
    if (word == "virtual") raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::virtualUnsupported);
    // Tested before the visibility conflict, so "public public" is reported as a duplicate while
    // "public private" goes on to the conflict message.
    if (std::find(result.begin(), result.end(), word) != result.end()) {
      raiseSyntax(current, StatementMessages::duplicateModifierPrefix + word + "'");
    }
    if (isOneOf(visibilityWords, word)) {
      if (!visibility.empty()) {
        raiseSyntax(current, StatementMessages::conflictingVisibilityPrefix + visibility +
                                 StatementMessages::conflictingVisibilityMiddle + word + "'");
      }
      visibility = word;
    }
    result.push_back(word);
    current = tokenizer->nextToken();
  }
  return result;
}

// ---- Type declarations --------------------------------------------------------------------------

std::shared_ptr<ClassNode> TreeGenerator::parseTypeDeclaration(const std::shared_ptr<AbstractNode> &parent,
                                                               TokenPtr &current, std::uint32_t level,
                                                               PendingAnnotations &annotations) {
  // Modifiers and the type keyword.
  std::vector<std::string> modifiers = parseModifiers(current);
  // A null current also fails this test, so past this line current is a real type keyword.
  // declareType relies on that when it reads keyword->text without a check.
  if (!isTypeKeyword(current)) raiseSyntax(tokenOrLastRead(tokenizer, current), StatementMessages::expectedClassKeyword);
  return declareType(*this, parent, std::move(modifiers), current, level, annotations);
}

namespace annotation_type_detail {

// Per attribute a private field "_" + name and a public read-only automatic
// property; then the constructor that assigns every attribute.
void declareAttributes(const std::shared_ptr<ClassNode> &node, const std::vector<FunctionParam> &attributes,
                       const TokenPtr &nameToken) {
  // Every attribute is entered twice, in the class context for lookups and as a child node for the
  // tree, and the two must agree. An attribute called name yields the field _name and the property
  // name, both typed as the attribute. An empty attribute list still produces the constructor,
  // without parameters.
  const std::shared_ptr<Context> &classContext = node->context;
  const std::string &declaredName = node->text;
  for (const FunctionParam &attribute : attributes) {
    classContext->declareField(declaredName, "_" + attribute.name, attribute.type, false, false, VisibilityPrivate,
                               false);
    node->addChild(std::make_shared<FieldNode>("_" + attribute.name, attribute.type,
                                               std::vector<std::string>{"private"}, TreeGenerator::PendingAnnotations{},
                                               nullptr, classContext, attribute.token));
    classContext->declareProperty(declaredName, attribute.name, attribute.type, false, true, true, false, true, false,
                                  VisibilityPublic, false, false, false, false, false);
    node->addChild(std::make_shared<PropertyNode>(attribute.name, attribute.type,
                                                  std::vector<std::string>{"public", "readonly"},
                                                  TreeGenerator::PendingAnnotations{}, true, false, true, nullptr,
                                                  nullptr, classContext, attribute.token));
  }
  const ParameterShape shape = projectParameters(attributes);
  classContext->declareConstructor(declaredName, shape.parameterTypes, shape.parameterNames, shape.defaultValues,
                                   false, -1, shape.notnullBits, false, -1, VisibilityPublic, {}, nullptr);
  auto constructor = std::make_shared<MethodNode>(node->simpleName, "Void", attributes,
                                                  std::vector<std::string>{"public"},
                                                  TreeGenerator::PendingAnnotations{}, true, classContext, nameToken);
  // The scope flag and the "this" parameter are set before the assignments below are built, since
  // those use constructor->context and name their targets through "this.".
  constructor->context->setConstructorScope(true);
  constructor->context->declareParameter("this", classSelfTypeName(node));
  // Filled from the same shape that was passed to declareConstructor, so the index is looked up
  // with exactly the names, types, notnull bits and defaults registered above. A change to one of
  // the two has to be made in the other.
  ConstructorOverload record;
  record.parameterNames = shape.parameterNames;
  record.parameterTypes = shape.parameterTypes;
  record.notnullBits = shape.notnullBits;
  record.defaultValues = shape.defaultValues;
  constructor->setDuplicateIndex(classContext->constructorOverloadIndex(declaredName, record));
  // Builds the constructor body, one assignment per attribute. For name the target is "this.name",
  // the property and not the _name field, and the value is an expression made from the parameter's
  // own name token.
  for (const FunctionParam &attribute : attributes) {
    auto assignment = std::make_shared<AssignmentNode>("this." + attribute.name, "=", constructor->context,
                                                       attribute.token);
    assignment->addChild(std::make_shared<ValueExpressionNode>(constructor->context, attribute.token));
    constructor->addChild(assignment);
  }
  node->addChild(constructor);
}

} // namespace annotation_type_detail

// Expects keyword to be consumed and the tokenizer to stand before the type's name. The signature
// is read and checked first, then the type is registered in its own context and in the parent's,
// and only then is the body parsed, so code in the body can already refer to the type. Constructor
// checks, the default constructor and the class rules follow, because they need the complete list
// of children. Errors leave by exception at whichever stage finds them.
std::shared_ptr<ClassNode> declareType(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &parent,
                                       std::vector<std::string> modifiers, const TokenPtr &keyword,
                                       std::uint32_t level, TreeGenerator::PendingAnnotations &annotations) {
  const std::shared_ptr<Tokenizer> &tokenizer = generator.tokenizer;
  const std::string kind = keyword->text;
  // Modifiers that cannot qualify a type.
  if (hasModifier(modifiers, "const")) raiseSyntax(keyword, StatementMessages::constType);
  if (hasModifier(modifiers, "readonly")) raiseSyntax(keyword, StatementMessages::readonlyType);
  if (hasModifier(modifiers, "writeonly")) raiseSyntax(keyword, StatementMessages::writeonlyType);
  if (hasModifier(modifiers, "override")) raiseSyntax(keyword, StatementMessages::overrideType);
  // Where a type may be declared.
  const auto enclosingClass = std::dynamic_pointer_cast<ClassNode>(parent);
  const bool isTopLevel = std::dynamic_pointer_cast<FileNode>(parent) != nullptr;
  // From here on a type that is not top-level has a non-null enclosingClass, which the declared
  // name below dereferences without a test.
  if (!isTopLevel && !enclosingClass) raiseSyntax(keyword, StatementMessages::typeInsideBlock);
  // This check and the ones above also cover enums, which are handed to parseEnum right after it.
  // The static, native and final checks further down are not reached for an enum.
  if (isTopLevel && hasModifier(modifiers, "protected")) raiseSyntax(keyword, StatementMessages::protectedTopLevel);
  // An enum is lowered to a class.
  if (kind == "enum") return generator.parseEnum(parent, keyword, modifiers, level, annotations);
  const bool isInterface = kind == "interface";
  const bool isAnnotation = kind == "annotation";
  // The word is added to the list itself, so the node's modifiers carry it: "public interface"
  // ends up as {public, abstract}.
  if (isInterface && !hasModifier(modifiers, "abstract")) modifiers.emplace_back("abstract");
  if (isTopLevel && hasModifier(modifiers, "static")) raiseSyntax(keyword, StatementMessages::staticTopLevel);
  if (isTopLevel && hasModifier(modifiers, "native")) raiseSyntax(keyword, StatementMessages::nativeTopLevel);
  const bool isFinal = hasModifier(modifiers, "final");
  const bool isAbstract = isInterface || hasModifier(modifiers, "abstract");
  // isAbstract is true for every interface, so "final interface" is refused here as well as "final
  // abstract class".
  if (isFinal && isAbstract) raiseSyntax(keyword, StatementMessages::finalAndAbstract);

  // The name.
  const TokenPtr nameToken = tokenizer->nextToken();
  if (!nameToken || nameToken->type != TokenTypes::IDENTIFIER) {
    raiseSyntax(tokenOrLastRead(tokenizer, nameToken), StatementMessages::classNameRequired);
  }
  // A copy, because the token's text is overwritten with the declared name further down while the
  // simple name is still needed for messages, comparisons and constructor names.
  const std::string simpleName = nameToken->text;
  // The annotations written before the type.
  validateAnnotationUse(annotations, parent->context, AnnotationTargets::type);
  // Siblings of the same simple name.
  if (generator.childTypeNamed(parent, simpleName)) {
    raiseSyntax(nameToken, StatementMessages::duplicateTypePrefix + simpleName + "'");
  }
  // A public top-level type is named like its file.
  checkTopLevelClassFileName(parent, nameToken, modifiers, kind, simpleName, generator.fileName);
  // Visibility, file-private rule and declared name.
  const bool hasVisibility = hasModifier(modifiers, "public") || hasModifier(modifiers, "private") ||
                             hasModifier(modifiers, "protected") || hasModifier(modifiers, "package");
  // The token's own source name wins over the generator's file name, which serves only when the
  // token carries none or an empty one.
  const std::string sourcePath =
      nameToken->sourceName && !nameToken->sourceName->empty() ? *nameToken->sourceName : generator.fileName;
  const bool isFilePrivate =
      isTopLevel && declaredNameDiffers(simpleName, hasVisibility, hasModifier(modifiers, "private"), sourcePath);
  // A nested type is named through its parent's declared name, so Leaf inside Outer.Inner becomes
  // "Outer.Inner.Leaf". A top-level name is formed from the simple name, the file-private flag and
  // the source path, and may therefore differ from what was written.
  const std::string declaredName = isTopLevel ? combineGeneratedTypeName(simpleName, isFilePrivate, sourcePath)
                                              : enclosingClass->text + "." + simpleName;
  // The package: the enclosing type's, else the file's; a top-level type
  // of an ordinary source takes the package its source unit declares.
  std::string package = enclosingClass ? enclosingClass->package
                                       : (parent->context ? parent->context->packageName() : std::string());
  // A generated generic source keeps the package taken from the parent context just above. Other
  // top-level types replace it, with the generator's package as fallback when the class source
  // yields none.
  if (isTopLevel && !isGeneratedGenericSource(sourcePath)) {
    package = ClassLoader::packageOfClassSource(sourcePath);
    if (package.empty()) package = generator.packageName;
  }
  // The file names the type by its simple name.
  if (isTopLevel && parent->context) Context::addFileImport(parent->context.get(), sourcePath, simpleName, declaredName);
  // Changes the shared token in place, so all code that reads nameToken->text after this,
  // including the nodes built from the token, sees the declared name. Whatever needs the written
  // name must use simpleName.
  nameToken->text = declaredName;

  // Generic clause; the attributes of an annotation type.
  std::vector<GenericTypeParam> genericParameters = generator.parseGenericClause();
  validateGenericConstraints(genericParameters, parent->context, nameToken);
  std::vector<FunctionParam> attributes;
  // Stays false for everything but annotation types. Those may go without a body when they have a
  // "(...)" list, or when the line or the input ends right after the name. The flag also decides
  // whether declareAttributes runs, so "annotation A:" with a body gets no generated attribute
  // constructor and falls under the default constructor rule instead.
  bool mayOmitBody = false;
  if (isAnnotation) {
    if (isOperatorToken(tokenizer->peekToken(), "(")) {
      // The attributes: typed, not variadic.
      tokenizer->nextToken();
      // The "(" is already consumed here, as parseParams requires; it reads up to and including
      // the matching ")".
      attributes = generator.parseParams(genericParameters);
      for (const FunctionParam &attribute : attributes) {
        // The type is empty when the attribute has no "as" clause and no default value from which
        // parseParams could infer one.
        if (attribute.type.empty()) raiseType(attribute.token, StatementMessages::annotationAttributeNeedsType);
        if (attribute.positionalVariadic || attribute.namedVariadic) {
          raiseSyntax(attribute.token, StatementMessages::annotationAttributeVariadic);
        }
      }
      mayOmitBody = true;
    } else {
      const TokenPtr next = tokenizer->peekToken();
      mayOmitBody = !next || isLayoutToken(*next);
    }
  }
  // Supertypes.
  std::string supertype;
  TokenPtr supertypeToken;
  std::vector<std::string> interfaces;
  std::vector<TokenPtr> interfaceTokens;
  // "extends" fills different variables. "interface A extends B, C" puts B and C into interfaces
  // and leaves supertype empty, while a class reads a single type into supertype. The later steps
  // can then treat an interface's parents just like the list after "implements".
  if (isKeywordToken(tokenizer->peekToken(), "extends")) {
    tokenizer->nextToken();
    if (isInterface) {
      readTypeList(generator, interfaces, interfaceTokens);
    } else {
      supertypeToken = tokenizer->peekToken();
      supertype = generator.parseTypeExpression();
    }
  }
  if (isKeywordToken(tokenizer->peekToken(), "implements")) {
    const TokenPtr implementsToken = tokenizer->nextToken();
    if (isInterface) raiseSyntax(implementsToken, StatementMessages::interfaceImplements);
    readTypeList(generator, interfaces, interfaceTokens);
  }
  // The supertype of a class.
  if (!isInterface) {
    // A class without "extends" inherits from Object. The type declared as "Object" itself keeps
    // an empty supertype, which ends the inheritance chain. The name token stands in for the
    // missing supertype token so that later errors still have a position.
    if (supertype.empty()) {
      if (declaredName != "Object") {
        supertype = "Object";
        supertypeToken = nameToken;
      }
    }
    if (!supertype.empty()) {
      // Has to run before resolveTypeName replaces the written text. The supertype is compared as
      // written, by its simple name, and with the declared name, since any of these spellings can
      // denote the type being declared.
      if (supertype == simpleName || simpleTypeName(supertype) == simpleName || supertype == declaredName) {
        raiseSyntax(supertypeToken, StatementMessages::inheritsItself);
      }
      supertype = generator.resolveTypeName(supertype, supertypeToken);
      resolveConstructorCallType(generator, supertype, parent->context, supertypeToken);
      ClassLoader::ensureNominalType(supertype, parent->context, supertypeToken);
      // Used only for the interface test. The lookup is tried with the resolved name and with its
      // simple name, since the context may know the type under either; supertype itself keeps the
      // value from generator.resolveTypeName.
      const std::string canonical = ClassLoader::resolveTypeName(supertype, parent->context, supertypeToken);
      if (parent->context && (parent->context->isInterface(canonical) ||
                              parent->context->isInterface(simpleTypeName(canonical)))) {
        raiseType(supertypeToken, StatementMessages::classWord + simpleName + StatementMessages::cannotExtendInterface +
                                      supertype);
      }
      if (parent->context && parent->context->isFinalClass(supertype)) {
        raiseSyntax(supertypeToken, StatementMessages::classWord + declaredName +
                                        StatementMessages::cannotExtendFinal + supertype);
      }
    }
  }
  // Interfaces.
  std::set<std::string> seenInterfaces;
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    const TokenPtr itemToken = interfaceTokens[i] ? interfaceTokens[i] : nameToken;
    // A reference, so qualifying the name below changes the list that the node and the
    // registrations receive. With Shape registered in package geo, the entry "Shape" becomes
    // "geo.Shape".
    std::string &entry = interfaces[i];
    resolveConstructorCallType(generator, entry, parent->context, itemToken);
    ClassLoader::ensureNominalType(entry, parent->context, itemToken);
    if (entry.find('.') == std::string::npos && parent->context) {
      const std::string package = parent->context->packageOfType(entry);
      if (!package.empty()) entry = package + "." + entry;
    }
    // Duplicates are detected on the resolved name, so two spellings of one interface count as the
    // same. When nothing is resolved, the entry's own text takes its place.
    std::string canonical = ClassLoader::resolveTypeName(entry, parent->context, itemToken);
    if (canonical.empty()) canonical = entry;
    if (!seenInterfaces.insert(canonical).second) {
      raiseSyntax(itemToken, StatementMessages::duplicateInterfacePrefix + entry + "'");
    }
    if (parent->context && !parent->context->isInterface(canonical) &&
        !parent->context->isInterface(simpleTypeName(canonical))) {
      raiseType(itemToken, (isInterface ? StatementMessages::interfaceWord : StatementMessages::classWord) + simpleName +
                               (isInterface ? StatementMessages::cannotExtendConcrete
                                            : StatementMessages::cannotImplementConcrete) +
                               entry);
    }
  }
  // The signature end.
  const TokenPtr colon = tokenizer->nextToken();
  const bool hasBody = isOperatorToken(colon, ":");
  if (!hasBody) {
    // Leaving out the colon is accepted only if the body may be omitted and the signature is
    // followed by layout or the end of input. Any other token is an error, even for an annotation
    // type.
    if (!mayOmitBody || (colon && !isLayoutToken(*colon))) {
      raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::expectedColonAfterClass);
    }
    // The line end belongs to whoever reads the next declaration, so it is put back. Null means
    // the input has ended and there is nothing to return.
    if (colon) tokenizer->pushBackToken(colon);
  }

  // The node and its registrations.
  auto classContext = std::make_shared<Context>(parent->context);
  auto node = std::make_shared<ClassNode>(declaredName, simpleName, package, supertype, interfaces, genericParameters,
                                          isInterface, isAnnotation, !isTopLevel, isFilePrivate, modifiers,
                                          annotations, classContext, nameToken);
  // Derived from the finished node, so it has to follow its construction. It names the current
  // class in the context and types the "this" parameter of the default constructor.
  const std::string selfType = classSelfTypeName(node);
  // The generic names are added to the type's own context only. The registrations in the enclosing
  // context below leave them out, so T does not become a type name outside the declaration.
  for (const auto &parameter : genericParameters) classContext->addGenericTypeParameter(parameter.name);
  classContext->setCurrentClassName(selfType);
  classContext->declareTypeName(declaredName);
  classContext->setRegisteredPackageOfType(declaredName, package);
  classContext->declareClass(declaredName, supertype, isInterface, isFinal, isAbstract);
  if (isInterface) classContext->declareInterface(declaredName);
  // 27.2 The identity class of an entity.
  if (const std::string idClass = TreeGenerator::parseIdClassAnnotation(annotations); !idClass.empty()) {
    const std::string resolved = generator.resolveTypeName(idClass, nameToken);
    resolveConstructorCallType(generator, resolved, classContext, nameToken);
    classContext->setEntityIdClass(declaredName, resolved);
  }
  for (const auto &entry : interfaces) classContext->declareImplementedInterfaces(declaredName, entry);
  if (parent->context) {
    // Repeats the registrations in the enclosing context, so the type can be found from outside
    // its own scope. This happens before the body is parsed.
    Context &outer = *parent->context;
    outer.declareTypeName(declaredName);
    if (isInterface) outer.declareInterface(declaredName);
    outer.setRegisteredPackageOfType(declaredName, package);
    outer.declareClass(declaredName, supertype, isInterface, isFinal, isAbstract);
    if (isAnnotation) outer.declareAnnotationType(declaredName, annotationTargetNames(annotations));
    // Stricter than the loop over classContext above: an entry is recorded here only if its name
    // resolves and the outer context knows it as an interface, under the full name or the name
    // after the first dot. For "geo.Shape" both "geo.Shape" and "Shape" are tried.
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
      const std::string &entry = interfaces[i];
      const TokenPtr itemToken = interfaceTokens[i] ? interfaceTokens[i] : nameToken;
      const std::string resolved = ClassLoader::resolveTypeName(entry, parent->context, itemToken);
      if (resolved.empty()) continue;
      resolveConstructorCallType(generator, resolved, parent->context, itemToken);
      if (outer.isInterface(resolved) || outer.isInterface(afterFirstDot(resolved))) {
        outer.declareImplementedInterfaces(declaredName, entry);
      }
    }
  }
  // Added before the body is parsed, so the type is already reachable through its parent while its
  // members are read.
  parent->addChild(node);
  // The attributes of an annotation type: fields, read-only properties and one constructor.
  if (mayOmitBody && isAnnotation) annotation_type_detail::declareAttributes(node, attributes, nameToken);

  // The body.
  if (hasBody) {
    generator.parseBlock(node, level + 1);
    if (node->children.empty()) raiseSyntax(colon, StatementMessages::typeBodyEmpty);
  }
  // Constructor calls of the body.
  for (const auto &child : node->children) {
    if (const auto method = std::dynamic_pointer_cast<MethodNode>(child)) validateConstructorCallPlacement(method);
  }
  // Waits for the whole body, because a constructor may delegate to one that is written further
  // down.
  validateConstructorDelegationGraph(node);
  // The supertype once more, now that the body is known.
  if (!supertype.empty() && parent->context) {
    parent->context->declareClass(declaredName, supertype, isInterface, isFinal, isAbstract);
  }
  // The default constructor.
  if (!isInterface) {
    // Looks at the finished children, so the constructor made by declareAttributes counts as well
    // and no second one is added. Interfaces are left out; classes and annotation types are
    // covered.
    const bool hasConstructor = std::any_of(node->children.begin(), node->children.end(), [](const auto &child) {
      const auto method = std::dynamic_pointer_cast<MethodNode>(child);
      return method && method->isConstructor;
    });
    if (!hasConstructor) {
      // Declared in the context and added as a node, as in declareAttributes. It has no parameters
      // and is the type's only constructor, so no duplicate index is set.
      classContext->declareConstructor(declaredName, {}, {}, {}, false, -1, {}, false, -1, VisibilityPublic, {},
                                       nullptr);
      auto constructor = std::make_shared<MethodNode>(simpleName, "Void", std::vector<FunctionParam>{},
                                                      std::vector<std::string>{"public"}, TreeGenerator::PendingAnnotations{}, true,
                                                      classContext, nameToken);
      constructor->context->setConstructorScope(true);
      constructor->context->declareParameter("this", selfType);
      node->addChild(constructor);
    }
  }
  // The class-level rules; the type joins the root's declared-class set.
  generator.validateClassSemantics(node, parent->context, nameToken);
  // Comes last: a type whose body or class rules raised an error never reaches the declared-class
  // set.
  if (parent->context) parent->context->registerDeclaredClass(declaredName);
  return node;
}

// ---- Generic clauses ---------------------------------------------------------------------------

std::vector<GenericTypeParam> TreeGenerator::parseGenericClause() {
  // The opening "<".
  if (!isOperatorToken(tokenizer->peekToken(), "<")) return {};
  // Kept so that a clause with no closing ">" is reported where it opens and not at the end of the
  // input.
  const TokenPtr open = tokenizer->nextToken();
  // Holds the parameter being read, the finished ones and the current section. readingState 1
  // collects the text after "extends", 2 the text after "=", and any other value means that no
  // section is open.
  GenericClauseState state;
  // Depth 1 is the clause itself; higher values are type arguments inside a constraint or default.
  // Only at depth 1 do ",", "=", "..." and "extends" have a meaning for the clause.
  int depth = 1;
  auto section = [&]() -> std::string * {
    if (state.readingState == 1) return &state.entry.constraint;
    if (state.readingState == 2) return &state.entry.defaultType;
    return nullptr;
  };
  auto appendText = [&](const std::string &text) {
    if (std::string *target = section()) *target += text;
  };
  // Token by token until the matching ">".
  for (;;) {
    TokenPtr token = tokenizer->nextToken();
    if (!token) raiseSyntax(open, ParserMessages::unterminatedGenericClause);
    // Comments and line ends are ignored, so a clause may be spread over several lines.
    if (isLayoutToken(*token)) continue;
    const bool isOperator = token->type == TokenTypes::OPERATOR;
    if (isOperator && token->text == "<") {
      appendText("<");
      ++depth;
      continue;
    }
    // The tokenizer can deliver two opening brackets as one operator, so the depth rises by two to
    // stay in step with the closing side.
    if (isOperator && token->text == "<<") {
      appendText("<<");
      depth += 2;
      continue;
    }
    if (isOperator && token->text == ">") {
      if (depth == 1) {
        finishGenericParameter(state, tokenizer.get(), token);
        return state.parameters;
      }
      appendText(">");
      --depth;
      continue;
    }
    if (isOperator && token->text == ">>") {
      // Takes ">>" as two closing brackets. In "<T extends List<K>>" the depth is 2 when it
      // arrives: the first half completes the constraint "List<K>" and lowers the depth to 1, the
      // second ends the clause. Met at depth 1, the first half would already end the clause and
      // leave a bracket over, which is an error. From depth 3 upwards both halves belong to nested
      // types and reading goes on.
      for (int half = 0; half < 2; ++half) {
        if (depth > 1) {
          appendText(">");
          --depth;
          continue;
        }
        if (half == 0) raiseSyntax(token, StatementMessages::unexpectedCloseAfterClause);
        finishGenericParameter(state, tokenizer.get(), token);
        return state.parameters;
      }
      continue;
    }
    // Nested tokens are copied without interpretation, so the comma in "Map<K, V>" does not start
    // a new parameter. The pieces are joined without spaces, giving "Map<K,V>".
    if (depth > 1) {
      appendText(token->text);
      continue;
    }
    if (isOperator && token->text == ",") {
      // A comma means that another parameter follows, which a variadic one does not allow.
      if (state.entry.variadic) raiseSyntax(token, StatementMessages::variadicGenericLast);
      finishGenericParameter(state, tokenizer.get(), token);
      continue;
    }
    if (isOperator && token->text == "...") {
      // The marker comes before the name, as in "...T", so it is accepted only while a name is
      // still expected and only once.
      if (!state.nameExpected || state.entry.variadic) raiseSyntax(token, StatementMessages::variadicMarkerFirst);
      state.entry.variadic = true;
      continue;
    }
    if (isOperator && token->text == "=") {
      // A default needs a name before it and cannot go with a variadic parameter. It may follow a
      // constraint: in "<T extends A = B>" the section switches here from constraint to default,
      // leaving "A" and "B" in separate strings.
      if (state.nameExpected || state.entry.variadic) raiseSyntax(token, StatementMessages::invalidGenericDefault);
      if (state.defaultWritten) raiseSyntax(token, StatementMessages::secondGenericDefault);
      state.defaultWritten = true;
      state.readingState = 2;
      continue;
    }
    if (isKeywordToken(token, "extends")) {
      // Besides needing a name, "extends" may appear once and only before "=", so "<T = B extends
      // A>" is refused.
      if (state.nameExpected || state.entry.variadic || state.extendsWritten || state.defaultWritten) {
        raiseSyntax(token, StatementMessages::invalidGenericConstraint);
      }
      state.extendsWritten = true;
      state.readingState = 1;
      continue;
    }
    if (state.nameExpected) {
      if (token->type != TokenTypes::IDENTIFIER) raiseSyntax(token, ParserMessages::genericNameRequired);
      state.entry.name = token->text;
      state.entry.token = token;
      state.nameExpected = false;
      continue;
    }
    // Once the name is read, a section must be open before further text is accepted; "<T U>" fails
    // here.
    if (section() == nullptr) raiseSyntax(token, StatementMessages::expectedAfterGenericName);
    appendText(token->text);
  }
}

// ---- Parameter lists ---------------------------------------------------------------------------

// Without annotationsAllowed the list is a function's: an annotation where a
// parameter starts is no name, and the caller checks the finished list.
std::vector<FunctionParam> TreeGenerator::parseParams(const std::vector<GenericTypeParam> &genericParameters,
                                                      bool annotationsAllowed) {
  // The caller has consumed the "(" and gets control back with the ")" consumed. Types are
  // resolved against the root's context, which is null when there is no root.
  std::vector<FunctionParam> result;
  const std::shared_ptr<Context> fileScope = root ? root->context : nullptr;
  // An empty list.
  TokenPtr first = tokenizer->nextToken();
  if (isOperatorToken(first, ")")) return result;
  // The token belongs to the first parameter, so it goes back for the loop to read.
  if (first) tokenizer->pushBackToken(first);

  // The rules of the whole list.
  auto finished = [&]() -> std::vector<FunctionParam> {
    if (annotationsAllowed) validateParameterList(result);
    // Moves the list out of the captured variable, so this may run only once; both uses return its
    // result straight away.
    return std::move(result);
  };
  auto resolveWritten = [&](const std::string &written, const TokenPtr &position) {
    // A type that mentions a generic parameter cannot be resolved to a known type at this point.
    // With T declared, "List<T>" is kept exactly as written.
    if (mentionsGenericParameter(written, genericParameters)) return written;
    resolveTypeComponents(*this, written, fileScope, position);
    std::string resolved = resolveTypeName(written, position);
    resolveConstructorCallType(*this, resolved, fileScope, position);
    return resolved;
  };
  for (;;) {
    // A parameter and its annotations.
    skipLayout(*tokenizer);
    FunctionParam parameter;
    // Several annotations may precede one parameter, each on a line of its own, as layout is
    // skipped after each.
    for (TokenPtr next = tokenizer->peekToken(); next && next->type == TokenTypes::ANNOTATION;
         next = tokenizer->peekToken()) {
      if (!annotationsAllowed) raiseSyntax(next, StatementMessages::parameterNameRequired);
      tokenizer->nextToken();
      parameter.annotations.push_back(parseAnnotationArguments(fileScope, next));
      skipLayout(*tokenizer);
    }
    // Qualifiers.
    TokenPtr token = nextSkippingLayout(*tokenizer);
    // "readonly", "notnull" and "out" may come in any order, each once. After a qualifier the next
    // token is taken without skipping layout, so the qualifiers and the name have to stand on one
    // line.
    while (token && token->type == TokenTypes::KEYWORD) {
      const std::string &word = token->text;
      if (word == "in") raiseSyntax(token, StatementMessages::inParameter);
      if (word == "const") raiseSyntax(token, StatementMessages::constParameter);
      bool *flag = nullptr;
      if (word == "readonly") flag = &parameter.readonly;
      if (word == "notnull") flag = &parameter.notnull;
      if (word == "out") {
        // "out" sets a passing mode and not a bool, so it checks for repetition itself instead of
        // going through flag.
        if (parameter.passingMode == FunctionParam::Out) {
          raiseSyntax(token, StatementMessages::duplicateQualifierPrefix + word + "'");
        }
        parameter.passingMode = FunctionParam::Out;
        token = tokenizer->nextToken();
        continue;
      }
      if (flag == nullptr) {
        // A soft keyword may serve as a parameter name. Its token is changed to an identifier in
        // place so that the name check below accepts it; any other keyword keeps its type and is
        // reported there.
        if (isSoftKeyword(word)) token->type = TokenTypes::IDENTIFIER;
        break;
      }
      if (*flag) raiseSyntax(token, StatementMessages::duplicateQualifierPrefix + word + "'");
      *flag = true;
      token = tokenizer->nextToken();
    }
    // The name; a ")" here ends the list.
    if (isOperatorToken(token, ")")) return finished();
    if (!token || token->type != TokenTypes::IDENTIFIER) {
      if (std::string reserved = reservedWordAsName(token, "parameter"); !reserved.empty()) raiseSyntax(token, reserved);
      raiseSyntax(tokenOrLastRead(tokenizer, token), StatementMessages::parameterNameRequired);
    }
    parameter.name = token->text;
    parameter.token = token;
    // Variadic marker and type.
    bool variadic = false;
    if (isOperatorToken(tokenizer->peekToken(), "...")) {
      tokenizer->nextToken();
      variadic = true;
    }
    // A type is introduced by "as", so "count: Number" is refused. The colon has a meaning only in
    // a named variadic, which is handled below.
    if (isOperatorToken(tokenizer->peekToken(), ":") && !variadic) {
      raiseSyntax(tokenizer->peekToken(), StatementMessages::parameterColonType);
    }
    std::string written;
    std::string resolved;
    TokenPtr typeStart;
    if (isKeywordToken(tokenizer->peekToken(), "as")) {
      tokenizer->nextToken();
      typeStart = tokenizer->peekToken();
      if (variadic && !(typeStart && (typeStart->type == TokenTypes::IDENTIFIER || isOperatorToken(typeStart, "(")))) {
        raiseSyntax(typeStart ? typeStart : token, isOperatorToken(typeStart, ":")
                                                       ? StatementMessages::namedVariadicNeedsTypes
                                                       : StatementMessages::variadicNeedsType);
      }
      // Two forms are carried side by side: written, the normalized source text, ends up in
      // typeText, and resolved, the form used for type checks, in type. Each change below has to
      // update both.
      written = normalizeTypeText(parseTypeExpression());
      if (!written.empty()) resolved = resolveWritten(written, token);
    } else if (isOperatorToken(tokenizer->peekToken(), ":") && variadic) {
      raiseSyntax(token, StatementMessages::namedVariadicNeedsTypes);
    }
    // Named variadic.
    bool named = false;
    // "options... as String: Number" takes named arguments. The part before the colon is the key
    // type and must be String; the part after it is the value type. The written type becomes
    // "zolv.collections.Map<String, Number>", and resolved is built the same way from the resolved
    // names.
    if (variadic && isOperatorToken(tokenizer->peekToken(), ":")) {
      if (written.empty()) raiseSyntax(token, StatementMessages::namedVariadicNeedsTypes);
      if (!isStringTypeName(resolved)) {
        raiseType(typeStart ? typeStart : token, StatementMessages::namedVariadicKeyString);
      }
      tokenizer->nextToken();
      const TokenPtr valueStart = tokenizer->peekToken();
      if (!valueStart || !(valueStart->type == TokenTypes::IDENTIFIER || isOperatorToken(valueStart, "("))) {
        raiseSyntax(valueStart ? valueStart : token, StatementMessages::namedVariadicNeedsTypes);
      }
      const std::string valueWritten = normalizeTypeText(parseTypeExpression());
      if (valueWritten.empty()) raiseSyntax(token, StatementMessages::namedVariadicNeedsTypes);
      const std::string valueResolved = resolveWritten(valueWritten, token);
      resolved = "zolv.collections.Map<" + resolved + ", " + valueResolved + ">";
      written = "zolv.collections.Map<" + written + ", " + valueWritten + ">";
      named = true;
    }
    if (variadic && !named && written.empty()) raiseSyntax(token, StatementMessages::variadicNeedsType);
    // Default value.
    if (isOperatorToken(tokenizer->peekToken(), "=")) {
      const TokenPtr equals = tokenizer->nextToken();
      if (variadic) raiseSyntax(equals, StatementMessages::variadicDefault);
      readDefaultValueTokens(*this, parameter.defaultValueTokens);
      // Without "as" the type is inferred from the default value's tokens. The inference is given
      // resolveTypeName as a callback, so its result serves as both written and resolved type. A
      // parameter with neither a type nor a default keeps both empty, which parseFunction takes as
      // the sign of a template.
      if (written.empty()) {
        written = inferLiteralTypeFromTokens(parameter.defaultValueTokens,
                                             [&](const std::string &type) { return resolveTypeName(type, token); });
        resolved = written;
      }
    }
    // The record.
    if (variadic && !named) {
      // Inside the function a positional variadic is a list: "items... as Number" gets the written
      // type "zolv.collections.ArrayList<Number>". This comes after the type checks above, which
      // need the bare element type.
      resolved = "zolv.collections.ArrayList<" + resolved + ">";
      written = "zolv.collections.ArrayList<" + written + ">";
    }
    parameter.type = resolved;
    parameter.typeText = written;
    parameter.positionalVariadic = variadic && !named;
    parameter.namedVariadic = named;
    if (annotationsAllowed) validateAnnotationUse(parameter.annotations, fileScope, AnnotationTargets::parameter);
    result.push_back(std::move(parameter));
    // Layout is skipped here and at the start of each round, so a parameter list can span lines
    // before and after its commas.
    const TokenPtr after = nextSkippingLayout(*tokenizer);
    if (!after) raiseSyntax(tokenOrLastRead(tokenizer, nullptr), StatementMessages::expectedCloseParameters);
    if (isOperatorToken(after, ",")) continue;
    if (isOperatorToken(after, ")")) return finished();
    raiseSyntax(after, StatementMessages::expectedCommaOrClose);
  }
}

// ---- Throws clauses -------------------------------------------------------------------------------

void TreeGenerator::parseThrowsClause(const std::shared_ptr<Context> &context) {
  // Only after "throws".
  if (!isKeywordToken(tokenizer->peekToken(), "throws")) return;
  tokenizer->nextToken();
  std::vector<std::string> seen;
  for (;;) {
    // A type is expected here.
    const TokenPtr next = tokenizer->peekToken();
    // Layout counts as a missing type, so the first type must stand on the line of "throws" and
    // each further one on the line of its comma.
    if (!next || isLayoutToken(*next)) raiseSyntax(tokenOrLastRead(tokenizer, next), StatementMessages::throwsNeedsType);
    if (isOperatorToken(next, ":")) raiseSyntax(next, StatementMessages::throwsNeedsType);
    const std::string type = trimTypeText(parseTypeExpression());
    if (type.empty()) raiseSyntax(next, StatementMessages::throwsNeedsType);
    // Compared as trimmed text, before any resolution of the names.
    if (std::find(seen.begin(), seen.end(), type) != seen.end()) {
      raiseSyntax(next, StatementMessages::duplicateThrowsType + type);
    }
    seen.push_back(type);
    // Only recorded here. The scope and the token are stored with the text, so the name can be
    // resolved and reported after this method has returned.
    throwsClauseEntries.push_back({type, context, next});
    // A ',' asks for another type; the clause ends at ':' or the line end.
    const TokenPtr after = tokenizer->peekToken();
    if (isOperatorToken(after, ",")) {
      tokenizer->nextToken();
      continue;
    }
    if (after && !isLayoutToken(*after) && !isOperatorToken(after, ":")) {
      raiseSyntax(after, StatementMessages::throwsTypeEnd);
    }
    // The ":" or line end has only been peeked at and is left unread; parseFunction takes the
    // colon as its own next token.
    return;
  }
}

// ---- Functions -----------------------------------------------------------------------------------

std::shared_ptr<FunctionNode> TreeGenerator::parseFunction(const std::shared_ptr<AbstractNode> &parent,
                                                           const TokenPtr &defToken, std::uint32_t level) {
  // Without a parent the current scope is used. The result can still be null, so the registrations
  // below test scope first.
  const std::shared_ptr<Context> scope = parent ? parent->context : currentScope;
  // The name.
  const TokenPtr nameToken = tokenizer->nextToken();
  if (!nameToken || nameToken->type != TokenTypes::IDENTIFIER) {
    if (std::string reserved = reservedWordAsName(nameToken, "function"); !reserved.empty())
      raiseSyntax(nameToken, reserved);
    raiseSyntax(tokenOrLastRead(tokenizer, nameToken), StatementMessages::functionNameRequired);
  }
  const std::string name = nameToken->text;
  // Generic clause.
  std::vector<GenericTypeParam> genericParameters = parseGenericClause();
  validateGenericConstraints(genericParameters, scope, nameToken);
  // Parameters, checked as a whole even when there are none.
  const TokenPtr open = tokenizer->nextToken();
  if (!isOperatorToken(open, "(")) raiseSyntax(tokenOrLastRead(tokenizer, open), StatementMessages::expectedOpenAfterFunction);
  // Passing false makes parseParams refuse annotations and skip its own check of the list, which
  // is why validateParameterList follows here.
  std::vector<FunctionParam> parameters = parseParams(genericParameters, false);
  validateParameterList(parameters);
  validateParameterDefaults(parameters, scope);
  // Taken after the checks, since the duplicate test and both kinds of registration below use
  // these values.
  const ParameterShape shape = projectParameters(parameters);
  // Result type.
  const bool hasUntyped = std::any_of(parameters.begin(), parameters.end(), [](const auto &p) { return p.type.empty(); });
  // One untyped parameter is enough: "def f(x):" is a template, just like a function with a
  // generic clause. Templates are registered differently, and only after their body.
  const bool isTemplate = hasUntyped || !genericParameters.empty();
  std::string returnType;
  bool returnWritten = false;
  if (isKeywordToken(tokenizer->peekToken(), "as")) {
    tokenizer->nextToken();
    const TokenPtr typeToken = tokenizer->peekToken();
    returnType = normalizeTypeText(parseTypeExpression());
    // A result type such as T or "List<T>" stays as written, because it cannot be resolved to a
    // known type here.
    if (!mentionsGenericParameter(returnType, genericParameters)) {
      resolveTypeComponents(*this, returnType, scope, typeToken);
      returnType = resolveTypeName(returnType, typeToken);
      resolveConstructorCallType(*this, returnType, scope, typeToken);
    }
    returnWritten = true;
  } else if (!isTemplate) {
    // Provisional for a function without "as": the type inferred from the body replaces it at the
    // end. A template without "as" keeps an empty result type up to the body.
    returnType = "Void";
  }
  // The throws clause; the colon.
  parseThrowsClause(scope);
  const TokenPtr colon = tokenizer->nextToken();
  if (!isOperatorToken(colon, ":")) raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::expectedColonAfterFunction);
  // A function may not shadow a static member of Application; the
  // message points at the "def".
  TokenPtr defPosition = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, name, defToken ? defToken->column : 1,
                                   defToken ? defToken->line : 1);
  // The token was made only for its position, so it takes over the name token's source, and an
  // error then points into the right file.
  defPosition->shareSourceName(*nameToken);
  checkApplicationMemberRedefinition(scope, defPosition, StatementMessages::functionKindWord);
  // Duplicates in the declaring scope.
  if (scope) {
    // A scope holds one template per name, whatever its parameters. Ordinary functions may share a
    // name as long as their parameter types or variadic positions differ: f(Number) and f(String)
    // can stand side by side, but a different result type alone is not enough.
    if (isTemplate && scope->hasFunctionInfoHere(name)) {
      raiseSyntax(nameToken, StatementMessages::genericFunctionPrefix + name + StatementMessages::alreadyExistsSuffix);
    }
    if (!isTemplate && scope->hasFunctionSignatureHere(name, shape.parameterTypes, shape.positionalVariadic,
                                                       shape.positionalVariadicIndex, shape.namedVariadic,
                                                       shape.namedVariadicIndex)) {
      raiseSyntax(nameToken, StatementMessages::functionPrefix + name + StatementMessages::alreadyExistsSuffix);
    }
  }
  // The node.
  auto node = std::make_shared<FunctionNode>(name, parameters, returnType, scope, nameToken);
  node->isGeneric = isTemplate;
  node->genericParameters = genericParameters;
  // Added before the body is parsed, because types written inside it may use these names.
  for (const auto &parameter : genericParameters) node->context->addGenericTypeParameter(parameter.name);
  // The overload.
  std::uint64_t overloadIndex = 1;
  // An ordinary function is declared before its body, so the body can call it recursively. A
  // template is not declared here and keeps index 1.
  if (!isTemplate && scope) {
    overloadIndex = scope->declareFunction(name, shape.parameterTypes, returnType, shape.parameterNames,
                                           shape.defaultValues, shape.positionalVariadic, shape.positionalVariadicIndex,
                                           shape.notnullBits, shape.namedVariadic, shape.namedVariadicIndex,
                                           shape.passingModes, scope, node->symbolName);
  }
  node->setDuplicateIndex(overloadIndex);
  // The body; a failed body withdraws the overload.
  try {
    parseBlock(node, level + 1);
    // Raised inside the try block on purpose, so that an empty body withdraws the overload just as
    // a syntax error in it does.
    if (node->children.empty()) raiseSyntax(nameToken, StatementMessages::functionBodyEmpty);
  } catch (...) {
    // The index from declareFunction picks out this overload and leaves others of the same name
    // alone. A template has nothing to withdraw, since it is registered only after its body has
    // succeeded.
    if (!isTemplate && scope) scope->removeFunctionOverload(name, overloadIndex);
    throw;
  }
  // After the body.
  if (isTemplate && scope) {
    const std::string sourcePath =
        nameToken->sourceName && !nameToken->sourceName->empty() ? *nameToken->sourceName : fileName;
    // A template is recorded with its source path and line in place of a result type. Its
    // parameter types may be empty strings, one for each untyped parameter.
    scope->declareFunctionInfo(name, sourcePath, nameToken->line, shape.parameterNames, shape.parameterTypes,
                               shape.defaultValues, shape.positionalVariadic, shape.positionalVariadicIndex,
                               shape.notnullBits, shape.namedVariadic, shape.namedVariadicIndex,
                               shape.passingModes);
  } else if (!returnWritten) {
    // Needs the parsed body. The result goes to the node and to the overload declared earlier,
    // which until now held "Void"; both must carry the same type.
    node->setReturnType(inferReturnTypeFromBody(node));
    if (scope) scope->setFunctionOverloadReturnType(name, overloadIndex, node->returnType);
    // A generated source's methods read the file's functions from its text:
    // they take this result from here.
    if (level == 0 && scope) {
      const std::string sourcePath =
          nameToken->sourceName && !nameToken->sourceName->empty() ? *nameToken->sourceName : fileName;
      recordBodyTypedFunctionResult(sourcePath, name, overloadIndex, node->returnType);
    }
  }
  // The node is returned but not added to parent here, unlike in declareType, which attaches its
  // node itself.
  return node;
}

} // namespace zolv::compiler
