// ILGenContext: the state of one IR function while its body is written. The
// function, class, file and chunk generators create one per body, over the
// module's output stream, and make it the thread's current context; every
// expression and statement generator reaches it through currentILGenContext()
// and writes the body through it: instruction and label lines, temporaries
// and labels, scoped variable tables, string constant references, and the
// loop, cleanup and exception-handler stacks of structured control flow.
//
// Faults of the generators themselves (unknown local, missing error target,
// null stream, unsupported storage conversion) are std::runtime_error; faults
// of the program are CompilerException.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zolv::compiler {

class Token;
struct MethodOverload;

namespace zir {
class ModuleOutputStream;
}

// One named variable: a local or a module variable.
struct LocalVariable {
  std::string valueType;    // what loads deliver and stores accept: "i64", "double", "i1", "i8*"
  std::string pointer;      // storage address: an alloca temporary or a global symbol
  std::string storageType;  // the memory cell's type; the value type when declared without one
  bool isUnsigned = false;  // widening zero-extends
  std::string name;         // the source name, for messages
};

// The top-level variables of a file as every function of its module sees
// them, made once and shared: the variables, their declaration order and
// those accessed atomically.
struct ModuleGlobals {
  std::unordered_map<std::string, LocalVariable> variables;
  std::vector<std::string> order;
  std::unordered_set<std::string> atomic;
};

// A local holding a primitive list or buffer whose elements are directly addressable.
struct PrimitiveBufferInfo {
  std::string elementTypeName;
  std::string elementIrType;
  std::string dataPointer;
  std::string lengthValue;
  std::int64_t knownLength = -1;
  bool isUnsigned = false;
  bool isFloatingPoint = false;
  bool isBoolean = false;
  bool hasKnownMinimum = false;
  std::int64_t knownMinimum = 0;
  bool isNDArrayBuffer = false;
  std::string ndArrayTypeName;
  std::string sumValue;
  std::string listType;  // the variable's list type: its Sync form chooses the Sync natives
  // The list object may have been built and stored in the slot on some path
  // (inside a branch): every later use takes the guarded materialisation,
  // and nothing reads the buffer inline, since the object may have changed.
  bool objectMayExist = false;
};

// A local Array whose raw data pointer and size were fetched once.
struct ArrayFastPathInfo {
  std::string elementTypeName;
  std::string elementIrType;
  std::string dataPointer;
  std::string lengthValue;
  bool isUnsigned = false;
  bool isFloatingPoint = false;
  bool isBoolean = false;
  bool hasKnownMinimum = false;
  std::int64_t knownMinimum = 0;
  // The array may have no inline buffer (a synchronised one, one of runtime
  // values, null): the data pointer may be null and the size is then 0. An
  // array constructed in place always has its buffer.
  bool mayLackBuffer = true;
};

// A name captured by a lambda and kept in a cell object.
struct CapturedVariableInfo {
  std::string valueType;
  std::string cellValue;
};

// The address of one string constant, cached within a basic block.
struct CachedStringConstant {
  std::int32_t index = -1;
  std::string temporary;
};

class ILGenContext {
  template <class T>
  using Level = std::unordered_map<std::string, T>;

public:
  struct LoopInfo {
    std::string breakLabel;
    std::string continueLabel;
    std::uint64_t cleanupDepth = 0;  // cleanups enclosing the loop
  };
  struct CleanupEntry {
    // Writes the cleanup's IR; true when that code ended the current block.
    std::function<bool()> action;
    std::uint64_t handlerCount = 0;  // exception handlers in force while it runs
  };

  // Pushes one level on every scope stack; pops it when destroyed.
  class ScopeGuard {
  public:
    explicit ScopeGuard(ILGenContext &context);
    ~ScopeGuard();
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;

  private:
    ILGenContext *context_;
  };

  // The stream is not owned; when it is a zir::ModuleOutputStream, lines go
  // to it whole.
  explicit ILGenContext(std::ostream *stream);
  ~ILGenContext();
  ILGenContext(const ILGenContext &) = delete;
  ILGenContext &operator=(const ILGenContext &) = delete;

