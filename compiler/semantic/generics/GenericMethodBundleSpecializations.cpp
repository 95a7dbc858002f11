/*
 * Rebuilds specialised generic methods from an owner's declarations, either for the blocks a
 * bundle lists or for a wanted list of parameter types. Both paths look up the declarations,
 * specialise a matching one into a fresh record and append that record on success. They differ in
 * the last word on the signature: a bundle block overwrites the inferred one, while the search by
 * parameter types keeps a record only if its inferred types are equal to the wanted ones. Type
 * errors drop the candidate at hand; other errors end the whole run.
 */
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"

#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "compiler/semantic/generics/ReturnTypeInference.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "compiler/semantic/generics/SpecializedMethodNode.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeArgumentInference.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <unordered_set>

namespace zolv::compiler {

namespace bundle_specialization_detail {

bool isTypeError(const CompilerException &error) { return error.kind() == CompilerException::TypeErrorKind; }

// The first declaration with the block's name, overload index and static flag.
const GenericMethodDeclaration *declarationOfBlock(const std::vector<GenericMethodDeclaration> &declarations,
                                                   const GenericMethodSpecialization &block) {
  // All three must agree: with two overloads of "map" numbered 0 and 1, a block for overload 1
  // passes over the first even though the name fits.
  for (const GenericMethodDeclaration &declaration : declarations) {
    if (declaration.name == block.name && declaration.overloadIndex == block.overload &&
        declaration.isStatic == block.isStatic) {
      return &declaration;
    }
  }
  return nullptr;
}

}  // namespace bundle_specialization_detail

std::vector<GenericMethodDeclaration> genericMethodDeclarationsOfOwner(const std::shared_ptr<Context> &context,
                                                                       const std::string &ownerKey,
                                                                       const std::string &methodName) {
  if (!context || ownerKey.empty()) return {};
  const auto lookUp = [&](const std::string &owner) {
    return methodName.empty() ? context->genericMethodDeclarationsOf(owner)
                              : context->genericMethodDeclarationsNamed(owner, methodName);
  };
  std::vector<GenericMethodDeclaration> declarations = lookUp(ownerKey);
  const std::string simple = simpleNameAfterLastDot(ownerKey);
  // The simple name is a fallback only, so "app.Repo" is retried as "Repo" just when the qualified
  // key finds nothing. A key with type arguments is not retried, because its last dot may lie
  // inside an argument, as in "Box<app.Item>".
  if (declarations.empty() && simple != ownerKey && ownerKey.find('<') == std::string::npos) {
    declarations = lookUp(simple);
  }
  return declarations;
}

// Works in locals first and fills the record at the end, so each return of false leaves the record
// untouched. The native and the ordinary branch both deliver the same three things to that last
// part: a method node, the concrete parameter types and a non-empty return type.
bool specializeGenericMethodDeclaration(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const GenericMethodDeclaration &declaration,
                                        const std::vector<std::string> &typeArguments, const TokenPtr &token,
                                        const std::string &sourcePath, SpecializedGenericMethod &record) {
  // One type argument per generic parameter.
  if (declaration.genericParameters.size() != typeArguments.size()) return false;
  std::shared_ptr<MethodNode> method;
  std::vector<std::string> parameterTypes;
  std::vector<std::string> boundArguments;
  std::string returnType;
  if (declaration.isNative) {
    // No body: the signature is specialised on the declaration record.
    parameterTypes = applyTypeArgumentsToMethodDeclaration(declaration, declaration.parameterTypes, typeArguments,
                                                           context, token, &boundArguments, &returnType);
    // The node comes from the still generic declaration, so its generic marks are cleared and its
    // types replaced below by the specialised ones.
    method = methodNodeFromDeclaration(declaration, context, token);
    if (!method) return false;
    if (returnType.empty()) returnType = "Void";
    method->genericParameters.clear();
    method->isGeneric = false;
    method->setParameterTypes(parameterTypes);
    method->setReturnType(returnType);
  } else {
    // A fresh copy of the body, typed with the type arguments.
    std::vector<std::string> names;
    // Names and type arguments are paired by position, which the size check above makes possible:
    // <K, V> with {"String", "Int"} gives K = String and V = Int.
    for (const GenericParameterEntry &entry : declaration.genericParameters) names.push_back(entry.name);
    method = buildSpecializedMethodNode(declaration, context, token, names, typeArguments);
    if (!method) {
      // Second source for the body, tried only when no node could be built from the declaration;
      // it is located by source path, owner, name and line.
      method = loadGenericMethodTemplate(declaration.sourcePath, owner, declaration.name, declaration.line, context);
    }
    if (!method) return false;
    // Registers the file holding the body as a source in use, and only once a node is at hand.
    ClassLoader::recordSourceUse(declaration.sourcePath);
    method->isGeneric = false;
    parameterTypes = applyTypeArgumentsToMethod(method, declaration.parameterTypes, typeArguments, context, token,
                                                &boundArguments);
    returnType = method->returnType;
    // Inference reads the body and its context, so it has to follow the step that applies the type
    // arguments. It runs only if that step left no return type; a body that yields none either
    // becomes "Void".
    if (returnType.empty()) returnType = inferGenericReturnType(method->children, method->context);
    if (returnType.empty()) returnType = "Void";
    method->setReturnType(returnType);
  }
  // Compiled from the bundle: every scope reports the bundle file.
  if (!sourcePath.empty()) setSourcePathInTree(sourcePath, method);
  // The record.
  record.declaration = declaration;
  // Moves the node out, so the path update above must come first; from here on the tree is reached
  // through the record.
  record.method = std::move(method);
  // The arguments as bound during typing win over the ones passed in, and the symbol below is
  // built from this same list, so the record and its symbol agree.
  record.typeArguments = boundArguments.empty() ? typeArguments : boundArguments;
  const std::string symbolOwner = declaration.owner.empty() ? owner : declaration.owner;
  GenericFunctionSpec &spec = record.spec;
  spec = GenericFunctionSpec{};
  // Must precede the move of parameterTypes below, since the symbol depends on them. The overload
  // index also goes in, which takes part in telling overloads of one name apart.
  spec.symbolName = bundleSpecializationSymbol(context, symbolOwner, declaration.name, declaration.overloadIndex,
                                               record.typeArguments, token, parameterTypes);
  spec.parameterNames = declaration.parameterNames;
  spec.parameterTypes = std::move(parameterTypes);
  spec.notnullFlags = declaration.notnullBits;
  spec.passingModes.assign(declaration.passingModes.begin(), declaration.passingModes.end());
  spec.defaultValues = declaration.defaultValues;
  spec.returnType = std::move(returnType);
  spec.isStatic = declaration.isStatic;
  // Holds for native declarations too; that the method is native stays readable from the record's
  // declaration, and only such records get a member stem.
  spec.isNative = false;
  spec.positionalVariadic = declaration.positionalVariadic;
  // A declaration without the variadic parameter gets -1 whatever index it carries, so readers of
  // the spec never see a leftover position.
  spec.positionalVariadicIndex = declaration.positionalVariadic ? declaration.positionalVariadicIndex : -1;
  spec.namedVariadic = declaration.namedVariadic;
  spec.namedVariadicIndex = declaration.namedVariadic ? declaration.namedVariadicIndex : -1;
  record.memberStem = declaration.isNative ? genericMethodMemberStem(context, declaration.owner, declaration.name,
                                                                     declaration.overloadIndex, token)
                                           : std::string();
  return true;
}

void materializeBundleSpecializations(const std::shared_ptr<Context> &context, const std::string &ownerKey,
                                      const std::vector<std::string> &typeArguments,
                                      const GenericMethodBundle &bundle, const TokenPtr &token,
                                      const std::string &sourcePath, std::vector<SpecializedGenericMethod> &records) {
  using namespace bundle_specialization_detail;
  if (!context || bundle.specializations.empty()) return;
  std::unordered_set<std::string> seen;
  // Records already in the caller's list count as done, so a repeated call with the same list adds
  // no second record for a symbol.
  for (const SpecializedGenericMethod &record : records) seen.insert(record.spec.symbolName);
  // Looked up once, without a method name, because the blocks may name different methods of the
  // owner.
  const std::vector<GenericMethodDeclaration> declarations = genericMethodDeclarationsOfOwner(context, ownerKey);
  // Each block, in file order.
  for (const GenericMethodSpecialization &block : bundle.specializations) {
    // A symbol enters the set only after its block succeeded. If the first of two blocks with one
    // symbol fails, the second still gets its chance.
    if (block.symbol.empty() || seen.contains(block.symbol)) continue;
    const GenericMethodDeclaration *declaration = declarationOfBlock(declarations, block);
    if (!declaration) continue;
    try {
      SpecializedGenericMethod record;
      if (!specializeGenericMethodDeclaration(context, ownerKey, *declaration, typeArguments, token, sourcePath,
                                              record)) {
        continue;
      }
      // The block, not the inferred signature, is what the bundle compiles to.
      applyBundleBlockSignature(block, record.spec);
      // The node has to carry the same types as the spec, otherwise the tree and the signature
      // filed under the symbol could disagree.
      if (record.method) {
        record.method->setParameterTypes(block.parameterTypes);
        record.method->setReturnType(block.returnType);
      }
      seen.insert(block.symbol);
      records.push_back(std::move(record));
    } catch (const CompilerException &error) {
      // The record is local to the try block, so a type error discards it whole and the loop goes
      // on with the next block.
      if (!isTypeError(error)) throw;
    }
  }
}

std::vector<SpecializedGenericMethod> specializationsMatchingParameterTypes(
    const std::shared_ptr<Context> &context, const std::string &ownerKey, const std::vector<std::string> &typeArguments,
    const std::vector<std::string> &parameterTypes, const TokenPtr &token, const std::string &sourcePath) {
  using namespace bundle_specialization_detail;
  std::vector<SpecializedGenericMethod> records;
  if (!context) return records;
  for (const GenericMethodDeclaration &declaration : genericMethodDeclarationsOfOwner(context, ownerKey)) {
    try {
      // First filter, on the unspecialised declaration: one whose parameters cannot take the
      // wanted types is skipped before a node is built for it.
      if (!argumentTypesFitParameters(declaration.parameterTypes, parameterTypes, declaration.genericParameters,
                                      context, token)) {
        continue;
      }
      SpecializedGenericMethod record;
      if (!specializeGenericMethodDeclaration(context, ownerKey, declaration, typeArguments, token, sourcePath,
                                              record)) {
        continue;
      }
      // Fitting is not enough, the types must be equal in number, order and spelling. For wanted
      // types {"Int"}, a parameter T with the type argument Int becomes {"Int"} and is kept; with
      // the type argument String it becomes {"String"} and is dropped.
      if (record.spec.parameterTypes == parameterTypes) records.push_back(std::move(record));
    } catch (const CompilerException &error) {
      if (!isTypeError(error)) throw;
    }
  }
  return records;
}

}  // namespace zolv::compiler
