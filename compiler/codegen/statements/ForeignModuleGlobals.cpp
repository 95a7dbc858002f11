/*
 * Keeps a per-thread table of scopes that stand for another file's module variables and makes
 * those variables reachable as globals of the unit being compiled. A scope has to be registered
 * first; the queries then walk up the parents from a given scope to the nearest registered one and
 * yield null, false or no output when there is none. Declaring the globals and writing their
 * external lines go through one enumeration, so names, storage types and symbols agree between the
 * two.
 */
#include "compiler/codegen/statements/ForeignModuleGlobals.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"

#include <unordered_map>

namespace zolv::compiler {

namespace foreign_module_globals {

constexpr std::string_view kAutoTyped = "### auto typed var ###";

struct RegisteredScope {
  std::weak_ptr<Context> scope;
  std::unordered_set<std::string> untyped;

  bool expired() const { return scope.expired(); }
};

std::unordered_map<const Context *, RegisteredScope> &registeredScopes() {
  thread_local std::unordered_map<const Context *, RegisteredScope> scopes;
  return scopes;
}

// Looking up may change the table: an entry whose scope has died locks to null, differs from the
// address asked for and is erased. The returned pointer lasts only as long as its entry.
const RegisteredScope *registration(const Context *scope) {
  auto &scopes = registeredScopes();
  const auto found = scopes.find(scope);
  if (found == scopes.end()) return nullptr;
  if (found->second.scope.lock().get() == scope) return &found->second;
  scopes.erase(found);
  return nullptr;
}

bool isRegistered(const Context *scope) { return registration(scope) != nullptr; }

struct ForeignGlobal {
  std::string name;
  std::string valueType;
  std::string irType;
  std::string storageType;
  std::string symbol;
};

// The scope's own variables, as the declaring file lays them out.
template <class Visit>
void forEachForeignGlobal(const Context &scope, Visit &&visit) {
  OrderedNameMap<std::string> variables;
  Context::fileScopeVariables(scope, variables);
  const RegisteredScope *registered = registration(&scope);
  for (const auto &[name, recorded] : variables) {
    // Untyped variables are skipped here, so neither the context nor the written IR gets a global
    // for them.
    if (registered != nullptr && registered->untyped.contains(name)) continue;
    ForeignGlobal global;
    global.name = name;
    // A variable still carrying the auto-typed marker is laid out as an Int.
    global.valueType = recorded == kAutoTyped ? std::string("Int") : recorded;
    global.irType = irTypeOf(global.valueType);
    global.storageType = primitiveStorageType(global.valueType, global.irType);
    global.symbol = globalSymbolName(name, scope.sourcePath());
    visit(global);
  }
}

} // namespace foreign_module_globals

namespace fmg = foreign_module_globals;

void registerForeignModuleScope(const std::shared_ptr<Context> &scope, std::unordered_set<std::string> untyped) {
  if (!scope) return;
  auto &scopes = fmg::registeredScopes();
  // Dead entries go before the table grows.
  if (scopes.size() >= 256)
    for (auto it = scopes.begin(); it != scopes.end();) it = it->second.expired() ? scopes.erase(it) : std::next(it);
  // Registering a scope again replaces its untyped set. Live entries survive the sweep above, so
  // 256 is no upper limit.
  scopes[scope.get()] = {scope, std::move(untyped)};
}

const std::unordered_set<std::string> *untypedForeignModuleVariables(const Context &scope) {
  const Context *foreign = foreignModuleScopeOf(scope);
  const fmg::RegisteredScope *registered = foreign != nullptr ? fmg::registration(foreign) : nullptr;
  return registered != nullptr ? &registered->untyped : nullptr;
}

const Context *foreignModuleScopeOf(const Context &scope) {
  // With no registrations on this thread, the walk up the parents is spared.
  if (fmg::registeredScopes().empty()) return nullptr;
  for (const Context *c = &scope; c != nullptr; c = c->parent().get())
    if (fmg::isRegistered(c)) return c;
  return nullptr;
}

bool declareForeignModuleGlobals(ILGenContext &context, const Context &scope) {
  const Context *foreign = foreignModuleScopeOf(scope);
  if (foreign == nullptr) return false;
  fmg::forEachForeignGlobal(*foreign, [&](const fmg::ForeignGlobal &global) {
    context.declareGlobal(global.name, global.irType, global.symbol, global.storageType,
                          isUnsignedPrimitiveName(global.valueType));
    if (foreign->isVarDeclaredVariable(global.name)) context.markAtomic(global.name);
  });
  return true;
}

void writeForeignModuleGlobalDeclarations(std::ostream &out, const Context &scope,
                                          std::unordered_set<std::string> &declaredSymbols) {
  const Context *foreign = foreignModuleScopeOf(scope);
  if (foreign == nullptr) return;
  bool any = false;
  fmg::forEachForeignGlobal(*foreign, [&](const fmg::ForeignGlobal &global) {
    // The return leaves only the visitor, and the next variable follows. When a second copy from
    // the same file finds all symbols declared, it writes neither external lines nor the
    // dependency line.
    if (!declaredSymbols.insert(global.symbol).second) return;
    out << global.symbol << " = external global " << global.storageType << "\n";
    any = true;
  });
  // The declaring file's object defines them.
  if (any) out << kJitUnitDependencyComment << foreign->sourcePath() << "\n";
}

} // namespace zolv::compiler
