#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/module/ReplGlobalLookups.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/DottedReferenceCheck.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/Token.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <sstream>

namespace zolv::compiler {

namespace globaltyping {

constexpr std::string_view kAutoTyped = "### auto typed var ###";

// Whether a dotted name stands anywhere in the expression: only such names
// need the dotted-reference validation. The text of a literal ("7.5", a
// string) is no name, whatever it holds.
bool mentionsDottedName(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return false;
  if (node->token && !isLiteralTokenType(node->token->type) && node->token->text.find('.') != std::string::npos)
    return true;
  for (const auto &child : node->children)
    if (mentionsDottedName(child)) return true;
  return false;
}

void validateDotted(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context) {
  if (mentionsDottedName(expression)) dottedReferenceCheckSeam().get().validateDottedReference(expression, context);
}

bool isUsableType(const std::string &type) { return !type.empty() && type != "Void" && type != kAutoTyped; }

// Only "=" can give a global its type: the operand of a compound assignment
// ("total += 1") has its own type, not the variable's.
bool isPlainAssignmentTo(const std::shared_ptr<AbstractNode> &node) {
  const auto *assignment = dynamic_cast<const AssignmentNode *>(node.get());
  return assignment != nullptr && assignment->operatorText == "=";
}

std::shared_ptr<ExpressionNode> firstChildAsExpression(const std::shared_ptr<AbstractNode> &node) {
  return node->children.empty() ? nullptr : std::dynamic_pointer_cast<ExpressionNode>(node->children.front());
}

// Whether the name stays marked in the Context and may be typed now.
bool awaitsType(const std::shared_ptr<Context> &context, const std::string &name,
                const std::set<std::string> &leaveAlone) {
  return !leaveAlone.contains(name) && context->isVariableDeclared(name) && context->variableType(name) == kAutoTyped;
}

// Whether the expression reads a variable of the scope that has no type yet:
// its type is only known once that variable is typed ("a, b = b, a" reads a
// and b through a temporary whose name the walk reaches first).
bool readsUntypedVariable(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context) {
  if (!node) return false;
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr && node->token &&
      node->token->type == TokenTypes::IDENTIFIER && context->isVariableDeclared(node->token->text) &&
      context->variableType(node->token->text) == kAutoTyped) {
    return true;
  }
  for (const auto &child : node->children)
    if (readsUntypedVariable(child, context)) return true;
  return false;
}

// The initialiser's type; arithmetic on Object values has the type it is
// computed in.
std::string initializerType(const std::shared_ptr<ExpressionNode> &initializer) {
  std::string type = objectArithmeticResultType(initializer);
  return type.empty() ? inferExpressionType(initializer) : type;
}

// The type of an inferable initialiser, qualified when it is a bare collection; "" otherwise.
std::string inferableType(const std::shared_ptr<ExpressionNode> &initializer, const std::shared_ptr<Context> &context,
                          bool &inferable) {
  validateDotted(initializer, context);
  inferable = isReplInferableExpression(initializer) && !readsUntypedVariable(initializer, context);
  if (!inferable) return {};
  const std::string type = initializerType(initializer);
  return type.empty() || type == "Void" ? std::string() : qualifyCollectionTypeName(type);
}

void inferWalk(const NodeList &nodes, const std::shared_ptr<Context> &context, const std::set<std::string> &leaveAlone) {
  for (const auto &node : nodes) {
    if (!node) continue;
    if (auto *declaration = dynamic_cast<DeclarationNode *>(node.get());
        declaration && declaration->declaredType == kAutoTyped && awaitsType(context, declaration->text, leaveAlone)) {
      if (const auto initializer = declaration->firstChildExpression()) {
        bool inferable = false;
        const std::string type = inferableType(initializer, context, inferable);
        if (!inferable) continue;  // the node's children are not walked
        if (!type.empty()) {
          declaration->declaredType = type;
          context->setVariableType(declaration->text, type);
        }
      }
    } else if (isPlainAssignmentTo(node) && node->text.find_first_of(".[") == std::string::npos &&
               awaitsType(context, node->text, leaveAlone)) {
      if (const auto value = firstChildAsExpression(node)) {
        bool inferable = false;
        const std::string type = inferableType(value, context, inferable);
        if (!inferable) continue;
        if (!type.empty()) context->setVariableType(node->text, type);
      }
    }
    if (!isDefinitionNode(node)) inferWalk(node->children, context, leaveAlone);
  }
}

// The variable a name reads: the name itself, or the receiver that starts a
// dotted name ("t" of "t.count" and "t.n").
std::string readVariableName(const AbstractNode &node) {
  if (!node.token || node.token->type != TokenTypes::IDENTIFIER) return {};
  const bool value = dynamic_cast<const ValueExpressionNode *>(&node) != nullptr;
  if (!value && dynamic_cast<const CallableExpressionNode *>(&node) == nullptr) return {};
  const std::string &text = node.token->text;
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return value ? text : std::string();
  return text.substr(0, dot);
}

}  // namespace globaltyping

