// Scope variable tables: declaring variables and parameters, the marks the
// parser records on names, and the questions about names in scope. Variable
// operations never move the revision; they only empty the calling thread's
// type-query caches.
#include "compiler/context/Context.h"

#include "compiler/context/ThreadTypeQueryCaches.h"

namespace zolv::compiler {

namespace {

// Gives packageName a string that it can return by reference when no scope answers.
const std::string &emptyText() {
  static const std::string empty;
  return empty;
}

// The first scope of the chain, from c up, whose member set holds the name.
template <class Member>
bool chainHolds(const Context *c, std::string_view name, Member member) {
  // member is called twice for each scope, and the two iterators may be compared only if they come
  // from the same set. It must therefore return a reference; the callers' lambdas spell out their
  // return type because a deduced one would copy the set.
  for (; c != nullptr; c = c->parent().get())
    if (member(*c).find(name) != member(*c).end()) return true;
  return false;
}

} // namespace

// ---- Declaring ------------------------------------------------------------------

void Context::declareVariable(const std::string &name, const std::string &type, bool isParameter) {
  // Insert or replace.
  variableTypeTable_[name] = type;
  touchVariables();
  // A parameter is recorded at the function boundary (or the root).
  const Context *changed = this;
  if (isParameter && !name.empty()) {
    // The type goes into this scope but the parameter mark goes to the nearest function boundary,
    // where isParameterOfEnclosingFunction looks for it. For a parameter declared two blocks below
    // the boundary, the two records lie in different scopes.
    Context *scope = this;
    while (!scope->functionBoundaryFlag_ && scope->parent_) scope = scope->parent_.get();
    scope->parameterSet_.insert(name);
    // The boundary's set has changed as well, so the clearing below is given that outer scope
    // instead of this one.
    changed = scope;
  }
  // The function signature follows the type.
  setVariableTypeInScope(name);
  // Typing answers may depend on the variable.
  clearThreadTypeQueryCaches(changed);
}

void Context::declareParameter(const std::string &name, const std::string &type) { declareVariable(name, type, true); }

// A cheaper declareParameter for a scope that has just been made. It applies only while the scope
// has no variables and the boundary already lists the name; in other cases it falls back to the
// full declaration.
void Context::declareParameterOfNewScope(const std::string &name, const std::string &type) {
  Context *scope = this;
  while (!scope->functionBoundaryFlag_ && scope->parent_) scope = scope->parent_.get();
  // An unlisted name would change the boundary's parameter set, and a scope that already has
  // variables may have been used for typing. Both need the clearing that the shorter path leaves
  // out.
  if (name.empty() || !variableTypeTable_.empty() || !scope->parameterSet_.contains(name)) {
    declareVariable(name, type, true);
    return;
  }
  // What declareVariable does, but for emptying the caches: no scope that
  // was typed sees this one, and the boundary's parameter set stays as it is.
  variableTypeTable_[name] = type;
  touchVariables();
  setVariableTypeInScope(name);
  // Takes the place of the clearing and is given the same scope that declareVariable would have
  // passed to it.
  noteContextChange(scope);
}

// Derives the signature from the type already stored in this scope, so the type table must be
// written before this call.
void Context::setVariableTypeInScope(const std::string &name) {
  auto found = variableTypeTable_.find(name);
  FunctionTypeParts parts;
  if (found != variableTypeTable_.end() && parseFunctionType(found->second, parts)) {
    variableSignatureTable_[name] = std::move(parts);
    return;
  }
  // Without this, a variable redeclared from a function type to a plain one would keep its old
  // signature, and variableFunctionSignature would go on returning it.
  variableSignatureTable_.erase(name);
}

void Context::clearVariableFunctionSignature(const std::string &name) {
  // The root stands in when no scope declares the name, so a signature kept there without a type
  // entry can still be erased.
  Context *scope = &root();
  for (Context *current = this; current != nullptr; current = current->parent_.get()) {
    if (current->variableTypeTable_.count(name) != 0) {
      scope = current;
      break;
    }
  }
  // The caches are emptied only if a signature was really removed; a call that changes nothing
  // leaves them filled.
  if (scope->variableSignatureTable_.erase(name) > 0) clearThreadTypeQueryCaches(scope);
}

void Context::clearVariableMemberFacts(const std::string &name) {
  // Drops this scope's facts only. Facts that an outer scope holds for the same name stay, and
  // variableMemberFact finds them again.
  variableMemberFactTable_.erase(name);
  clearThreadTypeQueryCaches(this);
}

// ---- Marks ------------------------------------------------------------------------

void Context::markVarDeclaredVariable(const std::string &name) {
  varDeclaredVariableSet_.insert(name);
  touchVariables();
}

void Context::markAutoTypedVariable(const std::string &name) { autoTypedVariableSet_.insert(name); }

void Context::markEmptyListLiteralVariable(const std::string &name) {
  if (name.empty()) return;
  emptyListVariableSet_.insert(name);
}

void Context::markReadonlyVariable(const std::string &name) { readonlyVariableSet_.insert(name); }

void Context::markConstant(const std::string &name) {
  constantSet_.insert(name);
  // A constant is also readonly, so isReadonlyVariable holds for it too. The reverse does not
  // hold: markReadonlyVariable alone makes no constant.
  readonlyVariableSet_.insert(name);
}

void Context::markAtomicVariable(const std::string &name) { atomicVariableSet_.insert(name); }

// Must be set before the function's parameters are declared. Otherwise the climb in
// declareVariable passes this scope and records them at an outer boundary or at the root.
void Context::markFunctionScope() { functionBoundaryFlag_ = true; }

// ---- Queries ------------------------------------------------------------------------

const std::string &Context::packageName() const {
  // The flag lets a scope state an empty package. Such a scope ends the walk with an empty name,
  // while one that has neither flag nor name defers to its parent.
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (c->ownPackageNameSet_ || !c->ownPackageName_.empty()) return c->ownPackageName_;
  return emptyText();
}

std::string Context::currentMemberName() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (!c->ownMemberName_.empty()) return c->ownMemberName_;
  return {};
}

