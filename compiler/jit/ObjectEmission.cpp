#include "compiler/jit/ObjectEmission.h"

#include "compiler/codegen/ir/ReflectionDescriptorBatching.h"

#include "compiler/jit/CallFreeLoopVersioning.h"
#include "compiler/jit/CompilePhases.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LayoutGuardVersioning.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectJoin.h"
#include "compiler/jit/ObjectSeal.h"
#include "compiler/jit/ReturnNarrowing.h"
#include "compiler/jit/SelfRecursionUnrolling.h"
#include "compiler/jit/SymbolFamilies.h"
#include "compiler/jit/UnitTextParts.h"
#include "compiler/sources/AtomicFileReplacement.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <llvm/ADT/SCCIterator.h>
#include <llvm/Bitcode/BitcodeReader.h>
#include <llvm/Bitcode/BitcodeWriter.h>
#include <llvm/Analysis/CallGraph.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/GlobalAlias.h>
#include <llvm/IR/GlobalIFunc.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/LegacyPassManager.h>
#include <llvm/IR/Module.h>
#include <llvm/AsmParser/Parser.h>
#include <llvm/Support/SourceMgr.h>
#include <llvm/MC/TargetRegistry.h>
#include <llvm/IR/PassInstrumentation.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/FileSystem.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Target/TargetOptions.h>
#include <llvm/TargetParser/Triple.h>
#include <llvm/Transforms/IPO/AlwaysInliner.h>
#include <llvm/Transforms/Scalar/EarlyCSE.h>
#include <llvm/Transforms/Scalar/LoopPassManager.h>
#include <llvm/Transforms/Scalar/SimpleLoopUnswitch.h>
#include <llvm/Transforms/Scalar/SROA.h>
#include <llvm/Transforms/Utils/Cloning.h>
#include <llvm/Transforms/Utils/ValueMapper.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

struct LlvmCodegenState {
  std::string tripleText;
  std::unique_ptr<llvm::TargetMachine> targetMachine;
  // The same target without the optimising code generator, for modules that
  // hold a function too long for it; made on first use.
  std::unique_ptr<llvm::TargetMachine> fastTargetMachine;
  llvm::DataLayout dataLayout;
  // Skips the optional passes of the module pipeline on the functions set
  // aside as large (see setAsideLargeFunctions).
  llvm::PassInstrumentationCallbacks instrumentation;
  std::unique_ptr<llvm::PassBuilder> passBuilder;
  llvm::LoopAnalysisManager loopAnalyses;
  llvm::FunctionAnalysisManager functionAnalyses;
  llvm::CGSCCAnalysisManager cgsccAnalyses;
  llvm::ModuleAnalysisManager moduleAnalyses;

  LlvmCodegenState(std::string triple, std::unique_ptr<llvm::TargetMachine> machine)
      : tripleText(std::move(triple)), targetMachine(std::move(machine)),
        dataLayout(targetMachine->createDataLayout()) {}

  // Members are destroyed in reverse order: analyses, pass builder, machine.
  ~LlvmCodegenState() {
    moduleAnalyses.clear();
    cgsccAnalyses.clear();
    functionAnalyses.clear();
    loopAnalyses.clear();
  }

  void clearAnalyses() {
    moduleAnalyses.clear();
    cgsccAnalyses.clear();
    functionAnalyses.clear();
    loopAnalyses.clear();
  }
};