// The first definition in source order gives the global its type, as the
// declaring assignment gives a local its type: a later assignment is
// converted to that type or refused, never the other way round (a later
// "h = g" of a Long must not turn "h = 1" into a Long slot the earlier code
// stored an Int in, nor "total += 2000000000" cut a Long total to an Int).
// Every resolution still checks every untyped initialiser of the scope, so a
// fault in any of them is reported.
//
// The scope is walked once: the definitions of the scope's own Context in
// walk order (declarations and assignments of another Context are left out
// with their children, the bodies of classes, functions and methods are not
// entered), and for each name the places that define it. A resolution then
// visits the name's own definitions and the untyped declarations whose
// typing may have changed since they were last typed: an initialiser typed
// without a fault gives the same answer again while the types of the
// variables it names stay as they were. Any other change of the scopes'
// variables (one the resolver did not make) sends every initialiser to be
// typed again.
GlobalTypeResolver::GlobalTypeResolver(const NodeList &nodes, std::shared_ptr<Context> context)
    : context_(std::move(context)) {
  if (!context_) return;
  collect(nodes);
  for (std::size_t at = 0; at < untypedDeclarations_.size(); ++at) {
    pending_.insert(pending_.end(), at);
    const auto &declaration = static_cast<const DeclarationNode &>(*definitions_[untypedDeclarations_[at]].node);
    if (const auto initializer = declaration.firstChildExpression()) noteReads(at, *initializer);
  }
  stamp_ = scopeStamp();
}

void GlobalTypeResolver::collect(const NodeList &nodes) {
  for (const auto &node : nodes) {
    if (!node) continue;
    const bool isDeclaration = dynamic_cast<const DeclarationNode *>(node.get()) != nullptr;
    const bool isAssignment = !isDeclaration && dynamic_cast<const AssignmentNode *>(node.get()) != nullptr;
    if ((isDeclaration || isAssignment) && node->context != context_) continue;  // with its children
    if (isDeclaration) {
      const auto *declaration = static_cast<const DeclarationNode *>(node.get());
      const std::size_t at = definitions_.size();
      definitions_.push_back({node.get(), true});
      if (declaration->declaredType.empty() || declaration->declaredType == globaltyping::kAutoTyped)
        untypedDeclarations_.push_back(at);
      definitionsByName_[declaration->text].push_back(at);
    } else if (isAssignment && globaltyping::isPlainAssignmentTo(node)) {
      definitionsByName_[node->text].push_back(definitions_.size());
      definitions_.push_back({node.get(), false});
    }
    if (!isDefinitionNode(node)) collect(node->children);
  }
}

