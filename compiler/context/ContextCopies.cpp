// Context copies and visible-name collections: deep snapshots of a chain, a
// flattened root of a chain's declarations, and flat views of the functions,
// packages and variables visible from a scope.
#include "compiler/context/Context.h"

#include "compiler/context/TypeEquivalence.h"

namespace zolv::compiler {

namespace {

// Lists match position by position, so order counts; two empty lists match, and lists of 2 and 3
// names differ before any name is compared. The last argument decides what happens to a pair whose
// text differs: with false it ends the comparison, with true typeNamesEquivalent gets the final
// say on that pair.
bool sameStringLists(const Context &context, const StringList &a, const StringList &b, bool equivalent) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!equivalent || !typeNamesEquivalent(&context, a[i], b[i])) return false;
  }
  return true;
}

// The overload already collected that an outer scope declared with the same
// index, variadic shape and signature.
bool isAlreadyCollected(const Context &context, const std::vector<FunctionOverload> &collected,
                        const FunctionOverload &candidate) {
  for (const FunctionOverload &existing : collected) {
    // The index and variadic shape are compared by plain value before any type is looked at. Two
    // overloads with equal parameter types but different positionalVariadicIndex values therefore
    // count as distinct, and both are kept.
    if (existing.overloadIndex != candidate.overloadIndex ||
        existing.positionalVariadic != candidate.positionalVariadic ||
        existing.positionalVariadicIndex != candidate.positionalVariadicIndex ||
        existing.namedVariadic != candidate.namedVariadic ||
        existing.namedVariadicIndex != candidate.namedVariadicIndex)
      continue;
    // Exact text is tried first, which avoids the equivalence lookup when the names are identical.
    // The return type is part of the match in both attempts, so the same parameters with a
    // non-equivalent return type make a separate overload.
    if (existing.returnType == candidate.returnType &&
        sameStringLists(context, existing.parameterTypes, candidate.parameterTypes, false))
      return true;
    if (sameStringLists(context, existing.parameterTypes, candidate.parameterTypes, true) &&
        typeNamesEquivalent(&context, existing.returnType, candidate.returnType))
      return true;
  }
  return false;
}

} // namespace

