/*
 * Completes the type arguments of entity repository calls, orders two overloads by how narrow
 * their parameters are, and lets the unit being compiled define a specialisation itself. Call
 * specialisation uses them in that order: the type arguments before a cache key is made, the order
 * when scores tie, the definition once a winner has its symbol. A false from the definition step
 * sends the caller to a bundle instead. Method nodes are retyped in place and handed on through
 * the Context, which remembers them by unit and symbol.
 */
#include "compiler/semantic/generics/GenericMethodResolution.h"

#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/generics/BodySubstitution.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/SpecializedMethodNode.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeArgumentInference.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace method_resolution_detail {

// Raised before the overloads are tried, so specializeGenericMethodCall does not catch it and the
// whole call fails with this message.
[[noreturn]] void raiseIdentityError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::TypeErrorKind);
}

// The types must already be concrete, since nothing is substituted here. The node is changed in
// place, so other holders of it see the change too.
void typeNodeAs(MethodNode &node, const std::vector<std::string> &parameterTypes, const std::string &returnType) {
  node.genericParameters.clear();
  node.isGeneric = false;
  node.setParameterTypes(parameterTypes);
  node.setReturnType(returnType);
}

}  // namespace method_resolution_detail

std::vector<std::string> effectiveExplicitTypeArguments(const std::shared_ptr<Context> &context,
                                                        const TokenPtr &token, const std::string &ownerType,
                                                        const std::string &methodName,
                                                        const std::vector<std::string> &writtenTypeArguments) {
  using namespace method_resolution_detail;
  // Only repository and find of the two data-access classes, with the entity alone.
  if (!context || writtenTypeArguments.size() != 1 || (methodName != "repository" && methodName != "find")) {
    // A call that writes both the entity and its identity type comes back unchanged and is not
    // looked up.
    return writtenTypeArguments;
  }
  const std::string ownerKey = genericMethodOwnerKey(context, token, ownerType);
  if (ownerKey != "zolv.data.EntityManager" && ownerKey != "zolv.data.PolicyScope") return writtenTypeArguments;
  // The entity's class.
  const std::string &written = writtenTypeArguments.front();
  // The class is loaded before its identity is asked for. A name that normalises to nothing is
  // refused like a class that cannot be loaded, and the message shows the text as written.
  const std::string entity = normalizeTypeArgument(written, context, token);
  if (entity.empty() || !ClassLoader::ensureClassLoaded(entity, context, token)) {
    raiseIdentityError(token, GenericMessages::unknownEntityTypePrefix + written);
  }
  // Its identity type.
  std::string identity;
  // The result works as a count: 0 means no identity property, 1 leaves its type in identity, and
  // other values are refused as ambiguous.
  switch (context->entityIdentityType(entity, identity)) {
  case 0:
    raiseIdentityError(token, GenericMessages::identityTypePrefix + entity + GenericMessages::noIdentityPropertyMiddle +
                                  methodName + "<" + entity + GenericMessages::noIdentityPropertySuffix);
  case 1:
    break;
  default:
    raiseIdentityError(token, GenericMessages::identityTypePrefix + entity + GenericMessages::ambiguousIdentitySuffix);
  }
  // Both returned types are normalised: find<User> with an Int identity yields User and Int.
  identity = normalizeTypeArgument(identity, context, token);
  if (identity.empty()) raiseIdentityError(token, GenericMessages::unresolvedIdentityTypePrefix + entity);
  return {entity, identity};
}

// Each shared position may vote for the narrower type. With Dog assignable to Animal, (Dog,
// Animal) against (Animal, Animal) gives 1, while (Dog, Animal) against (Animal, Dog) has votes
// both ways and gives 0.
int compareGenericMethodSpecificity(const GenericMethodDeclaration &a, const GenericMethodDeclaration &b,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context) return 0;
  bool aNarrower = false;
  bool bNarrower = false;
  // Parameters beyond the shorter list have no counterpart and do not vote.
  const std::size_t count = std::min(a.parameterTypes.size(), b.parameterTypes.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string ta = erasedParameterType(a, a.parameterTypes[i], context, token);
    const std::string tb = erasedParameterType(b, b.parameterTypes[i], context, token);
    if (ta.empty() || tb.empty() || ta == tb) continue;
    const std::string ra = resolvedTypeText(ta, {}, context, token);
    // Two spellings that resolve to the same type are no difference either.
    if (!ra.empty() && ra == resolvedTypeText(tb, {}, context, token)) continue;
    // An exception costs only this position its vote; votes from other positions stand.
    try {
      ClassLoader::ensureClassLoaded(ta, context, token);
      ClassLoader::ensureClassLoaded(tb, context, token);
      // The target type comes first in isAssignable, so aToB means that a's type can be passed
      // where b's is expected. Types assignable both ways vote for neither side.
      const bool aToB = context->isAssignable(tb, ta);
      const bool bToA = context->isAssignable(ta, tb);
      if (aToB && !bToA) aNarrower = true;
      if (bToA && !aToB) bNarrower = true;
    } catch (const std::exception &) {
      // No preference at this position.
    }
  }
  if (aNarrower == bNarrower) return 0;
  return aNarrower ? 1 : -1;
}