bool Context::isInsideMember() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (!c->ownMemberName_.empty()) return true;
  return false;
}

// The common base of the type, path and declared-or-not questions, so that all of them respect
// hidden names in the same way.
const Context *Context::scopeDeclaringVariable(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    if (c->variableTypeTable_.find(name) != c->variableTypeTable_.end()) return c;
    // Tested after the scope's own table: the set hides only what lies further out, so a name
    // declared in this scope is still found. A hidden name counts as undeclared even if several
    // outer scopes declare it.
    if (c->hiddenOuterVariableSet_.contains(name)) return nullptr;
  }
  return nullptr;
}

// An undeclared name and a variable stored with an empty type both give an empty string;
// isVariableDeclared tells them apart.
std::string Context::variableType(std::string_view name) const {
  const Context *scope = scopeDeclaringVariable(name);
  // The find cannot miss, because scopeDeclaringVariable returns a scope only when its type table
  // holds the name.
  return scope != nullptr ? scope->variableTypeTable_.find(name)->second : std::string();
}

std::string Context::sourcePathOfVariable(std::string_view name) const {
  const Context *scope = scopeDeclaringVariable(name);
  return scope != nullptr ? scope->sourcePath() : std::string();
}

bool Context::isVariableDeclared(std::string_view name) const { return scopeDeclaringVariable(name) != nullptr; }

void Context::noteVariableDeclarationLine(const std::string &name, std::int32_t line) {
  // Lines count from 1, and smaller values are ignored. The first line noted stays: after 4, a
  // later 9 changes nothing.
  if (line >= 1) variableLineTable_.try_emplace(name, line);
}

// Gives the names of this scope that code at the given place must not see, in the form
// setHiddenOuterVariables takes. Code in another file sees none of them.
NameSet Context::variablesHiddenFrom(const std::string &path, std::int32_t line) const {
  NameSet hidden;
  const bool sameFile = path == sourcePath();
  for (const auto &[name, type] : variableTypeTable_) {
    if (!sameFile) {
      hidden.insert(name);
      continue;
    }
    const auto found = variableLineTable_.find(name);
    if (line >= 1 && found != variableLineTable_.end() && found->second >= line) hidden.insert(name);
  }
  return hidden;
}

void Context::setHiddenOuterVariables(NameSet names) {
  // Replaces the earlier set instead of adding to it. Lookups from this scope and those inside it
  // may now answer differently, hence the clearing.
  hiddenOuterVariableSet_ = std::move(names);
  touchVariables();
  clearThreadTypeQueryCaches(this);
}

bool Context::isDeclaredInThisScope(std::string_view name) const {
  return variableTypeTable_.find(name) != variableTypeTable_.end();
}

// Looks outside this scope but inside the same function. For a block in a function, a name in the
// function's top scope gives true and a module variable gives false.
bool Context::isDeclaredInOuterBlock(std::string_view name) const {
  // A function boundary hides nothing of its own.
  if (functionBoundaryFlag_) return false;
  // Search up to and including the nearest function boundary.
  for (const Context *c = parent_.get(); c != nullptr; c = c->parent_.get()) {
    if (c->variableTypeTable_.find(name) != c->variableTypeTable_.end()) return true;
    // Tested after the table, so names declared in the boundary scope itself still count.
    if (c->functionBoundaryFlag_) return false;
  }
  // The root was reached.
  return false;
}

// Tells a captured local from a module variable. In a lambda inside f, a local of f gives true: it
// lies beyond the lambda's boundary and within f's. The lambda's own names and names outside all
// functions give false.
bool Context::isLocalOfEnclosingFunction(std::string_view name) const {
  const Context *declaring = scopeDeclaringVariable(name);
  if (declaring == nullptr) return false;
  // Declared in this function's own scopes (up to its boundary)?
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    // Compared before the boundary test below, so a variable that the boundary scope itself
    // declares counts as this function's own.
    if (c == declaring) return false;
    if (c->functionBoundaryFlag_) break;
  }
  // Beyond it: a local when a function boundary holds the declaring scope.
  for (const Context *c = declaring; c != nullptr; c = c->parent_.get()) {
    // The walk begins at the declaring scope, which may itself be a boundary, as it is for names
    // declared in a function's top scope.
    if (c->functionBoundaryFlag_) return true;
  }
  return false;
}