namespace object_emission_detail {

// The mark of a function that the module pipeline leaves alone.
constexpr const char *largeFunctionMark = "zolv-large-function";
// The mark of a function too long for the optimising code generator: its
// module is compiled by the fast one.
constexpr const char *fastCodegenMark = "zolv-fast-codegen";

bool isSetAsideLargeFunction(const llvm::Any &ir) {
  const llvm::Function *function = nullptr;
  if (const auto *const *f = llvm::any_cast<const llvm::Function *>(&ir)) {
    function = *f;
  } else if (const auto *const *loop = llvm::any_cast<const llvm::Loop *>(&ir)) {
    function = (*loop)->getHeader()->getParent();
  }
  return function != nullptr && function->hasFnAttribute(largeFunctionMark);
}

// The natives that read and write an element of an array without an inline
// buffer (a synchronised one). Compiled code calls them only where the
// array's fetched data pointer is null, a test that does not change inside a
// loop over an array parameter or local.
bool isArrayElementNative(llvm::StringRef name) {
  return name == "zolv_collections_Array_getInt" || name == "zolv_collections_Array_getDouble" ||
         name == "zolv_collections_Array_setInt" || name == "zolv_collections_Array_setDouble" ||
         name == "zolv_collections_Array_setBool";
}

bool callsArrayElementNatives(const llvm::Loop &loop) {
  for (const llvm::BasicBlock *block : loop.blocks()) {
    for (const llvm::Instruction &instruction : *block) {
      const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
      if (call == nullptr) continue;
      const llvm::Function *callee = call->getCalledFunction();
      if (callee != nullptr && isArrayElementNative(callee->getName())) return true;
    }
  }
  return false;
}

// A loop whose element accesses may take the natives is split on a test that
// does not change inside it (the O2 pipeline splits loops only on tests that
// leave them). The copy for arrays with an inline buffer calls nothing on
// its ordinary road, so the call-site stores and the loads of the rest of
// the loop can move out of it; the other copy keeps every road.
struct ArrayNativeUnswitchPass : llvm::PassInfoMixin<ArrayNativeUnswitchPass> {
  llvm::PreservedAnalyses run(llvm::Loop &loop, llvm::LoopAnalysisManager &analyses,
                              llvm::LoopStandardAnalysisResults &results, llvm::LPMUpdater &updater) {
    if (!callsArrayElementNatives(loop)) return llvm::PreservedAnalyses::all();
    return llvm::SimpleLoopUnswitchPass(/*NonTrivial=*/true, /*Trivial=*/false).run(loop, analyses, results, updater);
  }
};

// A change of the simplified module, then each function it changed
// simplified again: self-recursion unrolling (SelfRecursionUnrolling.h),
// whose inlined levels' loads of the thread's words merge with the outer
// level's and whose tail calls become loops, and layout guard versioning
// (LayoutGuardVersioning.h), in whose copies the by-name roads fall away and
// the loads they kept apart merge.
struct ResimplifiedChangePass : llvm::PassInfoMixin<ResimplifiedChangePass> {
  std::vector<llvm::Function *> (*change)(llvm::Module &);
  llvm::PassBuilder *builder;
  llvm::PreservedAnalyses run(llvm::Module &module, llvm::ModuleAnalysisManager &analyses) {
    const std::vector<llvm::Function *> changed = change(module);
    if (changed.empty()) return llvm::PreservedAnalyses::all();
    llvm::FunctionAnalysisManager &functions =
        analyses.getResult<llvm::FunctionAnalysisManagerModuleProxy>(module).getManager();
    llvm::FunctionPassManager simplification =
        builder->buildFunctionSimplificationPipeline(llvm::OptimizationLevel::O2, llvm::ThinOrFullLTOPhase::None);
    for (llvm::Function *function : changed) {
      functions.invalidate(*function, llvm::PreservedAnalyses::none());
      simplification.run(*function, functions);
    }
    return llvm::PreservedAnalyses::none();
  }
};

// Call-free loop versioning (CallFreeLoopVersioning.h), once the module is
// optimised: the copies it makes need no more passes, and the rest of each
// function stays as the pipeline left it.
struct CallFreeLoopPass : llvm::PassInfoMixin<CallFreeLoopPass> {
  llvm::PreservedAnalyses run(llvm::Module &module, llvm::ModuleAnalysisManager &) {
    return versionCallFreeLoops(module).empty() ? llvm::PreservedAnalyses::all() : llvm::PreservedAnalyses::none();
  }
};

struct HostLlvmTarget {
  std::string tripleText;
  const llvm::Target *target;
};

HostLlvmTarget lookupLlvmTarget() {
  std::string error;
  const llvm::Target *target = llvm::TargetRegistry::lookupTarget(llvm::Triple(hostTargetTriple), error);
  if (target == nullptr) throw std::runtime_error("LLVM target lookup failed: " + error);
  return {hostTargetTriple, target};
}

// Created on first use; a failed lookup is tried again by the next caller.
const HostLlvmTarget &hostLlvmTarget() {
  static std::mutex creation;
  static std::unique_ptr<HostLlvmTarget> record;
  const std::lock_guard lock(creation);
  if (!record) record = std::make_unique<HostLlvmTarget>(lookupLlvmTarget());
  return *record;
}

// The small code model: calls and data addresses within 2 GB, as the JIT
// linker arranges (stubs for what lies further away) and as system linkers
// expect; the large model's 64-bit address loads before every call cost
// about a quarter of a call-heavy function's time.
std::unique_ptr<llvm::TargetMachine> createHostTargetMachine(llvm::CodeGenOptLevel level) {
  const HostLlvmTarget &host = hostLlvmTarget();
  llvm::TargetOptions options;
  options.TrapUnreachable = true;
  std::unique_ptr<llvm::TargetMachine> machine(host.target->createTargetMachine(
      llvm::Triple(host.tripleText), "generic", "", options, llvm::Reloc::PIC_, llvm::CodeModel::Small, level,
      /*JIT=*/false));
  if (!machine) throw std::runtime_error("Failed to create LLVM TargetMachine");
  return machine;
}

std::unique_ptr<LlvmCodegenState> createTargetMachine() {
  const HostLlvmTarget &host = hostLlvmTarget();
  std::unique_ptr<llvm::TargetMachine> machine = createHostTargetMachine(llvm::CodeGenOptLevel::Aggressive);
  auto state = std::make_unique<LlvmCodegenState>(host.tripleText, std::move(machine));
  state->instrumentation.registerShouldRunOptionalPassCallback(
      [](llvm::StringRef, llvm::Any ir) { return !isSetAsideLargeFunction(ir); });
  state->passBuilder = std::make_unique<llvm::PassBuilder>(state->targetMachine.get(), llvm::PipelineTuningOptions(),
                                                           std::nullopt, &state->instrumentation);
  state->passBuilder->registerLateLoopOptimizationsEPCallback(
      [](llvm::LoopPassManager &loops, llvm::OptimizationLevel) { loops.addPass(ArrayNativeUnswitchPass()); });
  // Only the full pipeline (buildPerModuleDefaultPipeline) reaches this
  // point; the light one is function simplification alone.
  state->passBuilder->registerOptimizerEarlyEPCallback(
      [builder = state->passBuilder.get()](llvm::ModulePassManager &passes, llvm::OptimizationLevel,
                                           llvm::ThinOrFullLTOPhase) {
        passes.addPass(ResimplifiedChangePass{{}, &unrollSelfRecursion, builder});
        std::vector<llvm::Function *> (*versioning)(llvm::Module &) = &versionLayoutGuards;
        passes.addPass(ResimplifiedChangePass{{}, versioning, builder});
      });
  state->passBuilder->registerOptimizerLastEPCallback(
      [](llvm::ModulePassManager &passes, llvm::OptimizationLevel, llvm::ThinOrFullLTOPhase) {
        passes.addPass(CallFreeLoopPass{});
      });
  state->passBuilder->registerModuleAnalyses(state->moduleAnalyses);
  state->passBuilder->registerCGSCCAnalyses(state->cgsccAnalyses);
  state->passBuilder->registerFunctionAnalyses(state->functionAnalyses);
  state->passBuilder->registerLoopAnalyses(state->loopAnalyses);
  state->passBuilder->crossRegisterProxies(state->loopAnalyses, state->functionAnalyses, state->cgsccAnalyses,
                                           state->moduleAnalyses);
  return state;
}

// A shared helper of generated code (a "zolv.shared." function, always
// inlined where code may run many times).
bool isSharedHelper(const llvm::Function *function) {
  return function != nullptr && !function->isDeclaration() && function->getName().starts_with("zolv.shared.");
}

// The block's instructions, a call of a shared helper counted as the
// helper's instructions: the limits and the choices made on counts see the
// inline sequence the call stands for.
std::uint64_t weightedInstructionCount(const llvm::BasicBlock &block) {
  std::uint64_t count = 0;
  for (const llvm::Instruction &instruction : block) {
    ++count;
    const auto *call = llvm::dyn_cast<llvm::CallInst>(&instruction);
    const llvm::Function *callee = call != nullptr ? call->getCalledFunction() : nullptr;
    if (!isSharedHelper(callee)) continue;
    for (const llvm::BasicBlock &helperBlock : *callee) count += helperBlock.size();
    --count;
  }
  return count;
}

// At most `limit` instructions in defined functions, counted in module order
// and given up as soon as the total exceeds it.
bool withinInstructionLimit(llvm::Module &module, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (llvm::Function &function : module) {
    if (function.isDeclaration() || isSharedHelper(&function)) continue;
    for (llvm::BasicBlock &block : function) {
      total += weightedInstructionCount(block);
      if (total > limit) return false;
    }
  }
  return true;
}

// Whether a branch of the function leads back to its own block or to one
// laid out before it, as the branch that closes a loop does: every cycle
// of blocks holds such a branch, so a function without one has no loop.
bool branchesBack(const llvm::Function &function) {
  llvm::SmallPtrSet<const llvm::BasicBlock *, 32> before;
  for (const llvm::BasicBlock &block : function) {
    before.insert(&block);
    const llvm::Instruction *terminator = block.getTerminator();
    if (terminator == nullptr) continue;
    for (const llvm::BasicBlock *successor : llvm::successors(terminator)) {
      if (before.contains(successor)) return true;
    }
  }
  return false;
}

bool hasLoop(LlvmCodegenState &state, llvm::Module &module) {
  for (llvm::Function &function : module) {
    if (function.isDeclaration()) continue;
    if (function.size() == 1) {
      const llvm::Instruction *terminator = function.front().getTerminator();
      if (terminator != nullptr && terminator->getNumSuccessors() == 0) continue;
    }
    if (branchesBack(function) && !state.functionAnalyses.getResult<llvm::LoopAnalysis>(function).empty()) {
      return true;
    }
  }
  return false;
}

// A defined function that calls itself directly (recursion gains most from
// inlining and from turning tail calls and accumulations into loops).
bool hasSelfRecursion(llvm::Module &module) {
  for (llvm::Function &function : module) {
    if (function.isDeclaration()) continue;
    for (llvm::BasicBlock &block : function) {
      for (llvm::Instruction &instruction : block) {
        const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
        if (call != nullptr && call->getCalledFunction() == &function) return true;
      }
    }
  }
  return false;
}

std::uint64_t instructionCount(const llvm::Function &function) {
  if (isSharedHelper(&function)) return 0;
  std::uint64_t count = 0;
  for (const llvm::BasicBlock &block : function) count += weightedInstructionCount(block);
  return count;
}

std::uint64_t instructionCount(const llvm::Module &module) {
  std::uint64_t count = 0;
  for (const llvm::Function &function : module) count += instructionCount(function);
  return count;
}

// What a function costs the optimising road, in instructions: its
// instructions, the code generator's work of its own (a function of 67
// instructions took 2.9 ms, one of 145 took 4.6 ms, one of 349 took 9.4 ms:
// about that of 64 instructions more), and a quarter more for a function
// with a loop (the loop passes). An always-inlined function costs nothing
// of its own: it is compiled in its callers. So weighed, the two halves of
// generated programs of small classes take the same processor time within
// a few percent.
constexpr std::uint64_t optimisedFunctionCost = 64;
std::uint64_t optimisedCost(const llvm::Function &function) {
  const std::uint64_t count = instructionCount(function);
  if (count == 0 || function.hasFnAttribute(llvm::Attribute::AlwaysInline)) return 0;
  return count + optimisedFunctionCost + (branchesBack(function) ? count / 4 : 0);
}

// What the global variables a module defines cost the half of it that
// keeps them, the first (split by splitHalf): the copy of that half to its
// thread is the larger one to write and read back, it starts after the
// other (which leaves before the run-once part moves), and their data is
// emitted with it. Each weighs one instruction: so weighed, the halves'
// threads of a generated program of 4,000 lines (2,318 variables) end
// within about 5 to 15 ms of each other instead of 35 to 90.
std::uint64_t definedGlobalVariablesCost(const llvm::Module &module) {
  std::uint64_t defined = 0;
  for (const llvm::GlobalVariable &global : module.globals()) defined += global.isDeclaration() ? 0 : 1;
  return defined;
}

// A function too long for the optimising code generator, or only functions
// the optimisers leave alone (always inlined ones aside).
bool wantsFastCodegen(const llvm::Module &module) {
  bool everyOneOptimizeNone = true;
  for (const llvm::Function &function : module) {
    if (function.hasFnAttribute(fastCodegenMark)) return true;
    if (function.isDeclaration() || function.hasFnAttribute(llvm::Attribute::AlwaysInline)) continue;
    everyOneOptimizeNone = everyOneOptimizeNone && function.hasFnAttribute(llvm::Attribute::OptimizeNone);
  }
  return everyOneOptimizeNone;
}

// A function that the module's pipeline leaves alone (it carries the mark
// while that pipeline runs; no other function inlines it) and that is
// optimised on its own.
struct LargeFunction {
  llvm::Function *function;
  bool hadNoInline;
};

// The function a call names, also when the call's type differs from the
// function's (a runtime function declared without parameter types, as
// generated code declares the virtual resolvers), or null.
const llvm::Function *namedCallee(const llvm::CallBase &call) {
  return llvm::dyn_cast<llvm::Function>(call.getCalledOperand()->stripPointerCasts());
}

// The method name a virtual call resolves ("Zolv_resolveVirtualMethod..."
// with a constant name), or empty.
llvm::StringRef virtuallyCalledName(const llvm::CallBase &call) {
  const llvm::Function *callee = namedCallee(call);
  if (callee == nullptr || !callee->getName().starts_with("Zolv_resolveVirtualMethod") || call.arg_size() < 2) {
    return {};
  }
  const auto *text = llvm::dyn_cast<llvm::GlobalVariable>(call.getArgOperand(1)->stripPointerCasts());
  if (text == nullptr || !text->hasDefinitiveInitializer()) return {};
  const auto *bytes = llvm::dyn_cast<llvm::ConstantDataSequential>(text->getInitializer());
  return bytes != nullptr && bytes->isCString() ? bytes->getAsCString() : llvm::StringRef();
}

// The defined functions that may run many times: those with a loop, those
// on a cycle of calls, and those called from inside a loop or from a
// function on a cycle, with everything they call in turn. A virtual call
// there counts as a call of every method of its name.
std::unordered_set<const llvm::Function *> repeatedFunctions(LlvmCodegenState &state, llvm::Module &module) {
  std::unordered_set<const llvm::Function *> repeated;
  std::unordered_set<const llvm::Function *> everyCallRepeats;
  std::vector<const llvm::Function *> pending;
  std::unordered_set<std::string> virtualNames;
  const auto repeats = [&](const llvm::Function *function) {
    repeated.insert(function);
    if (everyCallRepeats.insert(function).second) pending.push_back(function);
  };
  const auto callRepeats = [&](const llvm::Instruction &instruction) {
    const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
    if (call == nullptr) return;
    const llvm::Function *callee = namedCallee(*call);
    if (callee == nullptr) return;
    if (!callee->isDeclaration()) {
      repeats(callee);
    } else if (const llvm::StringRef name = virtuallyCalledName(*call); !name.empty()) {
      virtualNames.insert(name.str());
    }
  };
  llvm::CallGraph calls(module);
  for (llvm::scc_iterator<llvm::CallGraph *> scc = llvm::scc_begin(&calls); !scc.isAtEnd(); ++scc) {
    if (!scc.hasCycle()) continue;
    for (const llvm::CallGraphNode *node : *scc) {
      const llvm::Function *function = node->getFunction();
      if (function != nullptr && !function->isDeclaration()) repeats(function);
    }
  }
  for (llvm::Function &function : module) {
    if (function.isDeclaration()) continue;
    if (function.size() == 1) {
      const llvm::Instruction *terminator = function.front().getTerminator();
      if (terminator != nullptr && terminator->getNumSuccessors() == 0) continue;
    }
    // The loop analysis (and the dominator tree it needs) only for a
    // function that may have a loop.
    if (!branchesBack(function)) continue;
    const llvm::LoopInfo &loops = state.functionAnalyses.getResult<llvm::LoopAnalysis>(function);
    if (loops.empty()) continue;
    repeated.insert(&function);
    for (const llvm::Loop *loop : loops) {
      for (const llvm::BasicBlock *block : loop->blocks()) {
        for (const llvm::Instruction &instruction : *block) callRepeats(instruction);
      }
    }
  }
  std::size_t namesFollowed = 0;
  while (true) {
    while (!pending.empty()) {
      const llvm::Function *function = pending.back();
      pending.pop_back();
      for (const llvm::BasicBlock &block : *function) {
        for (const llvm::Instruction &instruction : block) callRepeats(instruction);
      }
    }
    if (virtualNames.size() == namesFollowed) break;
    namesFollowed = virtualNames.size();
    for (const llvm::Function &function : module) {
      if (function.isDeclaration()) continue;
      const std::string_view symbol(function.getName().data(), function.getName().size());
      for (const std::string &name : virtualNames) {
        if (isMethodSymbolOf(symbol, name)) {
          repeats(&function);
          break;
        }
      }
    }
  }
  return repeated;
}

// Large functions, and with `repeated` given, every function outside it.
std::vector<LargeFunction> setAsideLargeFunctions(llvm::Module &module,
                                                  const std::unordered_set<const llvm::Function *> *repeated) {
  std::vector<LargeFunction> large;
  for (llvm::Function &function : module) {
    if (function.isDeclaration() || function.hasFnAttribute(llvm::Attribute::OptimizeNone)) continue;
    const bool runsOnce = repeated != nullptr && !repeated->contains(&function) &&
                          !function.hasFnAttribute(llvm::Attribute::AlwaysInline);
    if (!runsOnce && instructionCount(function) <= largeFunctionInstructionLimit) continue;
    // A function that runs once calls the shared helpers rather than taking
    // copies of them.
    if (runsOnce) {
      for (llvm::BasicBlock &block : function) {
        for (llvm::Instruction &instruction : block) {
          auto *call = llvm::dyn_cast<llvm::CallInst>(&instruction);
          if (call != nullptr && isSharedHelper(call->getCalledFunction())) call->addFnAttr(llvm::Attribute::NoInline);
        }
      }
    }
    large.push_back({&function, function.hasFnAttribute(llvm::Attribute::NoInline)});
    function.addFnAttr(largeFunctionMark);
    function.addFnAttr(llvm::Attribute::NoInline);
  }
  return large;
}

// Promotes locals to registers and merges common subexpressions (the
// repeated reads of the pending-error flag's address among them), each in
// time that grows with the function's length. Branch folding is left out: on
// a chain of thousands of comparisons (an elif chain) it takes time that
// grows with the square of the chain.
void optimiseLargeFunctions(LlvmCodegenState &state, const std::vector<LargeFunction> &large) {
  if (large.empty()) return;
  llvm::FunctionPassManager passes;
  passes.addPass(llvm::SROAPass(llvm::SROAOptions::ModifyCFG));
  passes.addPass(llvm::EarlyCSEPass());
  for (const LargeFunction &entry : large) {
    llvm::Function &function = *entry.function;
    function.removeFnAttr(largeFunctionMark);
    passes.run(function, state.functionAnalyses);
    const bool loops = !state.functionAnalyses.getResult<llvm::LoopAnalysis>(function).empty();
    const bool tooLong = instructionCount(function) > largeFunctionCodegenLimit;
    if (tooLong) function.addFnAttr(fastCodegenMark);
    if (!loops || tooLong) {
      function.addFnAttr(llvm::Attribute::OptimizeNone);  // keeps its no-inline mark, as the verifier asks
    } else if (!entry.hadNoInline) {
      function.removeFnAttr(llvm::Attribute::NoInline);
    }
  }
}

// The fast instruction selector hands a block holding a store of a constant
// <2 x i32> (a call site's line and column) to the full one from that store
// on; the same bytes stored as one i64 constant it selects itself. In every
// function of a module for the fast code generator (`everyFunction`), else
// in those left unoptimised, which the fast selector takes anyway.
void widenPairStores(llvm::Module &module, bool everyFunction) {
  if (!module.getDataLayout().isLittleEndian()) return;
  llvm::Type *word = llvm::Type::getInt64Ty(module.getContext());
  for (llvm::Function &function : module) {
    if (!everyFunction && !function.hasFnAttribute(llvm::Attribute::OptimizeNone)) continue;
    for (llvm::BasicBlock &block : function) {
      for (llvm::Instruction &instruction : block) {
        auto *store = llvm::dyn_cast<llvm::StoreInst>(&instruction);
        if (store == nullptr || !store->isSimple()) continue;
        const auto *pair = llvm::dyn_cast<llvm::ConstantDataVector>(store->getValueOperand());
        if (pair == nullptr || pair->getNumElements() != 2 || !pair->getElementType()->isIntegerTy(32)) continue;
        const std::uint64_t low = pair->getElementAsInteger(0) & 0xffffffffu;
        const std::uint64_t high = pair->getElementAsInteger(1) & 0xffffffffu;
        store->setOperand(0, llvm::ConstantInt::get(word, low | (high << 32)));
      }
    }
  }
}

void emitWith(llvm::TargetMachine &machine, llvm::Module &module, llvm::raw_pwrite_stream &stream) {
  llvm::legacy::PassManager passes;
  if (machine.addPassesToEmitFile(passes, stream, nullptr, llvm::CodeGenFileType::ObjectFile,
                                  /*DisableVerify=*/true)) {
    throw std::runtime_error("TargetMachine can't emit object file");
  }
  passes.run(module);
}

// A function that may be compiled in a module of its own: in no COMDAT
// group or section of its own, no block of it taken by address, named by no
// alias or resolver.
bool movesToModuleOfItsOwn(const llvm::Function &function) {
  if (function.isDeclaration() || function.hasFnAttribute(llvm::Attribute::AlwaysInline) || function.hasComdat() ||
      function.hasSection() || function.hasPrefixData() || function.hasPrologueData()) {
    return false;
  }
  for (const llvm::BasicBlock &block : function) {
    if (block.hasAddressTaken()) return false;
  }
  // An alias or resolver must name a definition of its own module.
  std::vector<const llvm::User *> users(function.user_begin(), function.user_end());
  while (!users.empty()) {
    const llvm::User *user = users.back();
    users.pop_back();
    if (llvm::isa<llvm::GlobalAlias>(user) || llvm::isa<llvm::GlobalIFunc>(user)) return false;
    if (llvm::isa<llvm::ConstantExpr>(user)) users.insert(users.end(), user->user_begin(), user->user_end());
  }
  return true;
}

// One of those that the fast code generator takes: left unoptimised.
bool movesToRunOnceModule(const llvm::Function &function) {
  return function.hasFnAttribute(llvm::Attribute::OptimizeNone) && movesToModuleOfItsOwn(function);
}

// The globals a function's instructions name, also through constant
// expressions and aggregates.
void collectNamedGlobals(const llvm::Function &function, std::unordered_set<const llvm::GlobalValue *> &named) {
  std::unordered_set<const llvm::Constant *> seen;
  std::vector<const llvm::Constant *> pending;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) {
      for (const llvm::Value *operand : instruction.operands()) {
        if (const auto *constant = llvm::dyn_cast<llvm::Constant>(operand); constant && seen.insert(constant).second) {
          pending.push_back(constant);
        }
      }
    }
  }
  while (!pending.empty()) {
    const llvm::Constant *constant = pending.back();
    pending.pop_back();
    if (const auto *global = llvm::dyn_cast<llvm::GlobalValue>(constant)) {
      named.insert(global);
      continue;
    }
    for (const llvm::Value *operand : constant->operands()) {
      if (const auto *inner = llvm::dyn_cast<llvm::Constant>(operand); inner && seen.insert(inner).second) {
        pending.push_back(inner);
      }
    }
  }
}