// Recursion climbs to the root and builds the copies on the way back down, because a context takes
// its parent at construction. For a chain root, file, function, the root's copy is finished first
// and the function's last, and no copy has an original scope as its parent.
void Context::snapshotInto(std::shared_ptr<Context> &out) const {
  // The parent's copy first.
  std::shared_ptr<Context> copiedParent;
  if (parent_) parent_->snapshotInto(copiedParent);

  // A new context below the copied parent (a copied root is a new tree).
  auto copy = std::make_shared<Context>(copiedParent);

  // The tables, the scope flags and the strings, by value.
  copy->variableTypeTable_ = variableTypeTable_;
  // Members are listed one by one, so a member added to Context but not here would keep its
  // constructed value in a snapshot, with no compile error to point that out.
  copy->variableLineTable_ = variableLineTable_;
  copy->variableSignatureTable_ = variableSignatureTable_;
  copy->mixedSignatureTable_ = mixedSignatureTable_;
  copy->primaryParameterTypeTable_ = primaryParameterTypeTable_;
  copy->primaryParameterNameTable_ = primaryParameterNameTable_;
  copy->primaryDefaultValueTable_ = primaryDefaultValueTable_;
  copy->primaryReturnTypeTable_ = primaryReturnTypeTable_;
  copy->functionOverloadTable_ = functionOverloadTable_;
  copy->functionInfoTable_ = functionInfoTable_;
  copy->genericMethodDeclarationTable_ = genericMethodDeclarationTable_;
  copy->genericFunctionTemplateTable_ = genericFunctionTemplateTable_;
  copy->genericMethodTemplateTable_ = genericMethodTemplateTable_;
  copy->fileGenericFunctionTemplateTable_ = fileGenericFunctionTemplateTable_;
  copy->fileGenericMethodTemplateTable_ = fileGenericMethodTemplateTable_;
  copy->classNodeList_ = classNodeList_;
  copy->classNodeNameList_ = classNodeNameList_;
  copy->classNodeNameSet_ = classNodeNameSet_;
  copy->constructorParameterTypeTable_ = constructorParameterTypeTable_;
  copy->constructorDefaultValueTable_ = constructorDefaultValueTable_;
  copy->constructorOverloadTable_ = constructorOverloadTable_;
  copy->primaryMethodOverloadTable_ = primaryMethodOverloadTable_;
  copy->methodOverloadTable_ = methodOverloadTable_;
  copy->methodDefaultValueTable_ = methodDefaultValueTable_;
  copy->memberTable_ = memberTable_;
  copy->identityMemberTable_ = identityMemberTable_;
  copy->idClassTable_ = idClassTable_;
  copy->fieldInitializerTable_ = fieldInitializerTable_;
  copy->variableMemberFactTable_ = variableMemberFactTable_;
  copy->superclassTable_ = superclassTable_;
  copy->superclassSimpleNameIndex_ = superclassSimpleNameIndex_;
  copy->interfaceListTable_ = interfaceListTable_;
  copy->interfaceListSimpleNameIndex_ = interfaceListSimpleNameIndex_;
  copy->typePackageTable_ = typePackageTable_;
  copy->knownTypeNameSet_ = knownTypeNameSet_;
  copy->knownTypeSuffixIndex_ = knownTypeSuffixIndex_;
  copy->fileImportTable_ = fileImportTable_;
  copy->interfaceNameSet_ = interfaceNameSet_;
  copy->annotationTypeSet_ = annotationTypeSet_;
  copy->annotationTargetTable_ = annotationTargetTable_;
  copy->finalClassSet_ = finalClassSet_;
  copy->abstractTypeSet_ = abstractTypeSet_;
  copy->genericParameterSet_ = genericParameterSet_;
  copy->declaredClassSet_ = declaredClassSet_;
  copy->importedPackageSet_ = importedPackageSet_;
  copy->autoTypedVariableSet_ = autoTypedVariableSet_;
  copy->initializerTypeTable_ = initializerTypeTable_;
  copy->emptyListVariableSet_ = emptyListVariableSet_;
  copy->atomicVariableSet_ = atomicVariableSet_;
  copy->readonlyVariableSet_ = readonlyVariableSet_;
  copy->constantSet_ = constantSet_;
  copy->constantValueTable_ = constantValueTable_;
  copy->parameterSet_ = parameterSet_;
  copy->varDeclaredVariableSet_ = varDeclaredVariableSet_;
  copy->staticScopeFlag_ = staticScopeFlag_;
  copy->classGenericParameterTable_ = classGenericParameterTable_;
  copy->supertypeTextTable_ = supertypeTextTable_;
  copy->constructorScopeFlag_ = constructorScopeFlag_;
  copy->functionBoundaryFlag_ = functionBoundaryFlag_;
  copy->ownFunctionSymbol_ = ownFunctionSymbol_;
  copy->ownMemberName_ = ownMemberName_;
  copy->ownPackageName_ = ownPackageName_;
  copy->ownPackageNameSet_ = ownPackageNameSet_;
  copy->ownSourcePath_ = ownSourcePath_;
  copy->ownClassName_ = ownClassName_;

  // 4-5. No file-scope flag, no caches, the constructor's revision state.
  copy->fileScopeFlag_ = false;
  // With the file-scope flag now false, fileScopeVariables passes over this copy until the flag is
  // set again.
  copy->touchVariables();
  // The revision is recorded after touchVariables, so it matches the counter as that call leaves
  // it.
  copy->cacheRevision_ = copy->revisionCounter_;
  copy->clearQueryCaches();
  // The result is handed over last; an exception during copying leaves the caller's pointer as it
  // was.
  out = std::move(copy);
}

