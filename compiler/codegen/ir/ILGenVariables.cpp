// ILGenContext: scoped variable tables, per-name facts and the loads and
// stores of a variable's storage.
#include "compiler/codegen/ir/ILGenContext.h"

#include <stdexcept>
#include <utility>

namespace zolv::compiler {

namespace ilgenvars {

// Innermost entry of a name in a stack of levels, or null.
template <class T>
const T *findInnermost(const std::vector<std::unordered_map<std::string, T>> &levels, const std::string &name) {
  // Walks from the back, where pushScope adds levels, so an inner declaration hides an outer one
  // of the same name. The pointer refers into the map and is good only until that entry is erased
  // or its level popped, so the callers here copy the value out at once.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    if (auto it = level->find(name); it != level->end()) return &it->second;
  return nullptr;
}

// Removes the entry from the innermost level that holds one.
template <class T>
void eraseInnermost(std::vector<std::unordered_map<std::string, T>> &levels, const std::string &name) {
  // Stops after the first level that held the name. An entry of the same name further out stays
  // and becomes the visible one again.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    if (level->erase(name) > 0) return;
}

// Drops the innermost level but keeps the outermost one, whatever the number of calls. The
// declaring and marking methods call back() without a check, so each stack must hold at least one
// level.
template <class T>
void popLevel(std::vector<T> &levels) {
  if (levels.size() >= 2) levels.pop_back();
}

std::string_view withoutZolvPrefix(std::string_view typeName) {
  // "zolv.Int" becomes "Int", while a name from another package keeps its qualifier and so matches
  // none of the primitive names it is compared with. The bare text "zolv." becomes empty.
  if (typeName.size() > 4 && typeName.starts_with("zolv.")) typeName.remove_prefix(5);
  return typeName;
}

// Gives the natural size in bytes of the storage type, because LLVM wants an explicit alignment on
// atomic loads and stores. Types not listed, such as i64, double and pointers, get 8.
std::uint32_t atomicAlignment(std::string_view storageType) {
  if (storageType == "i8") return 1;
  if (storageType == "i16") return 2;
  if (storageType == "i32" || storageType == "float") return 4;
  return 8;
}

// An empty storageType means that the variable is stored in its value type. The result refers into
// the argument, so the variable must outlive it.
const std::string &storageOf(const LocalVariable &variable) {
  return variable.storageType.empty() ? variable.valueType : variable.storageType;
}

// These are the integer types that are held as i64 once loaded. i64 is left out because it needs
// no conversion, and i1 because no conversion to or from it is offered here.
bool isNarrowInteger(std::string_view type) { return type == "i8" || type == "i16" || type == "i32"; }

// Builds the entry for locals and globals alike and fills in an omitted storage type, so entries
// made here have an empty storageType only when the value type is empty too.
LocalVariable makeVariable(const std::string &name, std::string valueType, std::string pointer,
                           std::string storageType, bool isUnsigned) {
  LocalVariable variable;
  // Must come before valueType is moved from on the next line. In the other order an omitted
  // storage type would be copied from a moved-from string.
  variable.storageType = storageType.empty() ? valueType : std::move(storageType);
  variable.valueType = std::move(valueType);
  variable.pointer = std::move(pointer);
  variable.isUnsigned = isUnsigned;
  variable.name = name;
  return variable;
}

}  // namespace ilgenvars

// ---- Scopes -----------------------------------------------------------------------------------

void ILGenContext::pushScope() {
  // The eight stacks grow and shrink together, so one index means the same scope in each;
  // orderedSnapshotVariables relies on this for localScopes_ and localOrder_. A new per-scope
  // table needs a line here and one in popScope.
  localScopes_.emplace_back();
  localOrder_.emplace_back();
  primitiveBufferScopes_.emplace_back();
  arrayFastPathScopes_.emplace_back();
  capturedVariableScopes_.emplace_back();
  knownIntegerScopes_.emplace_back();
  variableKindScopes_.emplace_back();
  atomicScopes_.emplace_back();
}

void ILGenContext::popScope() {
  // Everything declared or learned in the scope goes with its level, and outer entries that it hid
  // become visible again. On the outermost scope the call changes nothing, as popLevel keeps the
  // last level.
  ilgenvars::popLevel(localScopes_);
  ilgenvars::popLevel(localOrder_);
  ilgenvars::popLevel(primitiveBufferScopes_);
  ilgenvars::popLevel(arrayFastPathScopes_);
  ilgenvars::popLevel(capturedVariableScopes_);
  ilgenvars::popLevel(knownIntegerScopes_);
  ilgenvars::popLevel(variableKindScopes_);
  ilgenvars::popLevel(atomicScopes_);
}

// ---- Locals and module variables ----------------------------------------------------------

void ILGenContext::declareLocal(const std::string &name, std::string valueType, std::string pointer,
                                std::string storageType, bool isUnsigned) {
  // Has to run before the assignment below, which creates the entry. Declaring a name again in the
  // same scope replaces the variable but keeps its first place in the order, so the name is listed
  // once per level.
  if (!localScopes_.back().contains(name)) localOrder_.back().push_back(name);
  localScopes_.back()[name] = ilgenvars::makeVariable(name, std::move(valueType), std::move(pointer),
                                                      std::move(storageType), isUnsigned);
}

// Returns a copy, so later declarations or popped scopes do not affect the caller's variable. An
// unknown name throws; ask hasLocal first when the name may be a global.
LocalVariable ILGenContext::lookupLocal(const std::string &name) const {
  if (const LocalVariable *variable = ilgenvars::findInnermost(localScopes_, name)) return *variable;
  throw std::runtime_error("Unknown local: " + name);
}

bool ILGenContext::hasLocal(const std::string &name) const {
  return ilgenvars::findInnermost(localScopes_, name) != nullptr;
}

bool ILGenContext::hasLocalInCurrentScope(const std::string &name) const { return localScopes_.back().contains(name); }

// Writes to this context's own table only. The shared module globals are const and stay untouched,
// and an own entry of the same name takes precedence over them in lookupGlobal and in both
// snapshots.
void ILGenContext::declareGlobal(const std::string &name, std::string valueType, std::string pointer,
                                 std::string storageType, bool isUnsigned) {
  // A name that the module table already lists is not queued again. orderedSnapshotVariables walks
  // the module order first and then globalOrder_, so a second entry would make the variable appear
  // twice.
  if (!globals_.contains(name) && (moduleGlobals_ == nullptr || !moduleGlobals_->variables.contains(name)))
    globalOrder_.push_back(name);
  globals_[name] = ilgenvars::makeVariable(name, std::move(valueType), std::move(pointer), std::move(storageType),
                                           isUnsigned);
}

LocalVariable ILGenContext::lookupGlobal(const std::string &name) const {
  // The own table is asked first, so a global declared again here hides the module's variable of
  // that name.
  if (auto it = globals_.find(name); it != globals_.end()) return it->second;
  if (moduleGlobals_ != nullptr) {
    if (auto it = moduleGlobals_->variables.find(name); it != moduleGlobals_->variables.end()) return it->second;
  }
  throw std::runtime_error("Unknown global: " + name);
}

bool ILGenContext::hasGlobal(const std::string &name) const {
  return globals_.contains(name) || (moduleGlobals_ != nullptr && moduleGlobals_->variables.contains(name));
}

void ILGenContext::shareModuleGlobals(std::shared_ptr<const ModuleGlobals> globals) {
  // Sharing has to come before the first global is declared, since declareGlobal decides from
  // moduleGlobals_ whether a name enters globalOrder_. Sharing later could leave a name in both
  // orders.
  if (holdsAnyGlobal()) throw std::logic_error("Module globals shared after globals were declared");
  moduleGlobals_ = std::move(globals);
}

std::unordered_map<std::string, LocalVariable> ILGenContext::snapshotVariables() const {
  std::unordered_map<std::string, LocalVariable> snapshot;
  // The tables are laid over each other from weakest to strongest: module globals, own globals,
  // then local levels from outermost to innermost. Each assignment overwrites, so what remains for
  // a name is the variable visible at this point.
  if (moduleGlobals_ != nullptr) snapshot = moduleGlobals_->variables;
  for (const auto &[name, variable] : globals_) snapshot[name] = variable;
  for (const auto &level : localScopes_)
    for (const auto &[name, variable] : level) snapshot[name] = variable;
  return snapshot;
}

// Yields the same variables as snapshotVariables, but in declaration order instead of hash order,
// so whatever is produced from it does not depend on the map's iteration. Globals come first, then
// locals by level, and a name appears once, at the level whose declaration is visible.
std::vector<std::pair<std::string, LocalVariable>> ILGenContext::orderedSnapshotVariables() const {
  // Where each name ends up: the innermost level that declares it, else the globals.
  const auto isShadowedBelow = [&](const std::string &name, std::size_t level) {
    // With levels {a, b} and {a}, the outer a is skipped because level 1 declares it too, and the
    // result is b from level 0 followed by a from level 1.
    for (std::size_t inner = level + 1; inner < localScopes_.size(); ++inner)
      if (localScopes_[inner].contains(name)) return true;
    return false;
  };
  std::vector<std::pair<std::string, LocalVariable>> snapshot;
  const auto addGlobal = [&](const std::string &name) {
    // A global hidden by a local at any level is left out here; the local loop below adds that
    // name instead.
    bool local = false;
    for (const auto &level : localScopes_) local = local || level.contains(name);
    if (local) return;
    const auto own = globals_.find(name);
    // Names from globalOrder_ are found in globals_, so the module table is reached only for names
    // out of moduleGlobals_->order. Even for those, an own declaration supplies the variable, at
    // the module's position in the order.
    snapshot.emplace_back(name, own != globals_.end() ? own->second : moduleGlobals_->variables.at(name));
  };
  if (moduleGlobals_ != nullptr)
    for (const std::string &name : moduleGlobals_->order) addGlobal(name);
  for (const std::string &name : globalOrder_) addGlobal(name);
  for (std::size_t level = 0; level < localScopes_.size(); ++level)
    for (const std::string &name : localOrder_[level])
      if (!isShadowedBelow(name, level)) snapshot.emplace_back(name, localScopes_[level].at(name));
  return snapshot;
}

// Hides the surrounding function's names for as long as this object lives. The name tables are
// swapped for fresh ones holding a single empty level, which is the least that back() and popLevel
// need. The context is kept by pointer and must outlive the scope object.
ILGenContext::ForeignNameScope::ForeignNameScope(ILGenContext &context) : context_(&context) {
  localScopes_ = std::exchange(context.localScopes_, std::vector<Level<LocalVariable>>(1));
  localOrder_ = std::exchange(context.localOrder_, std::vector<std::vector<std::string>>(1));
  primitiveBufferScopes_ =
      std::exchange(context.primitiveBufferScopes_, std::vector<Level<PrimitiveBufferInfo>>(1));
  arrayFastPathScopes_ = std::exchange(context.arrayFastPathScopes_, std::vector<Level<ArrayFastPathInfo>>(1));
  capturedVariableScopes_ =
      std::exchange(context.capturedVariableScopes_, std::vector<Level<CapturedVariableInfo>>(1));
  knownIntegerScopes_ = std::exchange(context.knownIntegerScopes_, std::vector<Level<std::int64_t>>(1));
  variableKindScopes_ = std::exchange(context.variableKindScopes_, std::vector<Level<std::uint8_t>>(1));
  // Globals are copied rather than swapped out, so they stay visible inside the scope. The copy
  // lets the destructor drop whatever globals are declared in the meantime.
  globals_ = context.globals_;
  globalOrder_ = context.globalOrder_;
  moduleGlobals_ = context.moduleGlobals_;
}

ILGenContext::ForeignNameScope::~ForeignNameScope() {
  ILGenContext &context = *context_;
  // Whole stacks are put back, so levels still open in these tables when the scope ends, for
  // example after an exception, vanish with the temporary stacks.
  context.localScopes_ = std::move(localScopes_);
  context.localOrder_ = std::move(localOrder_);
  context.primitiveBufferScopes_ = std::move(primitiveBufferScopes_);
  context.arrayFastPathScopes_ = std::move(arrayFastPathScopes_);
  context.capturedVariableScopes_ = std::move(capturedVariableScopes_);
  context.knownIntegerScopes_ = std::move(knownIntegerScopes_);
  context.variableKindScopes_ = std::move(variableKindScopes_);
  // Table and order are restored as a pair. Restoring only one would leave names in globalOrder_
  // without an entry in globals_, or the reverse.
  context.globals_ = std::move(globals_);
  context.globalOrder_ = std::move(globalOrder_);
  context.moduleGlobals_ = std::move(moduleGlobals_);
}

// ---- Facts about names --------------------------------------------------------------------

void ILGenContext::markAtomic(const std::string &name) { atomicScopes_.back().insert(name); }

bool ILGenContext::isAtomic(const std::string &name) const {
  // A mark at any level counts, so a name marked in an outer scope is still atomic in nested ones.
  // The marks shared through moduleGlobals_ are asked last.
  for (const auto &level : atomicScopes_)
    if (level.contains(name)) return true;
  return moduleGlobals_ != nullptr && moduleGlobals_->atomic.contains(name);
}

void ILGenContext::setVariableKind(const std::string &name, std::uint8_t kind) {
  // Stored in the innermost level even when the name was declared further out, so the kind set in
  // a nested scope ends with it and the outer kind returns. An empty name is ignored.
  if (!name.empty()) variableKindScopes_.back()[name] = kind;
}

std::uint8_t ILGenContext::variableKind(const std::string &name) const {
  const std::uint8_t *kind = ilgenvars::findInnermost(variableKindScopes_, name);
  // 0 stands for no known kind, both for a name never set and for one cleared by
  // resetVariableKinds.
  return kind == nullptr ? 0 : *kind;
}

// Makes variableKind answer 0 for every name without touching the outer levels. Zeros in the
// innermost level cover the outer entries, and popScope uncovers them again. With {x: 3} outside
// and {y: 2} inside, the inner level becomes {x: 0, y: 0}; after the pop, x is 3 again.
void ILGenContext::resetVariableKinds() {
  if (variableKindScopes_.empty()) variableKindScopes_.emplace_back();
  auto &innermost = variableKindScopes_.back();
  // The bound leaves out the innermost level itself, so no map is inserted into while it is being
  // iterated. Entries already there are kept by try_emplace and zeroed by the loop after it.
  for (std::size_t level = 0; level + 1 < variableKindScopes_.size(); ++level)
    for (const auto &entry : variableKindScopes_[level]) innermost.try_emplace(entry.first, 0);
  for (auto &entry : innermost) entry.second = 0;
}

void ILGenContext::setOwnedTextAppend(const std::string &name, const std::string &pointer, std::string stateSlot) {
  // Held per name and not per scope, so popScope does not remove it; it stays until
  // clearOwnedTextAppend or until another call replaces it.
  ownedTextAppends_[name] = {pointer, std::move(stateSlot)};
}

void ILGenContext::clearOwnedTextAppend(const std::string &name) { ownedTextAppends_.erase(name); }

bool ILGenContext::hasOwnedTextAppend(const std::string &name) const { return ownedTextAppends_.contains(name); }

std::string ILGenContext::ownedTextAppendState(const std::string &name, const std::string &pointer) const {
  const auto found = ownedTextAppends_.find(name);
  // The name alone is not enough: a variable that shadows the recorded one has the same name but
  // other storage. Comparing the pointer keeps it from receiving the other variable's state slot.
  // An empty result means there is none.
  if (found == ownedTextAppends_.end() || found->second.first != pointer) return {};
  return found->second.second;
}

void ILGenContext::setKnownIntegerValue(const std::string &name, std::int64_t value) {
  knownIntegerScopes_.back()[name] = value;
}

bool ILGenContext::tryGetKnownIntegerValue(const std::string &name, std::int64_t &value) const {
  const std::int64_t *known = ilgenvars::findInnermost(knownIntegerScopes_, name);
  // On failure the output argument keeps its former value, so callers must test the result. A
  // sentinel would not do, as any 64-bit integer can be a known value.
  if (known == nullptr) return false;
  value = *known;
  return true;
}

void ILGenContext::forgetKnownIntegerValue(const std::string &name) {
  // Clears every level, unlike eraseInnermost. If only the innermost entry went, a value recorded
  // in an outer scope would show through and be taken as still known.
  for (auto &level : knownIntegerScopes_) level.erase(name);
}

void ILGenContext::bindPrimitiveBuffer(const std::string &name, const PrimitiveBufferInfo &info) {
  primitiveBufferScopes_.back()[name] = info;
}

bool ILGenContext::lookupPrimitiveBuffer(const std::string &name, PrimitiveBufferInfo &info) const {
  const PrimitiveBufferInfo *found = ilgenvars::findInnermost(primitiveBufferScopes_, name);
  if (found == nullptr) return false;
  info = *found;
  return true;
}

bool ILGenContext::hasPrimitiveBuffer(const std::string &name) const {
  return ilgenvars::findInnermost(primitiveBufferScopes_, name) != nullptr;
}

void ILGenContext::forgetPrimitiveBuffer(const std::string &name) {
  // Removes one binding only, so a buffer bound to the same name in an outer scope becomes visible
  // again.
  ilgenvars::eraseInnermost(primitiveBufferScopes_, name);
}

bool ILGenContext::isPrimitiveBufferInCurrentScope(const std::string &name) const {
  return !primitiveBufferScopes_.empty() && primitiveBufferScopes_.back().count(name) != 0;
}

void ILGenContext::markPrimitiveBufferObjectMayExist(const std::string &name) {
  for (auto level = primitiveBufferScopes_.rbegin(); level != primitiveBufferScopes_.rend(); ++level) {
    auto found = level->find(name);
    if (found == level->end()) continue;
    // Changes the visible binding in place and leaves hidden outer ones alone. If the name has no
    // binding the call does nothing.
    found->second.objectMayExist = true;
    return;
  }
}

void ILGenContext::bindArrayFastPath(const std::string &name, const ArrayFastPathInfo &info) {
  arrayFastPathScopes_.back()[name] = info;
}

bool ILGenContext::lookupArrayFastPath(const std::string &name, ArrayFastPathInfo &info) const {
  const ArrayFastPathInfo *found = ilgenvars::findInnermost(arrayFastPathScopes_, name);
  if (found == nullptr) return false;
  info = *found;
  return true;
}

void ILGenContext::forgetArrayFastPath(const std::string &name) { ilgenvars::eraseInnermost(arrayFastPathScopes_, name); }

// Lowers what is known about the smallest value and never raises it. With a known minimum of 10, a
// bound of 4 makes it 4, a bound of 12 leaves 10, and hasBound false drops the knowledge
// altogether.
void ILGenContext::weakenArrayFastPathBound(const std::string &name, bool hasBound, std::int64_t bound) {
  // Covers each level, not only the visible one, because a hidden outer entry comes back after
  // popScope and must not return with a minimum that is too high.
  for (auto &level : arrayFastPathScopes_) {
    const auto it = level.find(name);
    if (it == level.end() || !it->second.hasKnownMinimum) continue;
    if (hasBound && bound >= it->second.knownMinimum) continue;
    if (hasBound) {
      it->second.knownMinimum = bound;
    } else {
      it->second.hasKnownMinimum = false;
      it->second.knownMinimum = 0;
    }
  }
}

void ILGenContext::bindCapturedVariable(const std::string &name, const CapturedVariableInfo &info) {
  capturedVariableScopes_.back()[name] = info;
}

bool ILGenContext::lookupCapturedVariable(const std::string &name, CapturedVariableInfo &info) const {
  const CapturedVariableInfo *found = ilgenvars::findInnermost(capturedVariableScopes_, name);
  if (found == nullptr) return false;
  info = *found;
  return true;
}

bool ILGenContext::hasCapturedVariable(const std::string &name) const {
  return ilgenvars::findInnermost(capturedVariableScopes_, name) != nullptr;
}

bool ILGenContext::hasCapturedVariableInCurrentScope(const std::string &name) const {
  // Asks about the innermost level alone, so a capture bound further out gives false here while
  // hasCapturedVariable gives true.
  return capturedVariableScopes_.back().contains(name);
}

void ILGenContext::recordArraySize(const std::string &name, const std::string &value) {
  // Kept in one flat table, so sizes outlive the scope they were recorded in and a later record
  // for the name replaces the earlier. Empty names or values are dropped, hence knownArraySize
  // never reports an empty size.
  if (!name.empty() && !value.empty()) arraySizes_[name] = value;
}

bool ILGenContext::knownArraySize(const std::string &name, std::string &value) const {
  auto it = arraySizes_.find(name);
  if (it == arraySizes_.end()) return false;
  value = it->second;
  return true;
}

// ---- Storage ------------------------------------------------------------------------------

std::string primitiveStorageType(std::string_view typeName, std::string_view irValueType) {
  // Chooses the type a value has in memory, which can be narrower than the one it is computed in.
  // "zolv.Short" with irValueType "i64" gives "i16"; names not listed, such as Double, are stored
  // as irValueType.
  const std::string_view name = ilgenvars::withoutZolvPrefix(typeName);
  if (name == "Byte" || name == "SByte") return "i8";
  if (name == "Short" || name == "UShort" || name == "CodeUnit") return "i16";
  if (name == "Int" || name == "Char" || name == "UInt") return "i32";
  if (name == "Long" || name == "ULong") return "i64";
  if (name == "Float") return "float";
  return std::string(irValueType);
}

// Decides between zero and sign extension when a narrow value is loaded. Byte is unsigned and
// SByte is its signed counterpart; Char is unsigned although it is stored as i32 like Int.
bool isUnsignedPrimitiveName(std::string_view typeName) {
  const std::string_view name = ilgenvars::withoutZolvPrefix(typeName);
  return name == "Byte" || name == "Char" || name == "UInt" || name == "UShort" || name == "CodeUnit" ||
         name == "ULong";
}

// Loads in the storage type and then widens to the value type, which can take two instructions. A
// signed i16 variable at %x gives "%t5 = load i16, i16* %x" and then "%t6 = sext i16 %t5 to i64",
// and the result names %t6.
ILValue ILGenContext::emitLocalLoad(const LocalVariable &variable, bool atomic) {
  const std::string &storage = ilgenvars::storageOf(variable);
  std::string temporary = newTemporary();
  if (atomic)
    emit(temporary + " = load atomic " + storage + ", " + storage + "* " + variable.pointer + " seq_cst, align " +
         std::to_string(ilgenvars::atomicAlignment(storage)));
  else
    emit(temporary + " = load " + storage + ", " + storage + "* " + variable.pointer);
  return widenFromStorage(variable, makeILValue(storage, std::move(temporary)));
}

void ILGenContext::emitLocalStore(const LocalVariable &variable, ILValue value, bool atomic) {
  const std::string &storage = ilgenvars::storageOf(variable);
  // Has to precede the store, because the conversion emits an instruction of its own whose
  // temporary the store then uses.
  value = narrowToStorage(variable, std::move(value));
  if (atomic)
    emit("store atomic " + storage + " " + value.value + ", " + storage + "* " + variable.pointer + " seq_cst, align " +
         std::to_string(ilgenvars::atomicAlignment(storage)));
  else
    emit("store " + storage + " " + value.value + ", " + storage + "* " + variable.pointer);
}

ILValue ILGenContext::widenFromStorage(const LocalVariable &variable, ILValue loaded) {
  const std::string &storage = ilgenvars::storageOf(variable);
  // Guards against a value that was not read in the variable's storage type; an extension written
  // with the wrong source type would be invalid IR.
  if (loaded.type != storage) throw std::runtime_error("Invalid local storage value " + loaded.type + " for " + storage);
  if (variable.valueType == storage) return loaded;
  if (variable.valueType == "i64" && ilgenvars::isNarrowInteger(storage)) {
    std::string temporary = newTemporary();
    // The signedness matters only here. The i8 bits of 200 become 200 with zext but -56 with sext.
    emit(temporary + " = " + (variable.isUnsigned ? "zext " : "sext ") + storage + " " + loaded.value + " to i64");
    return makeILValue("i64", std::move(temporary));
  }
  if (variable.valueType == "double" && storage == "float") {
    std::string temporary = newTemporary();
    emit(temporary + " = fpext float " + loaded.value + " to double");
    return makeILValue("double", std::move(temporary));
  }
  // Failing beats returning a value whose type disagrees with valueType, which later instructions
  // would be built on.
  throw std::runtime_error("Unsupported local storage conversion for '" + variable.name + "' from " + storage +
                           " to " + variable.valueType);
}

ILValue ILGenContext::narrowToStorage(const LocalVariable &variable, ILValue value) {
  const std::string &storage = ilgenvars::storageOf(variable);
  // Compares the type of the value itself and not the variable's valueType, so a value that
  // already has the storage type is stored unchanged.
  if (value.type == storage) return value;
  if (value.type == "i64" && ilgenvars::isNarrowInteger(storage)) {
    std::string temporary = newTemporary();
    // Keeps the low bits, which serves signed and unsigned variables alike: 300 stored as i8
    // becomes 44. Nothing here checks the range.
    emit(temporary + " = trunc i64 " + value.value + " to " + storage);
    return makeILValue(storage, std::move(temporary));
  }
  if (value.type == "double" && storage == "float") {
    std::string temporary = newTemporary();
    emit(temporary + " = fptrunc double " + value.value + " to float");
    return makeILValue("float", std::move(temporary));
  }
  throw std::runtime_error("Unsupported local storage conversion for '" + variable.name + "' from " + value.type +
                           " to " + storage);
}

}  // namespace zolv::compiler