bool Context::isVarDeclaredVariable(std::string_view name) const {
  // The mark is searched by name along the whole chain; a nearer declaration without it does not
  // end the search.
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.varDeclaredVariableSet_; });
}

bool Context::isAutoTypedVariable(std::string_view name) const {
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.autoTypedVariableSet_; });
}

bool Context::isConstant(std::string_view name) const {
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.constantSet_; });
}

bool Context::isReadonlyVariable(std::string_view name) const {
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.readonlyVariableSet_; });
}

bool Context::isAtomicVariable(std::string_view name) const {
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.atomicVariableSet_; });
}

bool Context::isGenericTypeParameter(std::string_view name) const {
  if (name.empty()) return false;
  return chainHolds(this, name, [](const Context &c) -> const NameSet & { return c.genericParameterSet_; });
}

// An entry with an empty overload list does not count, and the search goes on outward.
bool Context::isFunction(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (auto found = c->functionOverloadTable_.find(name); found != c->functionOverloadTable_.end())
      if (!found->second.empty()) return true;
  return false;
}

bool Context::hasFunctionInfo(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (c->functionInfoTable_.find(name) != c->functionInfoTable_.end()) return true;
  return false;
}

// Scopes nested in a static one inherit the answer, and function boundaries do not stop the walk.
bool Context::isStaticScope() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (c->staticScopeFlag_) return true;
  return false;
}

bool Context::isConstructorScope() const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get())
    if (c->constructorScopeFlag_) return true;
  return false;
}

// Makes the same climb as declareVariable and asks only the nearest boundary, or the root if there
// is none. Inside a lambda, the parameters of the function around it give false.
bool Context::isParameterOfEnclosingFunction(std::string_view name) const {
  if (name.empty()) return false;
  const Context *scope = this;
  while (scope->parent_ && !scope->functionBoundaryFlag_) scope = scope->parent_.get();
  return scope->parameterSet_.find(name) != scope->parameterSet_.end();
}

bool Context::isEmptyListLiteralVariable(std::string_view name) const {
  for (const Context *c = this; c != nullptr; c = c->parent_.get()) {
    // The mark is tested before the declaration because the scope that carries it usually declares
    // the variable too; in the other order the mark would never be seen.
    if (c->emptyListVariableSet_.find(name) != c->emptyListVariableSet_.end()) return true;
    // A redeclaration in a nearer scope hides an outer empty-list variable.
    if (c->variableTypeTable_.find(name) != c->variableTypeTable_.end()) return false;
  }
  return false;
}

// ---- Function signature queries ------------------------------------------------------

namespace {

// Builds an overload to compare with, filling only the parameter types and the variadic parts. An
// index without its flag becomes -1, so an unused argument cannot affect the comparison.
FunctionOverload signatureProbe(const StringList &parameterTypes, bool positionalVariadic,
                                std::int32_t positionalVariadicIndex, bool namedVariadic,
                                std::int32_t namedVariadicIndex) {
  FunctionOverload probe;
  probe.parameterTypes = parameterTypes;
  probe.positionalVariadic = positionalVariadic;
  probe.positionalVariadicIndex = positionalVariadic ? positionalVariadicIndex : -1;
  probe.namedVariadic = namedVariadic;
  probe.namedVariadicIndex = namedVariadic ? namedVariadicIndex : -1;
  return probe;
}

} // namespace

// Asks this scope's own overloads only, so a function that merely redeclares an outer one is not
// reported; hasFunctionSignature includes the outer scopes.
bool Context::hasFunctionSignatureHere(const std::string &name, const StringList &parameterTypes,
                                       bool positionalVariadic, std::int32_t positionalVariadicIndex,
                                       bool namedVariadic, std::int32_t namedVariadicIndex) const {
  auto found = functionOverloadTable_.find(name);
  if (found == functionOverloadTable_.end()) return false;
  const FunctionOverload probe =
      signatureProbe(parameterTypes, positionalVariadic, positionalVariadicIndex, namedVariadic, namedVariadicIndex);
  for (const FunctionOverload &overload : found->second)
    if (FunctionOverload::sameSignature(*this, overload, probe)) return true;
  return false;
}

bool Context::hasFunctionSignature(const std::string &name, const StringList &parameterTypes,
                                   bool positionalVariadic, std::int32_t positionalVariadicIndex, bool namedVariadic,
                                   std::int32_t namedVariadicIndex) const {
  const FunctionOverload probe =
      signatureProbe(parameterTypes, positionalVariadic, positionalVariadicIndex, namedVariadic, namedVariadicIndex);
  // functionOverloads returns a new list, which the loop keeps alive until it ends. An outer
  // overload that an inner one replaced is no longer in it.
  for (const FunctionOverload &overload : functionOverloads(name))
    if (FunctionOverload::sameSignature(*this, overload, probe)) return true;
  return false;
}

bool Context::hasFunctionInfoHere(std::string_view name) const {
  return functionInfoTable_.find(name) != functionInfoTable_.end();
}

} // namespace zolv::compiler