namespace {

// Every word of a formatted string's text: the names its expressions read
// are among them.
void addWordsOf(const std::string &text, std::set<std::string> &names) {
  auto isWordStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  auto isWordPart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  for (std::size_t at = 0; at < text.size();) {
    if (!isWordStart(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && isWordPart(text[at])) ++at;
    names.insert(text.substr(start, at - start));
  }
}

}  // namespace

// The names an initialiser's tree reads (a dotted name by its first part, a
// formatted string by every word of it); an embedded match or query reads
// names the tree does not show, so such an initialiser is typed again at any
// change.
void GlobalTypeResolver::noteReads(std::size_t untypedAt, const AbstractNode &initializer) {
  std::vector<const AbstractNode *> stack{&initializer};
  std::set<std::string> names;
  bool opaque = false;
  while (!stack.empty()) {
    const AbstractNode *node = stack.back();
    stack.pop_back();
    if (const auto &token = node->token) {
      if (token->type == TokenTypes::IDENTIFIER) {
        const std::string &text = token->text;
        if (text.starts_with("__zolv_embedded")) opaque = true;
        names.insert(text.substr(0, text.find_first_of(".[")));
      } else if (token->type == TokenTypes::STRING && isFormattedStringLiteralToken(token)) {
        addWordsOf(token->text, names);
      }
    }
    for (const auto &child : node->children)
      if (child) stack.push_back(child.get());
  }
  if (opaque) opaque_.push_back(untypedAt);
  for (const std::string &name : names) readersByName_[name].push_back(untypedAt);
}

std::uint64_t GlobalTypeResolver::scopeStamp() const {
  // Stamps are drawn from one rising counter: a change anywhere on the
  // chain raises the largest.
  std::uint64_t stamp = 0;
  for (const Context *scope = context_.get(); scope != nullptr; scope = scope->parent().get())
    stamp = std::max(stamp, scope->variablesStamp());
  return stamp;
}

void GlobalTypeResolver::markAllPending() {
  for (std::size_t at = 0; at < untypedDeclarations_.size(); ++at) pending_.insert(pending_.end(), at);
}

void GlobalTypeResolver::noteOtherChanges() {
  const std::uint64_t stamp = scopeStamp();
  if (stamp == stamp_) return;
  stamp_ = stamp;
  markAllPending();
}

void GlobalTypeResolver::setType(const std::string &name, const std::string &type) {
  noteOtherChanges();
  context_->setVariableType(name, type);
  const std::uint64_t stamp = scopeStamp();
  if (stamp == stamp_) return;
  stamp_ = stamp;
  if (const auto found = readersByName_.find(name); found != readersByName_.end())
    pending_.insert(found->second.begin(), found->second.end());
  pending_.insert(opaque_.begin(), opaque_.end());
}

std::string GlobalTypeResolver::resolve(const std::string &name) {
  if (!context_ || name.empty()) return {};
  std::string result;
  resolving_ = {name};
  walk(name, result);
  if (!result.empty()) {
    setType(name, result);
    (void)ClassLoader::ensureClassLoaded(result, context_, nullptr);
    noteOtherChanges();
  }
  return result;
}

// The name's definitions and the pending untyped declarations, merged in
// walk order. A declaration made pending while the walk runs is visited in
// this walk when it comes after the place reached, in the next otherwise.
void GlobalTypeResolver::walk(const std::string &name, std::string &result) {
  static const std::vector<std::size_t> none;
  const auto found = definitionsByName_.find(name);
  const std::vector<std::size_t> &own = found == definitionsByName_.end() ? none : found->second;
  noteOtherChanges();
  std::size_t named = 0;
  std::size_t nextUntyped = 0;  // the first position of untypedDeclarations_ not reached
  while (true) {
    const auto pending = pending_.lower_bound(nextUntyped);
    const bool hasPending = pending != pending_.end();
    if (!hasPending && named == own.size()) break;
    std::size_t at = 0;
    if (named == own.size() || (hasPending && untypedDeclarations_[*pending] < own[named])) {
      at = untypedDeclarations_[*pending];
    } else {
      at = own[named++];
    }
    // Leave the declaration's position as typed before typing it: a change
    // while it is typed makes it pending again.
    const auto position = std::lower_bound(untypedDeclarations_.begin(), untypedDeclarations_.end(), at);
    nextUntyped = static_cast<std::size_t>(position - untypedDeclarations_.begin());
    if (position != untypedDeclarations_.end() && *position == at) pending_.erase(nextUntyped++);
    visit(definitions_[at], name, result);
  }
}

void GlobalTypeResolver::visit(const Definition &definition, const std::string &name, std::string &result) {
  AbstractNode &node = *definition.node;
  if (definition.isDeclaration) {
    auto &declaration = static_cast<DeclarationNode &>(node);
    std::string type = declaration.declaredType;
    if (type.empty() || type == globaltyping::kAutoTyped) {
      if (const auto initializer = declaration.firstChildExpression()) {
        globaltyping::validateDotted(initializer, context_);
        if (declaration.text == name && result.empty()) resolveReadVariables(initializer);
        type = globaltyping::initializerType(initializer);
        noteOtherChanges();
      }
    }
    if (declaration.text == name && result.empty() && globaltyping::isUsableType(type)) {
      setType(name, type);
      (void)ClassLoader::ensureClassLoaded(type, context_, declaration.token);
      noteOtherChanges();
      result = type;
    }
    return;
  }
  if (node.text != name || node.children.empty()) return;
  if (const auto value = std::dynamic_pointer_cast<ExpressionNode>(node.children.front())) {
    globaltyping::validateDotted(value, context_);
    const std::string type = globaltyping::initializerType(value);
    noteOtherChanges();
    if (result.empty() && globaltyping::isUsableType(type)) result = type;
  }
}

// Types the untyped variables of the scope that an initialiser reads, each by
// its own first definition, before the initialiser itself is typed; a
// variable already being typed (a cycle) is left as it is.
void GlobalTypeResolver::resolveReadVariables(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return;
  if (const std::string read = globaltyping::readVariableName(*node); !read.empty()) {
    if (context_->isVariableDeclared(read) && context_->variableType(read) == globaltyping::kAutoTyped &&
        resolving_.insert(read).second) {
      std::string type;
      walk(read, type);
      if (!type.empty()) setType(read, type);
    }
  }
  for (const auto &child : node->children) resolveReadVariables(child);
}

namespace globaltyping {

bool definesWalk(const NodeList &nodes, const std::string &name) {
  for (const auto &node : nodes) {
    if (!node) continue;
    if ((dynamic_cast<const DeclarationNode *>(node.get()) || dynamic_cast<const AssignmentNode *>(node.get())) &&
        node->text == name)
      return true;
    if (!isDefinitionNode(node) && definesWalk(node->children, name)) return true;
  }
  return false;
}

// A constructor call of a type-like name must name a known type.
void unresolvedAutoGlobalTypeVisitor(const std::shared_ptr<Context> &context, const std::shared_ptr<AbstractNode> &node) {
  if (!node) return;
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token &&
      node->token->type == TokenTypes::IDENTIFIER) {
    const std::string &callee = node->token->text;
    if (looksLikeTypeName(callee) && !context->isFunction(callee) && !namesKnownTypeForRepl(context, callee, node->token))
      throw CompilerException(node->token, "Unknown type " + callee, CompilerException::TypeErrorKind,
                              "ClassNotFoundException");
  }
  for (const auto &child : node->children)
    unresolvedAutoGlobalTypeVisitor(context, std::dynamic_pointer_cast<ExpressionNode>(child));
}

// The initialiser's token (else the fallback), after compiling it once into
// a scratch context so that the first real fault inside it is reported.
std::shared_ptr<Token> probeAutoGlobalInitializer(const std::shared_ptr<Context> &context,
                                                  const std::shared_ptr<ExpressionNode> &initializer,
                                                  const std::shared_ptr<Token> &fallback) {
  if (!initializer) return fallback;
  unresolvedAutoGlobalTypeVisitor(context, initializer);
  std::ostringstream scratch;
  ILGenContext trial(&scratch);
  trial.setTopLevelGlobals(true);
  OrderedNameMap<std::string> variables;
  Context::fileScopeVariables(*context, variables);
  for (const auto &[name, declared] : variables) {
    const std::string type = declared == kAutoTyped ? std::string("Object") : declared;
    const std::string irType = irTypeOf(type);
    trial.declareGlobal(name, irType, globalSymbolName(name, context->sourcePathOfVariable(name)),
                        primitiveStorageType(type, irType), isUnsignedPrimitiveName(type));
  }
  setCurrentILGenContext(&trial);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  (void)initializer->generateILValue();
  return initializer->token;
}

bool tokenWalk(const NodeList &nodes, const std::shared_ptr<Context> &context, const std::string &name,
               std::shared_ptr<Token> &result) {
  for (const auto &node : nodes) {
    if (result) return true;
    if (!node) continue;
    if (dynamic_cast<const DeclarationNode *>(node.get()) && node->text == name) {
      result = probeAutoGlobalInitializer(context, node->firstChildExpression(), node->token);
      continue;
    }
    if (dynamic_cast<const AssignmentNode *>(node.get()) && node->text == name) {
      result = probeAutoGlobalInitializer(context, firstChildAsExpression(node), node->token);
      continue;
    }
    if (!isDefinitionNode(node)) tokenWalk(node->children, context, name, result);
  }
  return result != nullptr;
}

std::shared_ptr<Token> firstTokenOf(const NodeList &nodes) {
  for (const auto &node : nodes) {
    if (!node) continue;
    if (node->token) return node->token;
    if (auto token = firstTokenOf(node->children)) return token;
  }
  return nullptr;
}

[[noreturn]] void raiseUnknownType(const std::shared_ptr<Token> &token) {
  throw CompilerException(token, "Unknown type " + token->text, CompilerException::TypeErrorKind,
                          "ClassNotFoundException");
}

}  // namespace globaltyping

