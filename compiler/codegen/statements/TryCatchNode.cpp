// TryCatchNode: the node's data, the once-only resolution of resource and
// catch types, and its fold. The IR is written by TryLowering.cpp.
#include "compiler/codegen/statements/TryCatchNode.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

namespace zolv::compiler {

namespace trynode {

constexpr std::string_view kAutoTypedSentinel = "### auto typed var ###";

std::string_view afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Known to the Context, else loadable by the class loader.
bool isKnownOrLoadable(const std::shared_ptr<Context> &context, const std::string &type, const TokenPtr &token) {
  return context->isKnownType(type) || ClassLoader::ensureClassLoaded(type, context, token);
}

}  // namespace trynode

// Lists the type names that say too little about a resource, so that inferType may replace them.
// AutoClosable is among them because the initializer can name a more exact class; setType, in
// contrast, accepts AutoClosable.
bool isPlaceholderResourceType(std::string_view type) {
  return type.empty() || type == "Void" || type == trynode::kAutoTypedSentinel || type == "AutoClosable" ||
         type == "zolv.AutoClosable";
}

// Declarations and assignments hand out their value through firstChildExpression. For any other
// node the first child is taken, and the result is null if there is none or it is not an
// expression.
std::shared_ptr<ExpressionNode> TryResource::initializer() const {
  if (!declaration) return nullptr;
  if (dynamic_cast<const DeclarationNode *>(declaration.get()) ||
      dynamic_cast<const AssignmentNode *>(declaration.get()))
    return declaration->firstChildExpression();
  if (declaration->children.empty()) return nullptr;
  return std::dynamic_pointer_cast<ExpressionNode>(declaration->children.front());
}

// Keeps the copies of the type in step: this record, the declaration node and the variable's entry
// in both contexts. An empty name, Void or the sentinel is ignored, so an earlier type is not
// overwritten by an unknown one.
void TryResource::setType(const std::string &type) {
  if (type.empty() || type == "Void" || type == trynode::kAutoTypedSentinel) return;
  typeName = type;
  if (auto *declared = dynamic_cast<DeclarationNode *>(declaration.get())) declared->declaredType = type;
  if (variableName.empty()) return;
  if (scopeContext) scopeContext->setVariableType(variableName, type);
  if (blockContext) blockContext->setVariableType(variableName, type);
  // Cached type queries may rest on the variable's former type, so they are dropped once the
  // contexts have changed.
  clearThreadTypeQueryCaches();
}

// The initializer's type wins over a declared one whenever it is specific: a resource declared
// Reader but initialized with a FileReader becomes FileReader. A placeholder result changes
// nothing, so the declared type stays.
void TryResource::inferType() {
  const std::shared_ptr<ExpressionNode> value = initializer();
  if (!value) return;
  const std::string inferred = inferExpressionType(value);
  if (isPlaceholderResourceType(inferred)) return;
  if (isPlaceholderResourceType(typeName) || typeName != inferred) setType(inferred);
}

TryCatchNode::TryCatchNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("try", std::move(context), std::move(token)) {}

TryCatchNode::~TryCatchNode() = default;

void TryCatchNode::setTryBlock(std::shared_ptr<AbstractNode> block) { tryBlock = std::move(block); }

void TryCatchNode::setFinallyBlock(std::shared_ptr<AbstractNode> block) { finallyBlock = std::move(block); }

void TryCatchNode::addCatchClause(const std::string &exceptionType, const std::string &variableName,
                                  std::shared_ptr<AbstractNode> block, TokenPtr token) {
  catches.push_back({exceptionType, variableName, std::move(block), std::move(token)});
}

void TryCatchNode::addResource(std::shared_ptr<AbstractNode> declaration, const std::string &variableName,
                               const std::string &typeName, std::shared_ptr<Context> scopeContext,
                               std::shared_ptr<Context> blockContext) {
  resources.push_back({std::move(declaration), variableName, typeName, std::move(scopeContext),
                       std::move(blockContext)});
}

// Inference runs first, because the checks apply to the type the resource ends up with. Names
// containing "<" are instantiated before the lookup. Without a context, the known-type and close()
// checks are skipped.
void TryCatchNode::resolveResourceTypes() {
  using namespace codegen_messages;
  if (resourcesResolved) return;
  for (TryResource &resource : resources) {
    resource.inferType();
    std::string type = resource.typeName;
    if (type.find('<') != std::string::npos) type = ClassLoader::instantiateTypeName(type, context, token);
    if (context) {
      if (!trynode::isKnownOrLoadable(context, type, token))
        throw CompilerException(token, std::string(unknownResourceType) + type, CompilerException::TypeErrorKind);
      // close() must be callable on an instance without arguments; what the
      // type declares it implements does not matter.
      std::string owner;
      MethodOverload close;
      if (!context->resolveMethodWithDefaults(type, "close", owner, close) || close.isStatic ||
          !close.parameterTypes.empty())
        throw CompilerException(token, std::string(resourceTypePrefix) + type + std::string(resourceNotClosableSuffix),
                                CompilerException::TypeErrorKind);
    }
    // Assigned directly as well, because setType returns early for an empty name, Void or the
    // sentinel.
    resource.typeName = type;
    resource.setType(type);
  }
  // Set after the whole loop, so an exception on one resource leaves the work marked as not done.
  resourcesResolved = true;
}

// Replaces the written exception types by resolved ones and gives the catch variables their types.
// Each clause must name a known type that is an exception class; the first that does not ends the
// resolution with a CompilerException.
void TryCatchNode::resolveCatchTypes() {
  using namespace codegen_messages;
  if (catchesResolved) return;
  const std::shared_ptr<Context> scope = context;
  for (CatchClause &clause : catches) {
    const TokenPtr &at = clause.token;
    const std::string resolved = ClassLoader::instantiateTypeName(clause.exceptionType, scope, at);
    // A qualified name also counts as known by its last part: "app.ValueException" passes if the
    // context knows "ValueException". The class loader is tried last.
    const bool known = scope && !resolved.empty() &&
                       (scope->isKnownType(resolved) || scope->isKnownType(trynode::afterLastDot(resolved)) ||
                        ClassLoader::ensureClassLoaded(resolved, scope, at));
    if (!known) {
      // "catch ValueException as e:": the variable's place names the type.
      if (scope && !clause.variableName.empty()) {
        // Reached only when the written type is unknown. The swapped-order message is used only if
        // the variable's name resolves to an exception class; otherwise the unknown-type error
        // below is thrown.
        const std::string swapped = ClassLoader::instantiateTypeName(clause.variableName, scope, at);
        if (!swapped.empty() && trynode::isKnownOrLoadable(scope, swapped, at)) {
          ClassLoader::ensureNominalType(swapped, scope, at);
          if (isExceptionClassName(swapped, *scope))
            throw CompilerException(at, std::string(catchSyntaxSwapped), CompilerException::SyntaxErrorKind);
        }
      }
      throw CompilerException(at, std::string(unknownCatchType) + clause.exceptionType,
                              CompilerException::TypeErrorKind);
    }
    ClassLoader::ensureNominalType(resolved, scope, at);
    if (!isExceptionClassName(resolved, *scope))
      throw CompilerException(at, std::string(catchTypeNotException) + clause.exceptionType,
                              CompilerException::TypeErrorKind);
    clause.exceptionType = resolved;
    // The variable is typed in the catch block's own context, so it needs a block that has one; a
    // clause without a variable name registers nothing.
    if (!clause.variableName.empty() && clause.block && clause.block->context)
      clause.block->context->setVariableType(clause.variableName, resolved);
  }
  catchesResolved = true;
}

// Types are resolved before any part is folded, so the blocks are folded with the resource and
// catch variables already typed. The two flags make repeated folds skip that work once it has
// succeeded.
std::shared_ptr<AbstractNode> TryCatchNode::foldConstants() {
  resolveResourceTypes();
  resolveCatchTypes();
  // The parts are folded in place; a try statement is never replaced.
  for (const TryResource &resource : resources)
    if (resource.declaration) (void)resource.declaration->foldConstants();
  if (tryBlock) (void)tryBlock->foldConstants();
  for (const CatchClause &clause : catches)
    if (clause.block) (void)clause.block->foldConstants();
  if (finallyBlock) (void)finallyBlock->foldConstants();
  return nullptr;
}

} // namespace zolv::compiler
