// Target machine, optimisation pipeline and object emission of one unit's
// parsed module, and the publication of the object in the cache. LLVM-free
// header; every LLVM state is per thread.
#pragma once

#include "compiler/jit/UnitTextParts.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

namespace llvm {
class LLVMContext;
class Module;
class TargetMachine;
class raw_pwrite_stream;
} // namespace llvm

namespace zolv::compiler {

// The host triple of every module and object.
inline constexpr const char *hostTargetTriple = "x86_64-pc-linux-gnu";
// Full optimisation is for modules of at most this many instructions.
inline constexpr std::uint64_t fullOptimizationInstructionLimit = 7500;
// A function of more instructions than this is optimised on its own by a
// pipeline whose time grows with its length alone (promotion of locals to
// registers, common subexpressions): the instruction
// combiner and the optimising code generator take time that grows with the
// square of one function's length (a function of 5,000 statements took
// minutes).
inline constexpr std::uint64_t largeFunctionInstructionLimit = 6000;
// A large function without loops, or of more instructions than this, is
// also turned into machine code by the fast instruction selector and
// register allocator; a large function with loops below it gets the full
// code generator.
inline constexpr std::uint64_t largeFunctionCodegenLimit = 24000;

// Parses generated IR text (buffer "zolv.ll") for the host triple and data
// layout. Throws std::runtime_error with LLVM's diagnostic rendered for the
// program "Zolv" (colours, kind label and location on).
std::unique_ptr<llvm::Module> parseGeneratedIr(const std::string &irText, llvm::LLVMContext &context);

// The calling thread's target machine, data layout, pass builder and
// analysis managers; created on the thread's first use (throws
// std::runtime_error "LLVM target lookup failed: ..." or "Failed to create
// LLVM TargetMachine"), destroyed at thread exit. The native target must be
// initialised (initializeNativeTargetOnce).
struct LlvmCodegenState;
LlvmCodegenState &threadTargetMachine();

// Sets the module's triple and data layout to the thread's.
void applyTargetToModule(LlvmCodegenState &state, llvm::Module &module);

// Adds the manifest text + NUL as a constant weak_odr hidden global in section
// ".zolv.artifact" (with a COMDAT "any" of its name on COFF). An empty name
// adds nothing; a name the module already has throws "Duplicate LLVM artifact
// manifest: " + name.
void addArtifactManifestGlobal(llvm::Module &module, const std::string &name, const std::string &text);

// Which pipeline runOptimizationPipeline takes.
enum class OptimizationPipeline { full, light };
// Full (O2) only when optimise is asked, the defined functions hold at most
// 7,500 instructions and one of them has a loop or calls itself.
OptimizationPipeline chooseOptimizationPipeline(LlvmCodegenState &state, llvm::Module &module, bool optimise);
// Narrows sign-extended Int returns (ReturnNarrowing.h), runs the chosen
// pipeline (the light one: always-inliner, then O1 function simplification)
// and drops every analysis result afterwards. In a unit optimise asks for
// that is past the full pipeline's limit, and in every unit it does not ask
// for (the standard library, generated sources), a function with no loop, on no
// cycle of direct calls and not reached by direct calls from inside a loop
// or from such a cycle is optimised as a large function is (its locals
// promoted, common subexpressions merged) and left to the fast instruction
// selector (optnone, noinline), its calls of the shared helpers of
// generated code ("zolv.shared.", always inlined elsewhere) kept as calls; a
// module of such functions alone is compiled by the fast code generator.
// The instruction limits count a call of a shared helper as the helper's
// instructions.
OptimizationPipeline runOptimizationPipeline(LlvmCodegenState &state, llvm::Module &module, bool optimise);

// A module's functions that run once (those left unoptimised, outside
// COMDAT groups and sections of their own) are compiled apart from the rest
// when they hold at least this many instructions.
inline constexpr std::uint64_t runOnceModuleInstructionMinimum = 64;
// Where the once half of a split module is compiled: on the calling thread
// after the rest, or, from this many instructions on, on a thread of its own
// while the calling thread compiles the rest. A unit compiled alone (the
// user's own, as a new script's first run compiles it) gains; units
// compiled side by side (the library's first launch) keep the processors
// busy already and would only pay the copy into a context of its own.
enum class RunOnceHalfThread { calling, own };
inline constexpr std::uint64_t runOnceThreadInstructionMinimum = 4000;

// Moves the definitions of the module's run-once functions into a new module
// of the same context (the module keeps their declarations) and returns it;
// null, the module untouched, when there are fewer instructions to move
// than the minimum or no other function would stay. A function naming a
// local thread-local variable stays. A local global that the moved
// functions name, and a moved local function, become hidden globals of the
// same name (a nameless one is named): the names of internal ones go into
// `madeExternal`, those of private and nameless ones, which an object does
// not list, into `madeExternalUnlisted`.
std::unique_ptr<llvm::Module> splitRunOnceFunctions(llvm::Module &module,
                                                    std::unordered_set<std::string> &madeExternal,
                                                    std::unordered_set<std::string> &madeExternalUnlisted);

// The rest of a split module (the functions the optimising code generator
// takes) in two when it holds at least this many instructions, so that the
// two halves compile on two threads (RunOnceHalfThread::own only).
inline constexpr std::uint64_t optimisedSplitInstructionMinimum = 12000;

// Moves the definitions of the module's first functions that may leave it
// (as the run-once ones may, optimised or not), in module order, until they
// hold half of its cost, into a new module of the same context, as
// splitRunOnceFunctions does; null, the module untouched, below the
// minimum of instructions or when the moved part would hold less than a
// quarter or more than three quarters of the cost. The cost is the
// instruction count and 64 more for each function, a quarter more for a
// function with a loop; an always-inlined function costs nothing, and each
// global variable the module defines (it stays) one instruction.
std::unique_ptr<llvm::Module> splitOptimisedFunctions(llvm::Module &module,
                                                      std::unordered_set<std::string> &madeExternal,
                                                      std::unordered_set<std::string> &madeExternalUnlisted);

// A user's unit compiled alone (optimise asked) past the full pipeline's
// limit, of at least this many instructions, is split before the pipeline.
inline constexpr std::uint64_t unitPartsInstructionMinimum = optimisedSplitInstructionMinimum;

namespace object_emission_detail {
// A part of a unit on its way to an object on a thread of its own.
struct PartOnThread;
struct PartOnThreadEnd {
  // Waits for the thread, then frees the part.
  void operator()(PartOnThread *part) const;
};
} // namespace object_emission_detail

// The parts split from a unit before the pipeline (either may be null) and
// the names made global for the split, as splitRunOnceFunctions says. The
// second part's copy is already being compiled on a thread of its own
// (`secondOnThread`, waited for when the parts go).
struct UnitParts {
  std::unique_ptr<llvm::Module> once;
  std::unique_ptr<llvm::Module> second;
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> madeExternalUnlisted;
  std::unique_ptr<object_emission_detail::PartOnThread, object_emission_detail::PartOnThreadEnd> secondOnThread;
};

// For a unit as unitPartsInstructionMinimum says: the whole-unit steps of
// runOptimizationPipeline before its passes (return narrowing, the choice
// of the functions that run once), then the functions that run once (as
// splitRunOnceFunctions chooses them, plus those the pipeline would leave
// unoptimised) into `parts.once` when they hold at least
// runOnceModuleInstructionMinimum instructions, and the rest in two as
// splitOptimisedFunctions splits it into `parts.second`. The second part is
// split first and its copy starts on its thread before the run-once part
// moves. The always-inlined functions are copied into each part (a global
// one available for inlining alone). False, the module untouched, for
// another unit.
bool splitUnitBeforeOptimisation(LlvmCodegenState &state, llvm::Module &module, UnitParts &parts);

// The rest of runOptimizationPipeline (the light pipeline) on the unit
// splitUnitBeforeOptimisation left or on one of its parts.
void optimiseUnitPart(LlvmCodegenState &state, llvm::Module &part);

// Optimises and compiles the run-once part on the calling thread and the
// second part and the unit on threads of their own (each copied into a
// context of its own; the unit alone on the calling thread when there is no
// run-once part), each as emitObjectFile compiles a unit, and writes the
// joined object (the names made global local again, or unlisted). The parts
// are consumed.
void emitUnitParts(LlvmCodegenState &state, llvm::Module &module, UnitParts &parts, llvm::raw_pwrite_stream &stream);

// The thread's target without the optimising code generator (FastISel, the
// fast register allocator); made on first use.
llvm::TargetMachine &fastTargetMachine(LlvmCodegenState &state);

// Writes the module's object code into the stream: a module of run-once
// functions alone, or holding one too long for the optimising code
// generator, by the fast code generator; a module of both kinds as two
// (splitRunOnceFunctions), each by its own code generator, joined into one
// object (ObjectJoin.h) in which the names made global are local again (or
// unlisted, as they were); `onceHalf` says on which thread the once half is
// compiled, and with `own` a large rest compiles in two halves on two
// threads (splitOptimisedFunctions), joined first. The module may be changed. Throws "TargetMachine can't emit
// object file".
void emitObjectFile(LlvmCodegenState &state, llvm::Module &module, llvm::raw_pwrite_stream &stream,
                    RunOnceHalfThread onceHalf = RunOnceHalfThread::calling);

// Emits the module into a temporary file beside the object, checks the
// stream and the size, moves it over the object atomically and drops the
// artifact store's view of the object (`onceHalf` as for emitObjectFile;
// with `parts`, split by splitUnitBeforeOptimisation, as emitUnitParts).
// On any failure the old object stays
// and no temporary remains. Throws std::runtime_error with the messages
// "Could not open object file '...': ...", "LLVM could not write object file
// for SOURCE: ...", "LLVM produced an empty object file for SOURCE" and
// "Could not finalize object file: ...".
void emitAndPublishObject(LlvmCodegenState &state, llvm::Module &module, const std::string &sourcePath,
                          const std::string &objectPath,
                          RunOnceHalfThread onceHalf = RunOnceHalfThread::calling, UnitParts *parts = nullptr);

// Receives each unit's IR text (with the unit's source path) as the back end
// starts on it, on the compiling thread; a benchmark keeps the texts to set
// the back end beside llc. None is installed unless a caller installs one
// (an empty function removes it).
using UnitIrObserver = std::function<void(const std::string &sourcePath, const std::string &irText)>;
void setUnitIrObserver(UnitIrObserver observer);

// One unit from IR text to its published object: the native target once,
// parsing, the bool bridge, the thread's target, the manifest global,
// optimisation (full only when asked), and, for a non-empty object path,
// emission and publication (a unit optimise asks for, a user's own, with a
// large once half compiled on a thread of its own). The LLVM context and module live for the call.
// A unit optimise asks for that splitUnitText (UnitTextParts.h) cuts, at
// least unitPartsInstructionMinimum instructions, is not read whole: each
// part's text is read, prepared and compiled on a thread of its own (the
// run-once part on the calling one) and the objects are joined.
// With a cut begun on the text (UnitTextCut), its parts are taken from it
// rather than cut again on the calling thread.
class UnitTextCut;
void compileUnitIrToObject(const std::string &irText, const std::string &manifestSymbol,
                           const std::string &manifestText, bool optimise, const std::string &sourcePath,
                           const std::string &objectPath, UnitTextCut *cut = nullptr);

// The cut of a unit's final IR text into its parts' texts (splitUnitText
// with the back end's minimums), begun on a thread of its own, so that the
// calling thread goes on with the unit's dependency scan and manifest while
// the text is cut. Begun only for a unit that compileUnitIrToObject would
// cut (optimise asked, an object path) and a text long enough to hold
// unitPartsInstructionMinimum instructions (each at least a character and a
// line's end); otherwise parts() cuts nothing. The text must outlive the cut
// and stay unchanged; the destructor waits for the thread.
class UnitTextCut {
public:
  UnitTextCut(const std::string &irText, bool optimise, const std::string &objectPath);
  UnitTextCut(const UnitTextCut &) = delete;
  UnitTextCut &operator=(const UnitTextCut &) = delete;
  ~UnitTextCut();

  // Waits for the cut: whether it was begun, and then whether it cut the
  // text (into `parts`). Rethrows what the cut threw.
  bool begun() const { return begun_; }
  bool cut();
  const UnitTextParts &parts() const { return parts_; }

private:
  UnitTextParts parts_;
  bool begun_ = false;
  bool cut_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

} // namespace zolv::compiler