bool isDefinitionNode(const std::shared_ptr<AbstractNode> &node) {
  return dynamic_cast<const ClassNode *>(node.get()) || dynamic_cast<const FunctionNode *>(node.get()) ||
         dynamic_cast<const MethodNode *>(node.get());
}

bool isCollectionLiteralMarker(const std::string &name) {
  static constexpr std::array<std::string_view, 10> kMarkers = {
      "__zolv_list_literal__",      "__zolv_sync_list_literal__",  "__zolv_immutable_list_literal__",
      "__zolv_set_literal__",       "__zolv_sync_set_literal__",   "__zolv_map_literal__",
      "__zolv_sync_map_literal__",  "__zolv_sorted_map_literal__", "__zolv_sync_sorted_map_literal__",
      "__zolv_tuple_literal__"};
  for (std::string_view marker : kMarkers)
    if (name == marker) return true;
  return false;
}

bool looksLikeTypeName(const std::string &name) {
  std::string_view simple = std::string_view(name).substr(0, name.find('<'));
  if (const std::size_t dot = simple.rfind('.'); dot != std::string_view::npos) simple.remove_prefix(dot + 1);
  return !simple.empty() && simple.front() >= 'A' && simple.front() <= 'Z';
}

bool isReplInferableExpression(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return false;
  auto allExpressionChildrenInferable = [&] {
    for (const auto &child : expression->children)
      if (auto inner = std::dynamic_pointer_cast<ExpressionNode>(child); inner && !isReplInferableExpression(inner))
        return false;
    return true;
  };
  if (dynamic_cast<const ValueExpressionNode *>(expression.get())) {
    if (!expression->token) return false;
    if (expression->token->type != TokenTypes::IDENTIFIER) return true;
    return expression->token->text.find('.') == std::string::npos;
  }
  if (dynamic_cast<const CallableExpressionNode *>(expression.get())) {
    if (!expression->token) return false;
    const std::string &callee = expression->token->text;
    if (isCollectionLiteralMarker(callee)) return true;
    if (looksLikeTypeName(callee) || callee.find('.') != std::string::npos) return false;
    return allExpressionChildrenInferable();
  }
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get())) {
    if (!expression->token) return false;
    const std::string &op = expression->token->text;
    if (op == "." || op == "[]" || op == "=" || op == ":") return false;
    return allExpressionChildrenInferable();
  }
  return false;
}