// Builds one parentless context from the whole chain and leaves the chain itself unmodified. The
// returned reference is the caller's own out, not a second owner.
std::shared_ptr<Context> &Context::flattenDeclarations(const Context &c, std::shared_ptr<Context> &out) {
  // The chain, root first.
  std::vector<const Context *> chain;
  // The raw pointers stay valid because each scope holds its parent through parent_. The vector
  // runs from innermost to root, hence the reverse iteration below: [function, file, root] is
  // imported as root, file, function.
  for (const Context *current = &c; current != nullptr; current = current->parent_.get()) chain.push_back(current);

  // 2-3. A new root that imports every scope's declarations and packages.
  auto flattened = std::make_shared<Context>(nullptr);
  for (auto scope = chain.rbegin(); scope != chain.rend(); ++scope) {
    flattened->importDeclarations(**scope);
    for (const std::string &package : (*scope)->importedPackageSet_) flattened->importedPackageSet_.insert(package);
  }

  // No scope state.
  Context &r = *flattened;
  // Clearing has to follow the import loop, so that anything the imports put into these members is
  // removed too. importedPackageSet_ is left out on purpose of the result: the packages just
  // gathered must survive.
  r.variableTypeTable_.clear();
  r.variableLineTable_.clear();
  r.variableSignatureTable_.clear();
  r.mixedSignatureTable_.clear();
  r.variableMemberFactTable_.clear();
  r.autoTypedVariableSet_.clear();
  r.initializerTypeTable_.clear();
  r.emptyListVariableSet_.clear();
  r.atomicVariableSet_.clear();
  r.readonlyVariableSet_.clear();
  r.constantSet_.clear();
  r.constantValueTable_.clear();
  r.parameterSet_.clear();
  r.varDeclaredVariableSet_.clear();
  r.constructorScopeFlag_ = false;
  r.functionBoundaryFlag_ = false;
  r.staticScopeFlag_ = false;
  r.ownFunctionSymbol_.clear();
  r.ownMemberName_.clear();
  r.ownPackageName_.clear();
  r.ownSourcePath_.clear();
  r.ownClassName_.clear();
  // Despite its ending, this is a flag and not a collection; it is reset together with the package
  // name emptied above.
  r.ownPackageNameSet_ = false;
  r.touchVariables();

  // One mutation of the new root.
  r.markMutated();
  out = std::move(flattened);
  return out;
}

// Adds to out without clearing it, so entries the caller already put there take part in the
// duplicate check.
void Context::collectVisibleFunctions(OrderedNameMap<std::vector<FunctionOverload>> &out) const {
  // The root's functions are entered first.
  if (parent_) parent_->collectVisibleFunctions(out);
  // An outer declaration stays; other overloads are appended.
  for (const auto &[name, overloads] : functionOverloadTable_) {
    // Indexing creates the entry, so a name whose overload list is empty still appears in the
    // result.
    std::vector<FunctionOverload> &collected = out[name];
    // If the root declares f(int) and an inner scope declares f(int) and f(String) with the same
    // shape and return type, the root's f(int) stays and only f(String) is appended. Type
    // equivalence is judged from the scope being added, not from the one where the query began.
    for (const FunctionOverload &overload : overloads)
      if (!isAlreadyCollected(*this, collected, overload)) collected.push_back(overload);
  }
}

// The union over the chain is added to what out already holds.
void Context::importedPackages(NameSet &out) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    out.insert(c->importedPackageSet_.begin(), c->importedPackageSet_.end());
}

// Unlike the other collectors here, this one empties out first, so nothing from an earlier call
// remains.
OrderedNameMap<std::string> &Context::fileScopeVariables(const Context &c, OrderedNameMap<std::string> &out) {
  out.clear();
  const std::string &path = c.sourcePath();
  // The walk ends at the first scope with a different source path, even if a scope further out has
  // the same path again.
  for (const Context *scope = &c; scope != nullptr && scope->sourcePath() == path; scope = scope->parent_.get()) {
    // An unflagged scope is skipped without ending the walk, so a file scope is still reached from
    // inside a nested one.
    if (!scope->fileScopeFlag_) continue;
    // Inner scopes are visited first and win.
    for (const auto &[name, type] : scope->variableTypeTable_) out.try_emplace(name, type);
  }
  return out;
}

// Parents write first and inner scopes overwrite, so the innermost type wins: x as String outside
// and int inside gives int. This is the reverse of collectVisibleFunctions, where the outer
// declaration stays. Names already in out that no scope declares are kept.
void Context::collectVisibleVariables(OrderedNameMap<std::string> &out) const {
  if (parent_) parent_->collectVisibleVariables(out);
  for (const auto &[name, type] : variableTypeTable_) out[name] = type;
}

} // namespace zolv::compiler