  // ---- Writing ----------------------------------------------------------------------
  // One instruction line, without indentation or line end.
  void emit(std::string line);
  // A "declare" line for a function the body calls: the module keeps it
  // unless it defines the function itself. Over a stream that is no module
  // stream (a trial body) nothing is written.
  void declareCalledFunction(std::string line);
  std::string newTemporary();
  std::string newLabel(std::string_view prefix);
  // Starts a basic block; an open block left empty falls through to it.
  void emitLabel(const std::string &label);
  const std::string &currentBlockLabel() const { return currentBlock_; }
  // Records that the current block begins where a pending-error test found
  // no error; pendingErrorKnownClear holds while the block goes on without a
  // call (only a call can leave an error pending).
  void markPendingErrorClear() {
    pendingClearBlock_ = currentBlock_;
    callSinceClear_ = false;
  }
  bool pendingErrorKnownClear() const { return !callSinceClear_ && currentBlock_ == pendingClearBlock_; }
  // Records that the "i1" value, just returned by a call, is true exactly
  // when no error is pending; a test before the block's next call branches
  // on it instead of loading the pending-error word.
  void markPendingErrorClearIf(const std::string &value) {
    pendingClearValue_ = value;
    pendingClearValueBlock_ = currentBlock_;
    callSinceClearValue_ = false;
  }
  // That value while it holds, else empty.
  std::string pendingErrorClearValue() const {
    return !callSinceClearValue_ && currentBlock_ == pendingClearValueBlock_ ? pendingClearValue_ : std::string();
  }
  // After a pending-error test: a branch to the innermost handler, else to
  // the error target, else "unreachable".
  void emitBranchToErrorHandler();
  // The value unchanged when its type is "i1"; otherwise a TypeError at the token.
  ILValue requireBooleanCondition(ILValue value, const std::shared_ptr<Token> &token);

  // ---- Error routing, loops and cleanups ----------------------------------------------
  void setErrorTarget(std::string label) { errorTarget_ = std::move(label); }
  void clearErrorTarget() { errorTarget_.clear(); }
  const std::string &errorTarget() const;
  bool hasErrorTarget() const { return !errorTarget_.empty(); }
  void pushExceptionHandler(std::string label) { exceptionHandlers_.push_back(std::move(label)); }
  void popExceptionHandler();
  const std::string &currentExceptionHandler() const;
  bool hasExceptionHandler() const { return !exceptionHandlers_.empty(); }

  void pushLoop(std::string breakLabel, std::string continueLabel);
  void popLoop();
  bool isInLoop() const { return !loops_.empty(); }
  std::string currentBreakLabel() const;
  std::string currentContinueLabel() const;
  std::uint64_t loopCleanupDepth() const;

  void pushCleanup(std::function<bool()> action);
  void popCleanup();
  // Runs the active cleanups above the target depth, innermost first; true
  // when one of them ended the block.
  bool emitCleanupsDownTo(std::uint64_t targetDepth);

  // ---- Flags and prefix ---------------------------------------------------------------
  void setTopLevelGlobals(bool value) { topLevelGlobals_ = value; }
  bool topLevelGlobals() const { return topLevelGlobals_; }
  void setTopLevelBlock(bool value) { topLevelBlock_ = value; }
  bool isTopLevelBlock() const { return topLevelBlock_; }
  void setModulePrefix(std::string prefix) { modulePrefix_ = std::move(prefix); }
  const std::string &modulePrefix() const { return modulePrefix_; }

  // ---- Scopes and variables -----------------------------------------------------------
  void pushScope();
  void popScope();
  bool isInNestedScope() const { return localScopes_.size() > 1; }

  void declareLocal(const std::string &name, std::string valueType, std::string pointer, std::string storageType,
                    bool isUnsigned);
  LocalVariable lookupLocal(const std::string &name) const;
  bool hasLocal(const std::string &name) const;
  bool hasLocalInCurrentScope(const std::string &name) const;
  void declareGlobal(const std::string &name, std::string valueType, std::string pointer, std::string storageType,
                     bool isUnsigned);
  LocalVariable lookupGlobal(const std::string &name) const;
  bool hasGlobal(const std::string &name) const;
  // Shared globals seen under those declared one by one (which win), as if
  // each had been declared and, when atomic, marked so at the outermost
  // level. Only before any global is declared or shared.
  void shareModuleGlobals(std::shared_ptr<const ModuleGlobals> globals);
  bool holdsAnyGlobal() const { return moduleGlobals_ != nullptr || !globals_.empty(); }
  // Globals, then every locals level from the outermost, inner entries winning.
  std::unordered_map<std::string, LocalVariable> snapshotVariables() const;
  // The same variables in a fixed order: the globals in declaration order,
  // then each locals level from the outermost inward, in declaration order;
  // a name shadowed by an inner level appears only there.
  std::vector<std::pair<std::string, LocalVariable>> orderedSnapshotVariables() const;

