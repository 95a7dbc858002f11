// Scope-chain lookups: answers from the nearest scope that knows a name, and
// the accessors that reach the root's tables directly.
#include "compiler/context/Context.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

// sourcePath returns a reference, so its miss case needs a string that outlives the call; the
// function-local static provides one and is built once, on first use.
const std::string &emptyPath() {
  static const std::string empty;
  return empty;
}

} // namespace

// An empty own path means that the scope sets none, so the walk goes on outward and a nested block
// answers with the path of the scope around it. The reference points into the scope that holds the
// path, so it must not be kept beyond that scope.
const std::string &Context::sourcePath() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (!c->ownSourcePath_.empty()) return c->ownSourcePath_;
  return emptyPath();
}

std::string Context::currentClassName() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (!c->ownClassName_.empty()) return c->ownClassName_;
  return {};
}

std::string Context::currentFunctionSymbol() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (!c->ownFunctionSymbol_.empty()) return c->ownFunctionSymbol_;
  return {};
}

// The walk stops at the first scope that has the key, whatever its value, so a null result means
// either no entry or an entry that holds null.
TokenPtr Context::constantValue(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->constantValueTable_.find(name); found != c->constantValueTable_.end()) return found->second;
  return nullptr;
}

std::string Context::variableInitializerType(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->initializerTypeTable_.find(name); found != c->initializerTypeTable_.end())
      return found->second;
  return {};
}

// signature is written only when the result is true; on a miss the caller's value stays as it was.
bool Context::variableFunctionSignature(std::string_view name, FunctionTypeParts &signature) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    auto found = c->variableSignatureTable_.find(name);
    if (found == c->variableSignatureTable_.end()) continue;
    signature = found->second;
    return true;
  }
  return false;
}

bool Context::variableHoldsMixedFunctions(std::string_view name) const {
  // Asked of the scope that holds the variable's signature.
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    // A scope without a signature for the name is skipped even if its mixed set lists the name.
    // The first scope with a signature decides alone, so a mark further out never applies to a
    // nearer variable of the same name.
    if (c->variableSignatureTable_.find(name) == c->variableSignatureTable_.end()) continue;
    return c->mixedSignatureTable_.find(name) != c->mixedSignatureTable_.end();
  }
  return false;
}

std::shared_ptr<ExpressionNode> Context::variableUntypedLambda(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    if (auto found = c->untypedLambdaTable_.find(name); found != c->untypedLambdaTable_.end()) {
      // The table holds the lambda weakly. Once its node is gone, lock() gives null and the search
      // still ends here, without trying outer scopes.
      return found->second.lock();
    }
    // Tested after the lambda table, since one scope can hold both entries for a name. A nearer
    // declaration without a lambda hides an outer variable's lambda.
    if (c->variableTypeTable_.find(name) != c->variableTypeTable_.end()) return nullptr;
  }
  return nullptr;
}

bool Context::variableMemberFact(std::string_view name, std::string_view factKey, std::string &fact) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    auto facts = c->variableMemberFactTable_.find(name);
    if (facts == c->variableMemberFactTable_.end()) continue;
    // A scope with facts for the variable but not this key does not stop the walk.
    auto found = facts->second.find(factKey);
    if (found == facts->second.end()) continue;
    fact = found->second;
    return true;
  }
  return false;
}

// The result points into the scope's own table and is usable only as long as that entry exists.
// Null means that no scope of the chain knows the name.
const FunctionSignature *Context::findFunctionInfo(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->functionInfoTable_.find(name); found != c->functionInfoTable_.end()) return &found->second;
  return nullptr;
}

const StringList *Context::scopeListLookup(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->primaryParameterTypeTable_.find(name); found != c->primaryParameterTypeTable_.end())
      return &found->second;
  // A miss gives the shared empty list, so the result is never null, and an unknown name looks the
  // same as one stored with no parameter types.
  return &emptyStringList();
}

std::string Context::scopeStringLookup(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->primaryReturnTypeTable_.find(name); found != c->primaryReturnTypeTable_.end())
      return found->second;
  return {};
}