// Removes the temporary when it is left behind.
struct TemporaryObjectFile {
  std::filesystem::path path;
  bool published = false;
  ~TemporaryObjectFile() {
    if (published || path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

} // namespace object_emission_detail

std::unique_ptr<llvm::Module> parseGeneratedIr(const std::string &irText, llvm::LLVMContext &context) {
  LlvmCodegenState &state = threadTargetMachine();
  const std::string layout = state.dataLayout.getStringRepresentation();
  const auto buffer = llvm::MemoryBuffer::getMemBuffer(irText, "zolv.ll", /*RequiresNullTerminator=*/true);
  llvm::SMDiagnostic diagnostic;
  std::unique_ptr<llvm::Module> module = llvm::parseAssembly(
      buffer->getMemBufferRef(), diagnostic, context, nullptr,
      [&layout](llvm::StringRef, llvm::StringRef) -> std::optional<std::string> { return layout; });
  if (!module) {
    std::string rendered;
    llvm::raw_string_ostream out(rendered);
    diagnostic.print("Zolv", out, /*ShowColors=*/true, /*ShowKindLabel=*/true, /*ShowLocation=*/true);
    throw std::runtime_error(out.str());
  }
  module->setTargetTriple(llvm::Triple(state.tripleText));
  return module;
}

LlvmCodegenState &threadTargetMachine() {
  thread_local std::unique_ptr<LlvmCodegenState> state;
  if (!state) state = object_emission_detail::createTargetMachine();
  return *state;
}

void applyTargetToModule(LlvmCodegenState &state, llvm::Module &module) {
  module.setTargetTriple(llvm::Triple(state.tripleText));
  module.setDataLayout(state.dataLayout);
}

void addArtifactManifestGlobal(llvm::Module &module, const std::string &name, const std::string &text) {
  if (name.empty()) return;
  if (module.getNamedValue(name) != nullptr) throw std::runtime_error("Duplicate LLVM artifact manifest: " + name);
  llvm::Constant *bytes = llvm::ConstantDataArray::getString(module.getContext(), text, /*AddNull=*/true);
  auto *manifest = new llvm::GlobalVariable(module, bytes->getType(), /*isConstant=*/true,
                                            llvm::GlobalValue::WeakODRLinkage, bytes, name);
  manifest->setVisibility(llvm::GlobalValue::HiddenVisibility);
  manifest->setSection(".zolv.artifact");
  if (module.getTargetTriple().isOSBinFormatCOFF()) {
    llvm::Comdat *comdat = module.getOrInsertComdat(name);
    comdat->setSelectionKind(llvm::Comdat::Any);
    manifest->setComdat(comdat);
  }
}

OptimizationPipeline chooseOptimizationPipeline(LlvmCodegenState &state, llvm::Module &module, bool optimise) {
  if (!optimise) return OptimizationPipeline::light;
  if (!object_emission_detail::withinInstructionLimit(module, fullOptimizationInstructionLimit)) {
    return OptimizationPipeline::light;
  }
  return object_emission_detail::hasLoop(state, module) || object_emission_detail::hasSelfRecursion(module)
             ? OptimizationPipeline::full
             : OptimizationPipeline::light;
}

namespace object_emission_detail {

// The mark that a function set aside had its no-inline mark before (kept
// on a part of a unit while it travels to its thread).
constexpr const char *keptNoInlineMark = "zolv-kept-noinline";

// What the pipeline's passes find prepared: the choice, the repeated
// functions (when the cold ones are set aside) and those set aside.
struct PreparedOptimization {
  OptimizationPipeline pipeline;
  bool coldFunctionsAside;
  std::unordered_set<const llvm::Function *> repeated;
  std::vector<LargeFunction> large;
};

// The whole-unit steps before the passes: the choice, return narrowing
// (which rewrites callers) and the functions set aside.
PreparedOptimization prepareOptimization(LlvmCodegenState &state, llvm::Module &module, bool optimise) {
  PreparedOptimization prepared{chooseOptimizationPipeline(state, module, optimise), false, {}, {}};
  narrowSignExtendedReturns(module);
  // A unit that takes the light pipeline spends it only on the functions
  // that may run many times when it is not optimised (the standard library,
  // generated sources) or is a user's unit too large for the full pipeline;
  // the others run once or a few times and take the linear pipeline of large
  // functions and the fast instruction selector, and a unit of such
  // functions alone the fast code generator.
  prepared.coldFunctionsAside = prepared.pipeline == OptimizationPipeline::light &&
                                (!optimise || !withinInstructionLimit(module, fullOptimizationInstructionLimit));
  if (prepared.coldFunctionsAside) prepared.repeated = repeatedFunctions(state, module);
  prepared.large = setAsideLargeFunctions(module, prepared.coldFunctionsAside ? &prepared.repeated : nullptr);
  return prepared;
}

// The passes and what follows them, on the prepared unit or a part of it.
void finishOptimization(LlvmCodegenState &state, llvm::Module &module, OptimizationPipeline pipeline,
                        const std::vector<LargeFunction> &large) {
  llvm::ModulePassManager passes;
  if (pipeline == OptimizationPipeline::full) {
    passes = state.passBuilder->buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2);
  } else {
    passes.addPass(llvm::AlwaysInlinerPass(/*InsertLifetimeIntrinsics=*/true));
    passes.addPass(llvm::createModuleToFunctionPassAdaptor(
        state.passBuilder->buildFunctionSimplificationPipeline(llvm::OptimizationLevel::O1,
                                                               llvm::ThinOrFullLTOPhase::None),
        /*EagerlyInvalidate=*/false));
  }
  passes.run(module, state.moduleAnalyses);
  optimiseLargeFunctions(state, large);
  widenPairStores(module, wantsFastCodegen(module));
  // Runs of descriptor registrations become constant tables, on both paths.
  batchReflectionDescriptors(module);
}

} // namespace object_emission_detail

OptimizationPipeline runOptimizationPipeline(LlvmCodegenState &state, llvm::Module &module, bool optimise) {
  struct ClearAnalyses {
    LlvmCodegenState &state;
    ~ClearAnalyses() { state.clearAnalyses(); }
  } clearAtEnd{state};
  const object_emission_detail::PreparedOptimization prepared =
      object_emission_detail::prepareOptimization(state, module, optimise);
  object_emission_detail::finishOptimization(state, module, prepared.pipeline, prepared.large);
  return prepared.pipeline;
}

llvm::TargetMachine &fastTargetMachine(LlvmCodegenState &state) {
  if (!state.fastTargetMachine) {
    state.fastTargetMachine = object_emission_detail::createHostTargetMachine(llvm::CodeGenOptLevel::None);
  }
  return *state.fastTargetMachine;
}

namespace object_emission_detail {

// Moves the definitions of `moving` into a new module of the same context
// (the module keeps their declarations); `named` holds the globals those
// functions name. Locals that cross between the two become hidden globals
// (a nameless one named with `unnamedPrefix`), listed as
// splitRunOnceFunctions says.
std::unique_ptr<llvm::Module> moveFunctionsToNewModule(llvm::Module &module,
                                                       const std::unordered_set<const llvm::GlobalValue *> &moving,
                                                       const std::unordered_set<const llvm::GlobalValue *> &named,
                                                       const char *unnamedPrefix,
                                                       std::unordered_set<std::string> &madeExternal,
                                                       std::unordered_set<std::string> &madeExternalUnlisted,
                                                       const std::unordered_set<const llvm::GlobalValue *> &copied) {
  // A local that one half names and the other defines is global (hidden)
  // while the halves are apart; the join makes it local again, and a private
  // or nameless one leaves the symbol table as it would have. A copied
  // function stays defined in both: a local one as a local of each, a
  // global one in the new module for inlining alone.
  std::size_t unnamed = 0;
  const auto externalise = [&](llvm::GlobalValue &global) {
    if (!global.hasLocalLinkage()) return;
    const bool unlisted = global.hasPrivateLinkage() || !global.hasName();
    if (!global.hasName()) global.setName(unnamedPrefix + std::to_string(unnamed++));
    global.setLinkage(llvm::GlobalValue::ExternalLinkage);
    global.setVisibility(llvm::GlobalValue::HiddenVisibility);
    global.setDSOLocal(true);
    (unlisted ? madeExternalUnlisted : madeExternal).insert(global.getName().str());
  };
  for (llvm::GlobalValue &global : module.global_values()) {
    if ((moving.contains(&global) || named.contains(&global)) && !copied.contains(&global)) externalise(global);
  }
  // The new module declares every global of the module and defines the
  // copied functions; the moving functions' bodies (blocks and arguments)
  // then move into their declarations there, not copied, and their
  // references to the module's globals are mapped to the new module's.
  llvm::ValueToValueMapTy map;
  std::unique_ptr<llvm::Module> moved = llvm::CloneModule(
      module, map, [&](const llvm::GlobalValue *global) { return copied.contains(global); });
  for (const llvm::GlobalValue *global : copied) {
    auto *copy = llvm::cast<llvm::Function>(map[global]);
    if (!copy->hasLocalLinkage()) {
      copy->setLinkage(llvm::GlobalValue::AvailableExternallyLinkage);
      copy->setComdat(nullptr);
    }
  }
  std::vector<llvm::Function *> movedFunctions;
  for (llvm::Function &function : module) {
    if (!moving.contains(&function)) continue;
    auto *destination = llvm::cast<llvm::Function>(map[&function]);
    destination->setLinkage(function.getLinkage());
    if (function.hasPersonalityFn()) destination->setPersonalityFn(function.getPersonalityFn());
    llvm::SmallVector<std::pair<unsigned, llvm::MDNode *>, 2> attachments;
    function.getAllMetadata(attachments);
    for (const auto &[kind, node] : attachments) destination->addMetadata(kind, *node);
    destination->stealArgumentListFrom(function);
    destination->splice(destination->end(), &function);
    movedFunctions.push_back(destination);
  }
  for (llvm::Function *function : movedFunctions) {
    llvm::RemapFunction(*function, map, llvm::RF_IgnoreMissingLocals);
  }
  map.clear();
  // The new module declares only what it names; the special globals (used
  // lists, constructors) stay with the rest, as declarations there unused.
  for (llvm::GlobalVariable &global : llvm::make_early_inc_range(moved->globals())) {
    if (global.isDeclaration() && global.use_empty()) global.eraseFromParent();
  }
  for (llvm::Function &function : llvm::make_early_inc_range(*moved)) {
    if (function.isDeclaration() && function.use_empty() && !function.isIntrinsic()) function.eraseFromParent();
  }
  // What stays of a moved function is its declaration.
  for (const llvm::GlobalValue *global : moving) {
    llvm::cast<llvm::Function>(const_cast<llvm::GlobalValue *>(global))->deleteBody();
  }
  return moved;
}

// Whether a function may leave its module: it may move, and it names no
// local thread-local variable (reached through relocations that need its
// symbol); the globals it names are added to `names`.
bool mayLeaveModule(const llvm::Function &function, bool (*moves)(const llvm::Function &),
                    std::unordered_set<const llvm::GlobalValue *> &names) {
  if (!moves(function)) return false;
  collectNamedGlobals(function, names);
  for (const llvm::GlobalValue *global : names) {
    if (global->hasLocalLinkage() && global->isThreadLocal()) return false;
  }
  return true;
}

// A module compiled to an object on a thread of its own, in a context of
// its own (a context serves one thread): the module is copied as bitcode
// here, read back and compiled there.
class ModuleOnThread {
public:
  // With `optimise`, the copy is a part of a unit split before the
  // pipeline (splitUnitBeforeOptimisation): it is optimised there and
  // compiled as emitObjectFile compiles a unit (the level is unused).
  ModuleOnThread(const llvm::Module &module, llvm::CodeGenOptLevel level, llvm::SmallVector<char, 0> &object,
                 bool optimise = false)
      : level_(level), optimise_(optimise) {
    {
      llvm::raw_svector_ostream out(bitcode_);
      llvm::WriteBitcodeToFile(module, out);
    }
    thread_ = std::thread([this, &object] {
      try {
        llvm::LLVMContext context;
        // The copy's value names are not read, nor made by the passes.
        context.setDiscardValueNames(true);
        llvm::Expected<std::unique_ptr<llvm::Module>> copy = llvm::parseBitcodeFile(
            llvm::MemoryBufferRef(llvm::StringRef(bitcode_.data(), bitcode_.size()), "half"), context);
        if (!copy) {
          throw std::runtime_error("LLVM could not read back a part of a unit: " + llvm::toString(copy.takeError()));
        }
        llvm::raw_svector_ostream stream(object);
        if (optimise_) {
          LlvmCodegenState &state = threadTargetMachine();
          applyTargetToModule(state, **copy);
          optimiseUnitPart(state, **copy);
          emitObjectFile(state, **copy, stream, RunOnceHalfThread::calling);
        } else {
          const std::unique_ptr<llvm::TargetMachine> machine = createHostTargetMachine(level_);
          emitWith(*machine, **copy, stream);
        }
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  }
  ModuleOnThread(ModuleOnThread &&) = delete;
  ModuleOnThread &operator=(ModuleOnThread &&) = delete;
  ~ModuleOnThread() { join(); }

  void join() {
    if (thread_.joinable()) thread_.join();
  }
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  const llvm::CodeGenOptLevel level_;
  const bool optimise_;
  llvm::SmallVector<char, 0> bitcode_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// A part of a unit split before the pipeline, optimised and compiled on a
// thread of its own into `object`.
struct PartOnThread {
  llvm::SmallVector<char, 0> object;
  ModuleOnThread worker;
  explicit PartOnThread(const llvm::Module &part) : worker(part, llvm::CodeGenOptLevel::None, object, true) {}
};

void PartOnThreadEnd::operator()(PartOnThread *part) const { delete part; }

} // namespace object_emission_detail

std::unique_ptr<llvm::Module> splitRunOnceFunctions(llvm::Module &module,
                                                    std::unordered_set<std::string> &madeExternal,
                                                    std::unordered_set<std::string> &madeExternalUnlisted) {
  std::unordered_set<const llvm::GlobalValue *> moving;
  std::unordered_set<const llvm::GlobalValue *> named;
  std::uint64_t movingInstructions = 0;
  bool restDefinesFunctions = false;
  for (const llvm::Function &function : module) {
    if (function.isDeclaration()) continue;
    std::unordered_set<const llvm::GlobalValue *> names;
    if (object_emission_detail::mayLeaveModule(function, object_emission_detail::movesToRunOnceModule, names)) {
      moving.insert(&function);
      named.insert(names.begin(), names.end());
      movingInstructions += object_emission_detail::instructionCount(function);
    } else {
      restDefinesFunctions = true;
    }
  }
  if (!restDefinesFunctions || movingInstructions < runOnceModuleInstructionMinimum) return nullptr;
  return object_emission_detail::moveFunctionsToNewModule(module, moving, named, "__zolv_once_unnamed.", madeExternal,
                                                          madeExternalUnlisted, {});
}

namespace object_emission_detail {
// The first functions that may move until half, with `copied` defined in
// both (splitOptimisedFunctions).
std::unique_ptr<llvm::Module> splitHalf(llvm::Module &module, std::unordered_set<std::string> &madeExternal,
                                        std::unordered_set<std::string> &madeExternalUnlisted,
                                        const std::unordered_set<const llvm::GlobalValue *> &copied,
                                        const char *unnamedPrefix,
                                        const std::unordered_set<const llvm::GlobalValue *> &leaving = {});
} // namespace object_emission_detail

std::unique_ptr<llvm::Module> splitOptimisedFunctions(llvm::Module &module,
                                                      std::unordered_set<std::string> &madeExternal,
                                                      std::unordered_set<std::string> &madeExternalUnlisted) {
  return object_emission_detail::splitHalf(module, madeExternal, madeExternalUnlisted, {}, "__zolv_half_unnamed.");
}

namespace object_emission_detail {

// The functions chosen to move to a module of their own, the globals they
// name and their instructions.
struct MovingFunctions {
  std::unordered_set<const llvm::GlobalValue *> functions;
  std::unordered_set<const llvm::GlobalValue *> named;
  std::uint64_t instructions = 0;
  std::uint64_t cost = 0;
  // Takes the function when it may leave its module.
  void take(const llvm::Function &function) {
    std::unordered_set<const llvm::GlobalValue *> names;
    if (!mayLeaveModule(function, movesToModuleOfItsOwn, names)) return;
    functions.insert(&function);
    named.insert(names.begin(), names.end());
    instructions += instructionCount(function);
    cost += optimisedCost(function);
  }
};

// The functions in `leaving` (the run-once part, moved after this split)
// are left out of the count and stay.
std::unique_ptr<llvm::Module> splitHalf(llvm::Module &module, std::unordered_set<std::string> &madeExternal,
                                        std::unordered_set<std::string> &madeExternalUnlisted,
                                        const std::unordered_set<const llvm::GlobalValue *> &copied,
                                        const char *unnamedPrefix,
                                        const std::unordered_set<const llvm::GlobalValue *> &leaving) {
  std::uint64_t instructions = 0;
  std::uint64_t total = 0;
  for (const llvm::Function &function : module) {
    if (leaving.contains(&function)) continue;
    instructions += instructionCount(function);
    total += optimisedCost(function);
  }
  if (instructions < optimisedSplitInstructionMinimum) return nullptr;
  total += definedGlobalVariablesCost(module);
  // The functions that may move, in module order, until they hold half of
  // the cost.
  MovingFunctions moving;
  for (const llvm::Function &function : module) {
    if (function.isDeclaration() || leaving.contains(&function) || moving.cost * 2 >= total) continue;
    moving.take(function);
  }
  if (moving.cost * 4 < total || moving.cost * 4 > total * 3) return nullptr;
  for (const llvm::GlobalValue *global : copied) {
    collectNamedGlobals(*llvm::cast<llvm::Function>(global), moving.named);
  }
  return moveFunctionsToNewModule(module, moving.functions, moving.named, unnamedPrefix, madeExternal,
                                  madeExternalUnlisted, copied);
}

// The functions every part of a unit may inline: the always-inlined ones
// that may be defined twice (a local one, or one whose copy may stand for
// it) and name no local thread-local variable.
std::unordered_set<const llvm::GlobalValue *> functionsCopiedToEachPart(const llvm::Module &module) {
  std::unordered_set<const llvm::GlobalValue *> copied;
  for (const llvm::Function &function : module) {
    if (function.isDeclaration() || !function.hasFnAttribute(llvm::Attribute::AlwaysInline)) continue;
    if (!function.hasLocalLinkage() && !function.hasExternalLinkage() && !function.hasLinkOnceODRLinkage() &&
        !function.hasWeakODRLinkage()) {
      continue;
    }
    if (function.hasSection() || function.hasPrefixData() || function.hasPrologueData()) continue;
    bool copies = true;
    for (const llvm::BasicBlock &block : function) copies = copies && !block.hasAddressTaken();
    std::unordered_set<const llvm::GlobalValue *> names;
    collectNamedGlobals(function, names);
    for (const llvm::GlobalValue *global : names) {
      copies = copies && !(global->hasLocalLinkage() && global->isThreadLocal());
    }
    if (copies) copied.insert(&function);
  }
  return copied;
}

} // namespace object_emission_detail

bool splitUnitBeforeOptimisation(LlvmCodegenState &state, llvm::Module &module, UnitParts &parts) {
  if (object_emission_detail::withinInstructionLimit(module, fullOptimizationInstructionLimit) ||
      object_emission_detail::instructionCount(module) < unitPartsInstructionMinimum) {
    return false;
  }
  object_emission_detail::PreparedOptimization prepared =
      object_emission_detail::prepareOptimization(state, module, /*optimise=*/true);
  state.clearAnalyses();
  for (const object_emission_detail::LargeFunction &entry : prepared.large) {
    if (entry.hadNoInline) entry.function->addFnAttr(object_emission_detail::keptNoInlineMark);
  }
  const std::unordered_set<const llvm::GlobalValue *> copied =
      object_emission_detail::functionsCopiedToEachPart(module);
  // The run-once part: the functions left unoptimised and those that run
  // once, which the pipeline leaves unoptimised.
  object_emission_detail::MovingFunctions moving;
  for (const llvm::Function &function : module) {
    if (function.isDeclaration() || function.hasFnAttribute(llvm::Attribute::AlwaysInline)) continue;
    if (!function.hasFnAttribute(llvm::Attribute::OptimizeNone) && prepared.repeated.contains(&function)) continue;
    moving.take(function);
  }
  const bool onceMoves = moving.instructions >= runOnceModuleInstructionMinimum;
  const std::unordered_set<const llvm::GlobalValue *> none;
  // The second half first, of the functions that stay, so that its thread
  // starts while the run-once part moves.
  parts.second = object_emission_detail::splitHalf(module, parts.madeExternal, parts.madeExternalUnlisted, copied,
                                                   "__zolv_warm_unnamed.", onceMoves ? moving.functions : none);
  if (parts.second) {
    parts.secondOnThread.reset(new object_emission_detail::PartOnThread(*parts.second));
  }
  if (onceMoves) {
    for (const llvm::GlobalValue *global : copied) {
      object_emission_detail::collectNamedGlobals(*llvm::cast<llvm::Function>(global), moving.named);
    }
    parts.once = object_emission_detail::moveFunctionsToNewModule(module, moving.functions, moving.named,
                                                                  "__zolv_cold_unnamed.", parts.madeExternal,
                                                                  parts.madeExternalUnlisted, copied);
  }
  return true;
}

void optimiseUnitPart(LlvmCodegenState &state, llvm::Module &part) {
  struct ClearAnalyses {
    LlvmCodegenState &state;
    ~ClearAnalyses() { state.clearAnalyses(); }
  } clearAtEnd{state};
  std::vector<object_emission_detail::LargeFunction> large;
  for (llvm::Function &function : part) {
    if (function.isDeclaration() || !function.hasFnAttribute(object_emission_detail::largeFunctionMark)) continue;
    large.push_back({&function, function.hasFnAttribute(object_emission_detail::keptNoInlineMark)});
    function.removeFnAttr(object_emission_detail::keptNoInlineMark);
  }
  object_emission_detail::finishOptimization(state, part, OptimizationPipeline::light, large);
}

void emitUnitParts(LlvmCodegenState &state, llvm::Module &module, UnitParts &parts, llvm::raw_pwrite_stream &stream) {
  llvm::SmallVector<char, 0> first;
  llvm::SmallVector<char, 0> onceObject;
  // The second part is on its thread since the split.
  const std::unique_ptr<object_emission_detail::PartOnThread, object_emission_detail::PartOnThreadEnd> second =
      std::move(parts.secondOnThread);
  parts.second.reset();
  {
    // The run-once part, most of a large unit's instructions, compiles on
    // this thread where it was made, and the unit's first half goes to a
    // thread of its own: the copy made here and read back there is that of
    // the smaller module.
    std::deque<object_emission_detail::ModuleOnThread> workers;
    std::unique_ptr<llvm::Module> once = std::move(parts.once);
    if (once) workers.emplace_back(module, llvm::CodeGenOptLevel::None, first, true);
    try {
      llvm::Module &here = once ? *once : module;
      optimiseUnitPart(state, here);
      llvm::raw_svector_ostream hereStream(once ? onceObject : first);
      emitObjectFile(state, here, hereStream, RunOnceHalfThread::calling);
      // The run-once part goes while the other threads still work.
      once.reset();
    } catch (...) {
      for (object_emission_detail::ModuleOnThread &worker : workers) worker.join();
      if (second) second->worker.join();
      throw;
    }
    for (object_emission_detail::ModuleOnThread &worker : workers) worker.join();
    if (second) second->worker.join();
    for (object_emission_detail::ModuleOnThread &worker : workers) worker.rethrow();
    if (second) second->worker.rethrow();
  }
  // The parts name each other's globals by name; the last join makes the
  // split's locals local again.
  std::string joined(first.data(), first.size());
  const std::unordered_set<std::string> none;
  const bool hasSecond = second && !second->object.empty();
  const bool hasOnce = !onceObject.empty();
  if (hasSecond) {
    joined = joinRelocatableObjects(joined, std::string_view(second->object.data(), second->object.size()),
                                    hasOnce ? none : parts.madeExternal, hasOnce ? none : parts.madeExternalUnlisted);
  }
  if (hasOnce) {
    joined = joinRelocatableObjects(joined, std::string_view(onceObject.data(), onceObject.size()),
                                    parts.madeExternal, parts.madeExternalUnlisted);
  }
  stream << joined;
}

void emitObjectFile(LlvmCodegenState &state, llvm::Module &module, llvm::raw_pwrite_stream &stream,
                    RunOnceHalfThread onceHalf) {
  // The optimising register allocator takes time that grows with the square
  // of a long function's length (10,000 prints in one function: half a
  // minute); a module holding such a function is compiled by the fast code
  // generator whole (one object a unit), as is a module of functions that
  // are none of them optimised.
  //
  // In a module of both kinds, the functions that run once (left
  // unoptimised) go to the fast code generator as a module of their own and
  // the rest to the optimising one; the two objects are joined into one.
  if (object_emission_detail::wantsFastCodegen(module)) {
    object_emission_detail::emitWith(fastTargetMachine(state), module, stream);
    return;
  }
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> madeExternalUnlisted;
  const std::unique_ptr<llvm::Module> once = splitRunOnceFunctions(module, madeExternal, madeExternalUnlisted);
  if (!once) {
    std::unique_ptr<llvm::Module> second;
    if (onceHalf == RunOnceHalfThread::own) second = splitOptimisedFunctions(module, madeExternal, madeExternalUnlisted);
    if (!second) {
      object_emission_detail::emitWith(*state.targetMachine, module, stream);
      return;
    }
    // A large unit without run-once functions: its two halves on two threads.
    llvm::SmallVector<char, 0> first;
    llvm::SmallVector<char, 0> secondObject;
    {
      object_emission_detail::ModuleOnThread worker(*second, state.targetMachine->getOptLevel(), secondObject);
      llvm::raw_svector_ostream firstStream(first);
      object_emission_detail::emitWith(*state.targetMachine, module, firstStream);
      worker.join();
      worker.rethrow();
    }
    stream << joinRelocatableObjects(std::string_view(first.data(), first.size()),
                                     std::string_view(secondObject.data(), secondObject.size()), madeExternal,
                                     madeExternalUnlisted);
    return;
  }
  llvm::SmallVector<char, 0> rest;
  llvm::SmallVector<char, 0> fast;
  if (onceHalf == RunOnceHalfThread::own) {
    // A large once half is compiled on a thread of its own while this one
    // compiles the rest, and a large rest in two halves, the second on a
    // thread of its own too.
    std::unique_ptr<llvm::Module> second = splitOptimisedFunctions(module, madeExternal, madeExternalUnlisted);
    llvm::SmallVector<char, 0> secondObject;
    std::deque<object_emission_detail::ModuleOnThread> workers;
    const bool onceOnThread = object_emission_detail::instructionCount(*once) >= runOnceThreadInstructionMinimum;
    if (onceOnThread) workers.emplace_back(*once, llvm::CodeGenOptLevel::None, fast);
    if (second) workers.emplace_back(*second, state.targetMachine->getOptLevel(), secondObject);
    try {
      llvm::raw_svector_ostream restStream(rest);
      object_emission_detail::emitWith(*state.targetMachine, module, restStream);
      if (!onceOnThread) {
        llvm::raw_svector_ostream fastStream(fast);
        object_emission_detail::emitWith(fastTargetMachine(state), *once, fastStream);
      }
    } catch (...) {
      for (object_emission_detail::ModuleOnThread &worker : workers) worker.join();
      throw;
    }
    for (object_emission_detail::ModuleOnThread &worker : workers) worker.join();
    for (object_emission_detail::ModuleOnThread &worker : workers) worker.rethrow();
    if (second) {
      // The halves name each other's globals by name; the final join below
      // makes the split's locals local again.
      const std::string halves = joinRelocatableObjects(std::string_view(rest.data(), rest.size()),
                                                        std::string_view(secondObject.data(), secondObject.size()),
                                                        {}, {});
      rest.assign(halves.begin(), halves.end());
    }
  } else {
    llvm::raw_svector_ostream restStream(rest);
    object_emission_detail::emitWith(*state.targetMachine, module, restStream);
    llvm::raw_svector_ostream fastStream(fast);
    object_emission_detail::emitWith(fastTargetMachine(state), *once, fastStream);
  }
  const std::string joined = joinRelocatableObjects(std::string_view(rest.data(), rest.size()),
                                                    std::string_view(fast.data(), fast.size()), madeExternal,
                                                    madeExternalUnlisted);
  stream << joined;
}

namespace object_emission_detail {

// Seals the emitted object (ObjectSeal.h), writes it into a new file beside
// its place and moves it there in one rename.
void publishObject(llvm::SmallVector<char, 0> &emitted, const std::string &sourcePath, const std::string &objectPath);

} // namespace object_emission_detail

void emitAndPublishObject(LlvmCodegenState &state, llvm::Module &module, const std::string &sourcePath,
                          const std::string &objectPath,
                          RunOnceHalfThread onceHalf, UnitParts *parts) {
  // The object is emitted in memory, then published.
  llvm::SmallVector<char, 0> emitted;
  {
    llvm::raw_svector_ostream stream(emitted);
    if (parts != nullptr) {
      emitUnitParts(state, module, *parts, stream);
    } else {
      emitObjectFile(state, module, stream, onceHalf);
    }
  }
  object_emission_detail::publishObject(emitted, sourcePath, objectPath);
}

namespace object_emission_detail {

void publishObject(llvm::SmallVector<char, 0> &emitted, const std::string &sourcePath, const std::string &objectPath) {
  const std::filesystem::path object(objectPath);
  std::error_code ignored;
  if (object.has_parent_path()) std::filesystem::create_directories(object.parent_path(), ignored);
  if (emitted.empty()) throw std::runtime_error("LLVM produced an empty object file for " + sourcePath);
  std::string bytes(emitted.data(), emitted.size());
  llvm::SmallVector<char, 0>().swap(emitted);
  const std::string identity = objectSealIdentity(objectPath);
  const bool isInsideCache = !identity.empty();
  if (isInsideCache) {
    appendObjectSeal(bytes, identity);
    // A directory of ours where the object belongs goes; another one is named.
    if (std::error_code inTheWay; !platform::clearDirectoryInTheWay(object, inTheWay)) {
      throw std::runtime_error("A directory stands where the object file '" + objectPath +
                               "' belongs; run zolvw --clean");
    }
  }

  std::filesystem::path written;
  std::error_code writeError;
  if (!platform::writeTemporarySibling(object, bytes, written, writeError)) {
    throw std::runtime_error("LLVM could not write object file for " + sourcePath + ": " + writeError.message());
  }
  object_emission_detail::TemporaryObjectFile temporary{written};
  std::string replaceError;
  if (!replaceFileAtomically(temporary.path, object, replaceError, false)) {
    throw std::runtime_error("Could not finalize object file: " + replaceError);
  }
  temporary.published = true;
  ObjectArtifactStore::invalidate(objectPath);
  // Temporaries that killed processes left in this cache folder go.
  if (object.has_parent_path() && isInsideCache) platform::removeStaleTemporarySiblings(object.parent_path());
}

// Which part of a unit's text a thread compiles (UnitTextParts.h).
enum class TextPart { first, second, once };

// One part's text read in a context of the calling thread's own, prepared
// as the whole module's steps prepare it (the bool bridge, the manifest on
// the first part, return narrowing, the functions set aside: every function
// of the run-once part runs once, every other part's function may run many
// times), optimised by the light pipeline and compiled as emitObjectFile
// compiles a unit. False, nothing compiled, when LLVM cannot read the text.
bool compileTextPart(const std::string &text, TextPart kind, const std::string &manifestSymbol,
                     const std::string &manifestText, llvm::SmallVector<char, 0> &object) {
  llvm::LLVMContext context;
  std::unique_ptr<llvm::Module> part;
  try {
    part = parseGeneratedIr(text, context);
  } catch (const std::runtime_error &) {
    return false;
  }
  context.setDiscardValueNames(true);
  bridgeNativeBoolAbi(*part);
  LlvmCodegenState &state = threadTargetMachine();
  applyTargetToModule(state, *part);
  if (kind == TextPart::first) addArtifactManifestGlobal(*part, manifestSymbol, manifestText);
  struct ClearAnalyses {
    LlvmCodegenState &state;
    ~ClearAnalyses() { state.clearAnalyses(); }
  } clearAtEnd{state};
  narrowSignExtendedReturns(*part);
  std::unordered_set<const llvm::Function *> repeated;
  if (kind != TextPart::once) {
    for (const llvm::Function &function : *part) {
      if (!function.isDeclaration()) repeated.insert(&function);
    }
  }
  const std::vector<LargeFunction> large = setAsideLargeFunctions(*part, &repeated);
  finishOptimization(state, *part, OptimizationPipeline::light, large);
  state.clearAnalyses();
  llvm::raw_svector_ostream stream(object);
  emitObjectFile(state, *part, stream, RunOnceHalfThread::calling);
  return true;
}

// A part of a unit's text compiled on a thread of its own.
class TextPartOnThread {
public:
  TextPartOnThread(const std::string &text, TextPart kind, const std::string &manifestSymbol,
                   const std::string &manifestText)
      : thread_([this, &text, kind, &manifestSymbol, &manifestText] {
          try {
            read_ = compileTextPart(text, kind, manifestSymbol, manifestText, object_);
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {}
  TextPartOnThread(TextPartOnThread &&) = delete;
  TextPartOnThread &operator=(TextPartOnThread &&) = delete;
  ~TextPartOnThread() { join(); }

  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Once joined: false when LLVM could not read the part's text.
  bool read() const {
    if (failure_) std::rethrow_exception(failure_);
    return read_;
  }
  const llvm::SmallVector<char, 0> &object() const { return object_; }

private:
  llvm::SmallVector<char, 0> object_;
  bool read_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The parts of a unit's text compiled each on its thread (the run-once part,
// the largest text, on the calling one; no second one when the rest stays
// whole) and joined into one object, as
// emitUnitParts joins the parts of a read module. False when LLVM could not
// read one of the texts: the unit then takes the whole module's road.
bool emitTextParts(const UnitTextParts &parts, const std::string &manifestSymbol, const std::string &manifestText,
                   llvm::SmallVector<char, 0> &emitted) {
  llvm::SmallVector<char, 0> onceObject;
  {
    std::optional<TextPartOnThread> second;
    if (!parts.second.empty()) second.emplace(parts.second, TextPart::second, manifestSymbol, manifestText);
    TextPartOnThread first(parts.first, TextPart::first, manifestSymbol, manifestText);
    const bool onceRead = compileTextPart(parts.once, TextPart::once, manifestSymbol, manifestText, onceObject);
    first.join();
    if (second) second->join();
    const bool secondRead = !second || second->read();
    if (!first.read() || !secondRead || !onceRead) return false;
    // The halves name each other's globals by name; the last join makes the
    // split's locals local again.
    std::string rest(first.object().data(), first.object().size());
    if (second) {
      const std::unordered_set<std::string> none;
      rest = joinRelocatableObjects(rest, std::string_view(second->object().data(), second->object().size()), none,
                                    none);
    }
    const std::string joined =
        joinRelocatableObjects(rest, std::string_view(onceObject.data(), onceObject.size()), parts.madeExternal,
                               parts.madeExternalUnlisted);
    emitted.assign(joined.begin(), joined.end());
  }
  return true;
}

} // namespace object_emission_detail

namespace {

std::mutex unitIrObserverMutex;
std::shared_ptr<const UnitIrObserver> unitIrObserver;
std::atomic<bool> unitIrObserverInstalled{false};

} // namespace

void setUnitIrObserver(UnitIrObserver observer) {
  std::lock_guard lock(unitIrObserverMutex);
  unitIrObserver = observer ? std::make_shared<const UnitIrObserver>(std::move(observer)) : nullptr;
  unitIrObserverInstalled.store(unitIrObserver != nullptr, std::memory_order_release);
}

UnitTextCut::UnitTextCut(const std::string &irText, bool optimise, const std::string &objectPath) {
  if (!optimise || objectPath.empty() || irText.size() < 2 * unitPartsInstructionMinimum) return;
  begun_ = true;
  thread_ = std::thread([this, &irText] {
    try {
      cut_ = splitUnitText(irText, unitPartsInstructionMinimum, runOnceModuleInstructionMinimum,
                           optimisedSplitInstructionMinimum, parts_);
    } catch (...) {
      failure_ = std::current_exception();
    }
  });
}

UnitTextCut::~UnitTextCut() {
  if (thread_.joinable()) thread_.join();
}

bool UnitTextCut::cut() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  return cut_;
}

void compileUnitIrToObject(const std::string &irText, const std::string &manifestSymbol,
                           const std::string &manifestText, bool optimise, const std::string &sourcePath,
                           const std::string &objectPath, UnitTextCut *cut) {
  if (unitIrObserverInstalled.load(std::memory_order_acquire)) {
    std::shared_ptr<const UnitIrObserver> observer;
    {
      std::lock_guard lock(unitIrObserverMutex);
      observer = unitIrObserver;
    }
    if (observer) (*observer)(sourcePath, irText);
  }
  initializeNativeTargetOnce();
  // A large unit of the user's is cut into its parts' texts, each read and
  // compiled on a thread of its own; a text the cut does not take, and one
  // whose parts LLVM cannot read, take the whole module's road.
  if (optimise && !objectPath.empty()) {
    UnitTextParts ownParts;
    const bool begun = cut != nullptr && cut->begun();
    const bool split = begun ? cut->cut()
                             : splitUnitText(irText, unitPartsInstructionMinimum, runOnceModuleInstructionMinimum,
                                             optimisedSplitInstructionMinimum, ownParts);
    const UnitTextParts &textParts = begun ? cut->parts() : ownParts;
    if (split) {
      endCompilePhase("llvm-split-text");
      llvm::SmallVector<char, 0> emitted;
      if (object_emission_detail::emitTextParts(textParts, manifestSymbol, manifestText, emitted)) {
        object_emission_detail::publishObject(emitted, sourcePath, objectPath);
        endCompilePhase("llvm-emit-object");
        return;
      }
    }
  }
  llvm::LLVMContext context;
  std::unique_ptr<llvm::Module> module = parseGeneratedIr(irText, context);
  // The names of values the text gave stay (LLVM's reader needs them); those
  // the passes would make (copies of inlined blocks and values among them)
  // are not made: the machine code does not depend on them.
  context.setDiscardValueNames(true);
  endCompilePhase("llvm-parse");
  bridgeNativeBoolAbi(*module);
  LlvmCodegenState &state = threadTargetMachine();
  applyTargetToModule(state, *module);
  addArtifactManifestGlobal(*module, manifestSymbol, manifestText);
  endCompilePhase("llvm-prepare");
  // A large unit of the user's is optimised and compiled in parts on
  // threads of their own.
  UnitParts parts;
  const bool inParts = optimise && !objectPath.empty() && splitUnitBeforeOptimisation(state, *module, parts);
  if (!inParts) runOptimizationPipeline(state, *module, optimise);
  endCompilePhase("llvm-optimize");
  if (!objectPath.empty()) {
    emitAndPublishObject(state, *module, sourcePath, objectPath,
                         optimise ? RunOnceHalfThread::own : RunOnceHalfThread::calling, inParts ? &parts : nullptr);
  }
  endCompilePhase("llvm-emit-object");
}

} // namespace zolv::compiler