  // While a value that belongs to another scope is generated (a default
  // argument written in the callee's declaration): the calling function's
  // locals and their per-name facts are out of sight behind one empty level,
  // and globals declared meanwhile replace those of the same name. The
  // destructor brings everything back as it was.
  class ForeignNameScope {
  public:
    explicit ForeignNameScope(ILGenContext &context);
    ~ForeignNameScope();
    ForeignNameScope(const ForeignNameScope &) = delete;
    ForeignNameScope &operator=(const ForeignNameScope &) = delete;

  private:
    ILGenContext *context_;
    std::vector<Level<LocalVariable>> localScopes_;
    std::vector<std::vector<std::string>> localOrder_;
    std::vector<Level<PrimitiveBufferInfo>> primitiveBufferScopes_;
    std::vector<Level<ArrayFastPathInfo>> arrayFastPathScopes_;
    std::vector<Level<CapturedVariableInfo>> capturedVariableScopes_;
    std::vector<Level<std::int64_t>> knownIntegerScopes_;
    std::vector<Level<std::uint8_t>> variableKindScopes_;
    std::unordered_map<std::string, LocalVariable> globals_;
    std::vector<std::string> globalOrder_;
    std::shared_ptr<const ModuleGlobals> moduleGlobals_;
  };

  void markAtomic(const std::string &name);
  bool isAtomic(const std::string &name) const;
  void setVariableKind(const std::string &name, std::uint8_t kind);
  std::uint8_t variableKind(const std::string &name) const;
  void resetVariableKinds();
  void setKnownIntegerValue(const std::string &name, std::int64_t value);
  bool tryGetKnownIntegerValue(const std::string &name, std::int64_t &value) const;
  void forgetKnownIntegerValue(const std::string &name);
  void bindPrimitiveBuffer(const std::string &name, const PrimitiveBufferInfo &info);
  bool lookupPrimitiveBuffer(const std::string &name, PrimitiveBufferInfo &info) const;
  bool hasPrimitiveBuffer(const std::string &name) const;
  void forgetPrimitiveBuffer(const std::string &name);
  // The innermost record of the name lives in the innermost scope level.
  bool isPrimitiveBufferInCurrentScope(const std::string &name) const;
  // Sets objectMayExist on the innermost record of the name.
  void markPrimitiveBufferObjectMayExist(const std::string &name);
  void bindArrayFastPath(const std::string &name, const ArrayFastPathInfo &info);
  bool lookupArrayFastPath(const std::string &name, ArrayFastPathInfo &info) const;
  void forgetArrayFastPath(const std::string &name);
  // A store of an element whose lower bound is bound (none: hasBound false)
  // into the name's array: every record of the name, in every scope level,
  // keeps the smaller bound or loses it, so that no record found later
  // claims a bound a stored element falls below.
  void weakenArrayFastPathBound(const std::string &name, bool hasBound, std::int64_t bound);
  void bindCapturedVariable(const std::string &name, const CapturedVariableInfo &info);
  bool lookupCapturedVariable(const std::string &name, CapturedVariableInfo &info) const;
  bool hasCapturedVariable(const std::string &name) const;
  bool hasCapturedVariableInCurrentScope(const std::string &name) const;
  void recordArraySize(const std::string &name, const std::string &value);
  bool knownArraySize(const std::string &name, std::string &value) const;
  // A String local that the loop being generated only appends to (s += t and
  // no other mention): its appends go through the "[2 x i64]*" state slot
  // (the text's length, the size of the block the loop made; 0 until then).
  // Keyed by the name and the storage of the local it was set up for.
  void setOwnedTextAppend(const std::string &name, const std::string &pointer, std::string stateSlot);
  void clearOwnedTextAppend(const std::string &name);
  bool hasOwnedTextAppend(const std::string &name) const;
  // The state slot, or empty when the name's appends are not the loop's own
  // or `pointer` is another local's storage.
  std::string ownedTextAppendState(const std::string &name, const std::string &pointer) const;

  // Loads widen from the storage type to the value type; stores narrow.
  ILValue emitLocalLoad(const LocalVariable &variable, bool atomic);
  void emitLocalStore(const LocalVariable &variable, ILValue value, bool atomic);
  ILValue widenFromStorage(const LocalVariable &variable, ILValue loaded);
  ILValue narrowToStorage(const LocalVariable &variable, ILValue value);