// Recursion runs up to the root first and each scope then merges its own overloads on the way
// back. With f(A) and f(B) outside and another f(A) inside, the result is f(B) followed by the
// inner f(A).
std::vector<FunctionOverload> Context::functionOverloads(std::string_view name) const {
  // Outer overloads first; an inner declaration replaces an outer one with
  // the same signature.
  std::vector<FunctionOverload> overloads = parent_ ? parent_->functionOverloads(name) : std::vector<FunctionOverload>{};
  auto own = functionOverloadTable_.find(name);
  if (own == functionOverloadTable_.end()) return overloads;
  for (const FunctionOverload &declared : own->second) {
    // The list also holds what this loop has already appended, so of two overloads with the same
    // signature in one scope, the later one stays.
    overloads.erase(std::remove_if(overloads.begin(), overloads.end(),
                                   [&](const FunctionOverload &outer) {
                                     return FunctionOverload::sameSignature(*this, outer, declared);
                                   }),
                    overloads.end());
    overloads.push_back(declared);
  }
  return overloads;
}

bool Context::hasEquivalentFunctionOverload(std::string_view name, const StringList &parameterTypes,
                                            bool positionalVariadic, std::int32_t positionalVariadicIndex,
                                            bool namedVariadic, std::int32_t namedVariadicIndex) const {
  FunctionOverload candidate;
  candidate.parameterTypes = parameterTypes;
  candidate.positionalVariadic = positionalVariadic;
  // An index counts only together with its flag. Without the flag it becomes -1, so that whatever
  // the caller passed for an absent variadic cannot make two candidates differ.
  candidate.positionalVariadicIndex = positionalVariadic ? positionalVariadicIndex : -1;
  candidate.namedVariadic = namedVariadic;
  candidate.namedVariadicIndex = namedVariadic ? namedVariadicIndex : -1;
  // Asks the merged list, so a match declared in an outer scope counts as well.
  for (const FunctionOverload &visible : functionOverloads(name)) {
    if (FunctionOverload::sameSignature(*this, visible, candidate)) return true;
  }
  return false;
}

const Context *Context::fileScopeDeclaring(std::string_view name) const {
  const std::string &path = sourcePath();
  // Compares effective paths: a scope without a path of its own takes its parent's and stays in
  // the walk. The first scope that belongs to another file ends it, so a declaration further out
  // is not reported even if the name matches.
  for (const Context *c = this; c != nullptr && c->sourcePath() == path; c = c->parent_.get())
    if (c->fileScopeFlag_ && c->variableTypeTable_.find(name) != c->variableTypeTable_.end()) return c;
  return nullptr;
}

const OrderedNameMap<FieldInfo> &Context::fieldTable() const { return root().memberTable_; }

const OrderedNameMap<MethodOverload> &Context::primaryMethodTable() const { return root().primaryMethodOverloadTable_; }

StringList Context::annotationTargets(const std::string &annotationType) const {
  const Context &r = root();
  auto lookup = [&r](const std::string &key) -> const StringList * {
    // An empty key counts as a miss and never reaches the table.
    if (key.empty()) return nullptr;
    auto found = r.annotationTargetTable_.find(key);
    return found != r.annotationTargetTable_.end() ? &found->second : nullptr;
  };
  const std::string simple(simpleTypeNameView(annotationType));
  // The name as written wins over its qualified form, and that over the simple name. The first key
  // present decides, even when its list is empty. The returned pointer leads into the root's
  // table, not into these temporary keys.
  for (const std::string &key : {annotationType, r.qualifyTypeName(annotationType), simple})
    if (const StringList *targets = lookup(key)) return *targets;
  const std::string package = r.packageOfType(annotationType);
  // Last attempt, with the package that the root records for the type: package a.b and simple name
  // C give the key a.b.C. It is skipped for a type without a package, which would otherwise give a
  // key with a leading dot.
  if (!package.empty())
    if (const StringList *targets = lookup(package + "." + simple)) return *targets;
  return {};
}

} // namespace zolv::compiler