// A false return comes before anything is registered, so the caller can still turn to a bundle for
// the same symbol.
bool materializeSpecializationInCurrentUnit(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                            const std::string &writtenOwner, const std::string &owner,
                                            const GenericMethodDeclaration &declaration,
                                            const std::shared_ptr<MethodNode> &method,
                                            const std::vector<std::string> &typeArguments,
                                            const std::vector<std::string> &parameterTypes,
                                            const std::string &returnType, const GenericFunctionSpec &spec) {
  using namespace method_resolution_detail;
  // A non-native specialisation with a symbol, in a unit with a path.
  if (!context || declaration.isNative || spec.symbolName.empty()) return false;
  // The calling unit and the context's own path can differ, so both are compared with the
  // declaring file below.
  std::string unit = genericCallerSourceUnit(context, token);
  if (unit.empty()) unit = context->sourcePath();
  if (unit.empty()) return false;
  const std::string &enclosing = context->sourcePath();
  // The declaring unit, or the owner's bundle while it is compiled,
  // defines it here.
  SourceManager &sources = SourceManager::instance();
  // Canonical paths let two spellings of one file compare equal. An empty one is ruled out first,
  // so that it cannot match another empty path.
  const std::string declaring = sources.canonicalPath(declaration.sourcePath);
  const bool declaringUnit =
      !declaring.empty() && (declaring == sources.canonicalPath(unit) ||
                             (!enclosing.empty() && declaring == sources.canonicalPath(enclosing)));
  bool ownersBundle = false;
  if (!declaringUnit && !enclosing.empty()) {
    const GenericMethodBundle bundle = readGenericMethodBundle(enclosing);
    if (bundle.valid) {
      // Both owners go through the same key function before they are compared, and an empty key
      // matches nothing.
      const std::string bundleOwner = genericMethodOwnerKey(context, token, bundle.owner);
      ownersBundle = !bundleOwner.empty() && bundleOwner == genericMethodOwnerKey(context, token, owner);
    }
  }
  if (!declaringUnit && !ownersBundle) return false;
  // Already defined by this unit.
  if (Context::hasGenericMethodTemplate(context.get(), unit, spec.symbolName)) return true;
  // The owner's own type parameters, then the method's.
  std::vector<std::string> ownerNames;
  std::vector<std::string> ownerArguments;
  ClassLoader::genericSignatureOf(writtenOwner, context, token, ownerNames, ownerArguments);
  std::vector<std::string> methodNames;
  for (const GenericParameterEntry &entry : declaration.genericParameters) methodNames.push_back(entry.name);
  // Names and arguments are paired by position, so both lists put the owner's part first: Bag<Int>
  // with a method parameter R bound to String gives T, R and Int, String.
  std::vector<std::string> names = ownerNames;
  names.insert(names.end(), methodNames.begin(), methodNames.end());
  std::vector<std::string> arguments = ownerArguments;
  arguments.insert(arguments.end(), typeArguments.begin(), typeArguments.end());
  // The node.
  std::shared_ptr<MethodNode> node = method;
  // A body that return type inference already specialised is used first, then a copy built from
  // the declaration, then the template loaded from the declaring file.
  if (!node) node = buildSpecializedMethodNode(declaration, context, token, names, arguments);
  if (!node) {
    node = loadGenericMethodTemplate(declaration.sourcePath, owner, declaration.name, declaration.line, context);
  }
  if (!node) return false;
  // Substituted throughout and typed with the specialised signature.
  if (!ownerNames.empty() && !ownerArguments.empty()) substituteTypeParametersInTree(node, ownerNames, ownerArguments);
  if (!methodNames.empty() && !typeArguments.empty()) substituteTypeParametersInTree(node, methodNames, typeArguments);
  // Set after the substitutions, so the signature the caller resolved stands whatever they made of
  // the node's own types.
  typeNodeAs(*node, parameterTypes, returnType);
  // Registered as a template of the unit, defined by it (the
  // bundle file in the owner's-bundle case).
  const std::string &defining = ownersBundle ? enclosing : unit;
  setSourcePathInTree(defining, node);
  // Declared under unit, the path the check above asks for, so a second request returns early. The
  // tree and the symbol name the defining file instead, which is the bundle in the bundle case.
  Context::declareGenericMethodTemplate(context.get(), unit, spec.symbolName, owner, node, "");
  ClassLoader::registerSymbolSource(spec.symbolName, defining);
  return true;
}

// Null when the declaration yields no node; callers must allow for that.
std::shared_ptr<MethodNode> nativeSpecializationNode(const GenericMethodSpecializationEntry &entry,
                                                     const std::shared_ptr<Context> &context, const TokenPtr &token) {
  std::shared_ptr<MethodNode> node = methodNodeFromDeclaration(entry.declaration, context, token);
  if (node) method_resolution_detail::typeNodeAs(*node, entry.spec.parameterTypes, entry.spec.returnType);
  return node;
}

}  // namespace zolv::compiler