  // ---- String constants ---------------------------------------------------------------
  // ("i8*", temporary holding the text's address), reused within one block.
  ILValue stringConstant(std::string_view text);

  // ---- Test time-out polls of loop back edges -----------------------------------------
  void emitLoopTimeoutPoll();
  // A cancel goes to `cancelTarget` when given (the entry poll of a method
  // whose frame is not pushed yet), else to the error handler.
  void emitTestTimeoutPollCall(const std::string &cancelTarget = {});

  // ---- Per-function switches (read and set by the generators) -------------------------
  bool callTracking = true;         // the function enters and leaves a run-time call frame
  bool stackChecked = false;        // without a frame, the function tests the machine stack on entry
  bool pendingErrorChecks = true;   // pending-error tests are written
  bool testTimeoutPolling = false;  // loop back edges poll the test time-out
  std::string loopPollCounter;      // the i32 slot counting back edges; empty: poll every edge
  bool bindsCallLocals = false;     // locals are bound for run-time frame inspection
  // The constructor entry of an object just made at a site of its own class
  // (unset slots, no first writes; no one else holds it yet). `freshPlan`:
  // the body's leading statements that each write one slot of `this` (the
  // statement, the slot's offset); while the next of them is emitted, the
  // write to its slot (freshWriteOffset) is known to be the object's next
  // one. `freshWrites` holds the slots written so far (offset, kind) in
  // order. The first other statement, or a planned one whose write took
  // another road, ends it (freshObject false).
  bool freshObject = false;
  std::vector<std::pair<const void *, std::uint64_t>> freshPlan;
  std::size_t freshNext = 0;
  std::uint64_t freshWriteOffset = 0;
  bool freshWriteDone = false;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> freshWrites;
  // In a constructor whose body calls super(...): what the prologue leaves
  // to write right after that call (the initial values of fields the parent
  // declares too); the call's lowering runs it once and clears it.
  std::function<void()> afterParentConstructor;
  // The "i8*" of the function's own call frame when it pushed one
  // (emitFrameEntry): a call site stores its position there (empty: the
  // position goes through Zolv_updateCurrentCallSite).
  std::string framePointer;
  // The thread's frame depth as it was before the push ("i32") and the
  // "i32*" of the depth word: an exit pops the frame by storing the one into
  // the other (empty: Zolv_exitCall pops it).
  std::string frameDepth;
  std::string frameDepthAddress;
  // Whether the function's "%pending_word" lines were written: the word's
  // offset, its flat address, its segment address.
  bool pendingWordOffsetWritten = false;
  bool pendingWordWritten = false;
  bool pendingWordSegmentWritten = false;
  // The label of the refused stack check while the check waits for the
  // first statement that may call (emitDeferredStackCheck); empty otherwise.
  std::string deferredStackCheckRefusal;
  // The "i8*" whose address stands for the stack pointer in a deferred test
  // (empty: the test makes its own).
  std::string stackProbe;
  // The function body's statements while its stack check is deferred: only
  // that sequence writes the check.
  const void *deferredStackCheckBody = nullptr;
  // A leaf without a frame whose only raise sites are its own: each site
  // enters the frame the function would have had, at the site's position,
  // and records in lazyFrameSlot ("i1*") that the error exit leaves it.
  std::string lazyFrameName;
  std::string lazyFramePath;
  std::string lazyFrameSlot;
  // A self-recursive function without a frame whose result is a 32-bit
  // integer has its body in a copy of its own that returns the "i32"
  // itself (narrowBodySymbol); the function's own symbol (narrowSelfSymbol)
  // widens it. Calls of itself call the copy, so the optimiser sees the
  // recursion in the result's own width. Empty: no copy.
  std::string narrowSelfSymbol;
  // Calls of user functions whose result is a reference (an object, a
  // string) emitted so far: a loop whose body made one zeroes the dead stack
  // before its next step (emitDeadStackClear).
  std::uint64_t referenceResultCalls = 0;
  std::string narrowBodySymbol;
  bool narrowResultUnsigned = false;
  // The copy takes each argument as its low 32 bits (all are Int or UInt).
  bool narrowParameters = false;
  std::int64_t expressionNesting = 0;

private:
  std::ostream *stream_;
  zir::ModuleOutputStream *moduleStream_;
  std::uint32_t temporaryCounter_ = 0;
  std::uint32_t labelCounter_ = 0;
  std::vector<Level<LocalVariable>> localScopes_;
  std::vector<std::vector<std::string>> localOrder_;  // per level, names in declaration order
  std::vector<Level<PrimitiveBufferInfo>> primitiveBufferScopes_;
  std::vector<Level<ArrayFastPathInfo>> arrayFastPathScopes_;
  std::vector<Level<CapturedVariableInfo>> capturedVariableScopes_;
  std::vector<Level<std::int64_t>> knownIntegerScopes_;
  std::vector<Level<std::uint8_t>> variableKindScopes_;
  std::unordered_map<std::string, std::string> arraySizes_;
  std::unordered_map<std::string, std::pair<std::string, std::string>> ownedTextAppends_;  // pointer, state
  std::unordered_map<std::string, LocalVariable> globals_;
  std::vector<std::string> globalOrder_;  // names in declaration order, after the shared ones
  std::shared_ptr<const ModuleGlobals> moduleGlobals_;
  std::vector<std::unordered_set<std::string>> atomicScopes_;
  bool topLevelGlobals_ = false;
  bool topLevelBlock_ = false;
  std::vector<std::string> exceptionHandlers_;
  std::vector<LoopInfo> loops_;
  std::vector<CleanupEntry> cleanups_;
  std::string modulePrefix_;
  std::string errorTarget_;
  std::string currentBlock_;
  std::string pendingClearBlock_;
  bool callSinceClear_ = true;
  std::string pendingClearValue_;
  std::string pendingClearValueBlock_;
  bool callSinceClearValue_ = true;
  CachedStringConstant stringCache_[4];
  bool blockHasInstructions_ = false;
};