void inferReplAutoGlobals(const NodeList &nodes, const std::shared_ptr<Context> &context,
                          const std::set<std::string> &leaveAlone) {
  if (context) globaltyping::inferWalk(nodes, context, leaveAlone);
}

std::string resolveReplGlobalType(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                  const std::string &name) {
  return GlobalTypeResolver(nodes, context).resolve(name);
}

bool definesGlobalNameInNodes(const NodeList &nodes, const std::string &name) {
  return !name.empty() && globaltyping::definesWalk(nodes, name);
}

std::shared_ptr<Token> tokenForUnresolvedAutoGlobal(const NodeList &nodes, const std::shared_ptr<Context> &context,
                                                    const std::string &name) {
  if (!context || name.empty()) return nullptr;
  std::shared_ptr<Token> result;
  if (globaltyping::tokenWalk(nodes, context, name, result)) return result;
  return globaltyping::firstTokenOf(nodes);
}

void reportUnknownTypeToken(const std::shared_ptr<Token> &token, const std::shared_ptr<Context> &context) {
  if (!token || !context || token->type != TokenTypes::IDENTIFIER) return;
  const std::string &text = token->text;
  if (text.empty() || context->isFunction(text) || text.front() == '_' || (text.front() >= 'a' && text.front() <= 'z'))
    return;
  const std::string instance = ClassLoader::instantiateTypeName(text, context, token);
  const std::size_t angle = text.find('<');
  if (angle != std::string::npos && angle > 0) {
    const std::string base = text.substr(0, angle);
    if (base.find('.') == std::string::npos) {
      const std::string qualified = context->qualifyTypeName(base);
      std::string package = context->packageOfType(qualified);
      if (package.empty()) package = context->packageOfType(base);
      const bool localClass = !qualified.empty() && qualified.find('.') == std::string::npos && package.empty();
      if (!localClass && (package.empty() || !ClassLoader::isPackageVisible(package, context, token)))
        globaltyping::raiseUnknownType(token);
      const std::string baseInstance = ClassLoader::instantiateTypeName(base, context, token);
      std::string basePackage = context->packageOfType(baseInstance);
      if (basePackage.empty()) basePackage = context->packageOfType(base);
      if (!basePackage.empty() && !ClassLoader::isPackageVisible(basePackage, context, token))
        globaltyping::raiseUnknownType(token);
    }
  }
  if (text.find('.') == std::string::npos) {
    if (instance.empty() || instance == text) globaltyping::raiseUnknownType(token);
  } else if (instance.empty() ||
             (!context->isKnownType(instance) && !ClassLoader::ensureClassLoaded(instance, context, token))) {
    globaltyping::raiseUnknownType(token);
  }
}

} // namespace zolv::compiler