// The thread's current context; std::runtime_error "ILGenContext is not
// initialized" when there is none.
ILGenContext &currentILGenContext();
// Non-null: saves the current context and makes this one current. Null:
// brings back the last saved one (or none).
void setCurrentILGenContext(ILGenContext *context);

// ---- Small shared writers ---------------------------------------------------------------

// Storage type of a language type: "i8" Byte/SByte, "i16" Short/UShort/
// CodeUnit, "i32" Int/Char/UInt, "i64" Long/ULong, "float" Float, else the
// given IR value type ("zolv." prefix ignored).
std::string primitiveStorageType(std::string_view typeName, std::string_view irValueType);
// Byte, Char, UInt, UShort, CodeUnit and ULong ("zolv." prefix ignored).
bool isUnsignedPrimitiveName(std::string_view typeName);

// destination = call i8* @Zolv_allocObject(i8* className)
void emitAllocObject(ILGenContext &context, const std::string &destination, const ILValue &className);
// "Object" or "zolv.Object", blanks at both ends ignored.
bool isObjectTypeName(std::string_view typeName);
// The overload has parameters or returns a type that is not one of the 17
// built-in names (generic and instance types count as not built in).
bool hasParametersOrNonBuiltinReturn(const MethodOverload &overload);

// A fresh getelementptr of the text's pooled constant, never reused: the
// temporary that holds its address.
std::string emitStringConstantRef(ILGenContext &context, std::string_view text);

// The address of the calling thread's pending-error word (an i32*): the
// thread pointer plus the word's offset (Zolv_pendingWordOffset), no call.
// One per function ("%pending_word"): written at the first use, its lines
// (named %pending_word*) go to the entry block when the module is finished.
std::string emitPendingWordAddress(ILGenContext &context);

// The same word for loads and stores of its own block (the stack floor, the
// pending tests): on x86-64 a "ptr addrspace(257)", its offset from the FS
// segment, so that an access is one `%fs:`-relative operand and a loop keeps
// one register for the block instead of the thread pointer and the offset;
// elsewhere the flat address. kPendingWordSegmentType is the pointer's type.
#if defined(__x86_64__)
inline constexpr const char *kPendingWordSegmentType = "ptr addrspace(257)";
#else
inline constexpr const char *kPendingWordSegmentType = "i32*";
#endif
std::string emitPendingWordSegmentAddress(ILGenContext &context);

// After a statement that may leave an error pending: load the pending-error
// flag and branch to a fresh "stmt_ok" block or to the innermost handler,
// else the error target. Nothing while checks are off or nothing can catch,
// nor where the test that began the current block is followed by no call; a
// branch on the value of markPendingErrorClearIf while that value holds.
void emitPendingErrorCheck(ILGenContext &context);

}  // namespace zolv::compiler
