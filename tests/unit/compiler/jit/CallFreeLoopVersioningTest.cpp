// Call-free loop versioning: what the pipeline makes of a loop whose round
// reads a list's element in place as the generated code does (the list's
// object test, tag, storage kind, storage, form and count, then the
// buffer), reads a field of the element in place or by name, and adds to
// a slot of an outer object. The list's words are read once, before the
// loop that runs the rounds, while the general reader and the by-name read
// are still called where their tests fail; where the round may write a
// list's word, nothing moves.
#include "compiler/jit/CallFreeLoopVersioning.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ObjectEmission.h"

#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// The element read of a round once the list's count is tested: in place
// from the buffer, or by the list's general reader, into %item.
constexpr const char *kElementRead =
    "read:\n"
    "  %dataAt = getelementptr inbounds i8, ptr %block, i64 128\n"
    "  %data = load ptr, ptr %dataAt, !zolv.list.word !2\n"
    "  %elementAt = getelementptr inbounds ptr, ptr %data, i64 %j\n"
    "  %element = load ptr, ptr %elementAt\n"
    "  br label %got\n"
    "general:\n"
    "  %slow = call ptr @zolv_collections_ArrayList_operator_index(ptr %list, i64 %j)\n"
    "  br label %got\n"
    "got:\n"
    "  %item = phi ptr [%element, %read], [%slow, %general]\n";

// The round of `pull`; `extra` goes into the block that joins the two
// field reads (a store the round makes besides the slot's).
std::string pullingLoop(const std::string &extra = "") {
  return "@key = private constant [2 x i8] c\"m\\00\"\n"
         "declare ptr @zolv_collections_ArrayList_operator_index(ptr, i64) nounwind\n"
         "declare double @Zolv_getField_double(ptr, ptr) nounwind\n"
         "define double @pull(ptr %list, ptr %body, i64 %n) nounwind {\n"
         "entry:\n"
         "  %address = ptrtoint ptr %list to i64\n"
         "  %low = and i64 %address, 7\n"
         "  %aligned = icmp eq i64 %low, 0\n"
         "  %high = icmp ugt i64 %address, 65536\n"
         "  %readable = and i1 %aligned, %high\n"
         "  %slot = getelementptr inbounds i8, ptr %body, i64 40\n"
         "  %any = icmp sgt i64 %n, 0\n"
         "  br i1 %any, label %round, label %done\n"
         "round:\n"
         "  %j = phi i64 [0, %entry], [%next, %join]\n"
         "  %sum = phi double [0.0, %entry], [%total, %join]\n"
         "  br i1 %readable, label %object, label %general\n"
         "object:\n"
         "  %tag = load i32, ptr %list, !zolv.list.word !2\n"
         "  %tagged = icmp eq i32 %tag, -11550415\n"
         "  br i1 %tagged, label %storage, label %general\n"
         "storage:\n"
         "  %kindAt = getelementptr inbounds i8, ptr %list, i64 9\n"
         "  %kind = load i8, ptr %kindAt, !zolv.list.word !2\n"
         "  %present = icmp eq i8 %kind, 1\n"
         "  br i1 %present, label %form, label %general\n"
         "form:\n"
         "  %storageAt = getelementptr inbounds i8, ptr %list, i64 16\n"
         "  %block = load ptr, ptr %storageAt, !zolv.list.word !2\n"
         "  %formAt = getelementptr inbounds i8, ptr %block, i64 8\n"
         "  %word = load i32, ptr %formAt, !zolv.list.word !2\n"
         "  %masked = and i32 %word, -256\n"
         "  %slotForm = icmp eq i32 %masked, 0\n"
         "  %countAt = getelementptr inbounds i8, ptr %block, i64 136\n"
         "  %count = load i64, ptr %countAt, !zolv.list.word !2\n"
         "  %inRange = icmp ult i64 %j, %count\n"
         "  %fast = and i1 %slotForm, %inRange\n"
         "  br i1 %fast, label %read, label %general\n" +
         std::string(kElementRead) +
         "  %layoutAt = getelementptr inbounds i8, ptr %item, i64 8\n"
         "  %layout = load i64, ptr %layoutAt, !invariant.load !2\n"
         "  %exact = icmp eq i64 %layout, 12345\n"
         "  br i1 %exact, label %inPlace, label %byName\n"
         "inPlace:\n"
         "  %valueAt = getelementptr inbounds i8, ptr %item, i64 32\n"
         "  %value = load double, ptr %valueAt, !tbaa !3\n"
         "  br label %join\n"
         "byName:\n"
         "  %named = call double @Zolv_getField_double(ptr %item, ptr @key)\n"
         "  br label %join\n"
         "join:\n"
         "  %read2 = phi double [%value, %inPlace], [%named, %byName]\n"
         "  %old = load double, ptr %slot, !tbaa !3\n"
         "  %new = fadd double %old, %read2\n"
         "  store double %new, ptr %slot, !tbaa !3\n" +
         extra +
         "  %total = fadd double %sum, %read2\n"
         "  %next = add nuw nsw i64 %j, 1\n"
         "  %again = icmp slt i64 %next, %n\n"
         "  br i1 %again, label %round, label %done\n"
         "done:\n"
         "  %result = phi double [0.0, %entry], [%total, %join]\n"
         "  ret double %result\n"
         "}\n"
         "!2 = !{}\n"
         "!3 = !{!5, !5, i64 0}\n"
         "!4 = !{!\"zolv words\"}\n"
         "!5 = !{!\"zolv field value\", !4, i64 0}\n";
}

struct Pipelined {
  std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
  std::unique_ptr<llvm::Module> module;
  llvm::Function *pull = nullptr;
  explicit Pipelined(const std::string &ir) {
    initializeNativeTargetOnce();
    module = parseGeneratedIr(ir, *context);
    applyTargetToModule(threadTargetMachine(), *module);
    EXPECT_EQ(runOptimizationPipeline(threadTargetMachine(), *module, true), OptimizationPipeline::full);
    EXPECT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
    pull = module->getFunction("pull");
  }
};

// The byte offsets of the list words each loop of the function loads (the
// loads of the list itself as +N, of its storage as S+N), loops in order.
std::vector<std::string> listWordsLoadedInLoops(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  std::vector<std::string> found;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) {
    std::string words;
    for (const llvm::BasicBlock *block : loop->blocks()) {
      for (const llvm::Instruction &instruction : *block) {
        const auto *load = llvm::dyn_cast<llvm::LoadInst>(&instruction);
        if (load == nullptr || load->getMetadata("zolv.list.word") == nullptr) continue;
        llvm::APInt offset(64, 0);
        const llvm::Value *origin =
            load->getPointerOperand()->stripAndAccumulateConstantOffsets(function.getDataLayout(), offset, true);
        words += std::string(origin == function.getArg(0) ? "+" : "S+") + std::to_string(offset.getSExtValue()) + " ";
      }
    }
    found.push_back(words);
  }
  return found;
}

// Whether every load of a list storage's word (a list word loaded from an
// address based on another list word) is reached only through the branch
// that found the storage kind byte (the list's byte 9) to be 1.
bool storageReadAfterItsKindTest(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  std::vector<const llvm::BasicBlock *> kindKnown;
  std::vector<const llvm::LoadInst *> storageReads;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) {
      const auto *load = llvm::dyn_cast<llvm::LoadInst>(&instruction);
      if (load == nullptr || load->getMetadata("zolv.list.word") == nullptr) continue;
      llvm::APInt offset(64, 0);
      const llvm::Value *origin =
          load->getPointerOperand()->stripAndAccumulateConstantOffsets(function.getDataLayout(), offset, true);
      if (origin != function.getArg(0)) {
        storageReads.push_back(load);
        continue;
      }
      if (offset != 9) continue;
      for (const llvm::User *user : load->users())
        for (const llvm::User *test : user->users())
          if (const auto *branch = llvm::dyn_cast<llvm::BranchInst>(test); branch != nullptr && branch->isConditional())
            kindKnown.push_back(branch->getSuccessor(0));
    }
  }
  if (kindKnown.empty() || storageReads.empty()) return false;
  for (const llvm::LoadInst *read : storageReads) {
    bool guarded = false;
    for (const llvm::BasicBlock *known : kindKnown)
      guarded = guarded || (known->getSinglePredecessor() != nullptr && dominators.dominates(known, read->getParent()));
    if (!guarded) return false;
  }
  return true;
}

// The calls of the loop that holds no other (the first such).
std::size_t callsInInnermostLoop(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) {
    if (!loop->isInnermost()) continue;
    std::size_t count = 0;
    for (const llvm::BasicBlock *block : loop->blocks())
      for (const llvm::Instruction &instruction : *block) count += llvm::isa<llvm::CallBase>(instruction) ? 1 : 0;
    return count;
  }
  return 0;
}

std::size_t callsOf(const llvm::Function &function, llvm::StringRef callee) {
  std::size_t count = 0;
  for (const llvm::BasicBlock &block : function)
    for (const llvm::Instruction &instruction : block)
      if (const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
          call != nullptr && call->getCalledFunction() != nullptr && call->getCalledFunction()->getName() == callee)
        ++count;
  return count;
}

TEST(CallFreeLoopVersioning, TheListsWordsAreReadOnceBeforeTheRounds) {
  Pipelined unit(pullingLoop());
  ASSERT_NE(unit.pull, nullptr);
  // Two loops: the rounds of the copy, inside the rounds that come round
  // to the tests again after a round of the loop as it was. The copy's
  // rounds load the buffer's address alone, and call nothing.
  const std::vector<std::string> loaded = listWordsLoadedInLoops(*unit.pull);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_NE(loaded[0].find("+0 +9 +16 S+8 S+136 "), std::string::npos) << loaded[0];
  EXPECT_EQ(loaded[1], "S+128 ");
  EXPECT_EQ(callsInInnermostLoop(*unit.pull), 0u);
  // A word of the storage is read only where the storage kind byte said
  // the list holds one.
  EXPECT_TRUE(storageReadAfterItsKindTest(*unit.pull));
  // The roads where the tests fail.
  EXPECT_GE(callsOf(*unit.pull, "zolv_collections_ArrayList_operator_index"), 1u);
  EXPECT_GE(callsOf(*unit.pull, "Zolv_getField_double"), 1u);
}

TEST(CallFreeLoopVersioning, NothingMovesWhereTheRoundMayWriteAListsWord) {
  // A list word the round writes itself (as an inline append does), and a
  // store no alias tag keeps apart from the list's words.
  for (const std::string &store : {std::string("  %tailAt = getelementptr inbounds i8, ptr %list, i64 24\n"
                                               "  store i64 %j, ptr %tailAt, !zolv.list.word !2\n"),
                                   std::string("  store double %new, ptr %body\n")}) {
    SCOPED_TRACE(store);
    Pipelined unit(pullingLoop(store));
    ASSERT_NE(unit.pull, nullptr);
    const std::vector<std::string> loaded = listWordsLoadedInLoops(*unit.pull);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded.front().find("+0 "), std::string::npos) << loaded.front();
    EXPECT_NE(loaded.front().find("S+136 "), std::string::npos) << loaded.front();
  }
}

// A loop as the pipeline leaves n-body's inner one: each round reads an
// element of the list in place, then reads a slot of the outer object
// %body (its null test made before the loop, its layout word compared,
// and, as a compound assignment of it does, its count of slots written
// compared), and adds to it. `layout` is the comparison's word (a region
// of 7 slots: 64 bytes at bits 16 to 31), `slots` the count's, `nullTest`
// whether the round tests %body for null, `invariant` whether the layout
// word is loaded as invariant, `otherLayout` whether the slot's kind is
// judged by a second comparison of the layout word (with another class's of
// as many slots) instead of by its kind byte.
constexpr std::uint64_t kOtherLayout = (std::uint64_t{0xfeed} << 32) | (64u << 16);
std::string outerObjectLoop(bool nullTest, std::uint64_t slots, bool invariant, bool otherLayout = false) {
  const std::string layout = std::to_string(static_cast<std::int64_t>((std::uint64_t{0x5eed} << 32) | (64u << 16)));
  const std::string kindTest =
      otherLayout ? "  %double = icmp eq i64 %masked, " + std::to_string(static_cast<std::int64_t>(kOtherLayout)) + "\n"
                  : "  %kind = load i8, ptr %kindAt, !tbaa !6\n"
                    "  %double = icmp eq i8 %kind, 2\n";
  const std::string afterElement = nullTest ? "  br i1 %bodyNull, label %raise, label %layout\n" : "  br label %layout\n";
  return "@key = private constant [2 x i8] c\"m\\00\"\n"
         "declare ptr @zolv_collections_ArrayList_operator_index(ptr, i64) nounwind\n"
         "declare double @Zolv_getField_double(ptr, ptr) nounwind\n"
         "declare void @Zolv_setField_double(ptr, ptr, double) nounwind\n"
         "declare void @raiseNull() nounwind noreturn\n"
         "define void @pull(ptr %list, ptr %body, i64 %n) nounwind {\n"
         "entry:\n"
         "  %bodyNull = icmp eq ptr %body, null\n"
         "  %layoutAt = getelementptr inbounds i8, ptr %body, i64 8\n"
         "  %writesAt = getelementptr inbounds i8, ptr %body, i64 31\n"
         "  %kindAt = getelementptr inbounds i8, ptr %body, i64 17\n"
         "  %slot = getelementptr inbounds i8, ptr %body, i64 40\n"
         "  %any = icmp sgt i64 %n, 0\n"
         "  br i1 %any, label %enter, label %done\n"
         "enter:\n"
         "  br label %round\n"
         "round:\n"
         "  %j = phi i64 [0, %enter], [%next, %join]\n"
         "  %tag = load i32, ptr %list, !zolv.list.word !2\n"
         "  %tagged = icmp eq i32 %tag, -11550415\n"
         "  br i1 %tagged, label %form, label %general\n"
         "form:\n"
         "  %storageAt = getelementptr inbounds i8, ptr %list, i64 16\n"
         "  %block = load ptr, ptr %storageAt, !zolv.list.word !2\n"
         "  %countAt = getelementptr inbounds i8, ptr %block, i64 136\n"
         "  %count = load i64, ptr %countAt, !zolv.list.word !2\n"
         "  %inRange = icmp ult i64 %j, %count\n"
         "  br i1 %inRange, label %read, label %general\n" +
         std::string(kElementRead) +
         "  %itemAt = getelementptr inbounds i8, ptr %item, i64 32\n"
         "  %value = load double, ptr %itemAt, !tbaa !3\n" +
         afterElement +
         "raise:\n"
         "  call void @raiseNull()\n"
         "  unreachable\n"
         "layout:\n"
         "  %word = load i64, ptr %layoutAt" + (invariant ? ", !invariant.load !2" : ", !tbaa !6") + "\n"
         "  %masked = and i64 %word, -65536\n"
         "  %exact = icmp eq i64 %masked, " + layout + "\n"
         "  br i1 %exact, label %known, label %byName\n"
         "known:\n"
         "  %writes = load i8, ptr %writesAt, !tbaa !6\n"
         "  %full = icmp eq i8 %writes, " + std::to_string(slots) + "\n"
         "  br i1 %full, label %inPlace, label %kindTest\n"
         "kindTest:\n" +
         kindTest +
         "  br i1 %double, label %inPlace, label %byName\n"
         "inPlace:\n"
         "  %old = load double, ptr %slot, !tbaa !3\n"
         "  %new = fadd double %old, %value\n"
         "  store double %new, ptr %slot, !tbaa !3\n"
         "  br label %join\n"
         "byName:\n"
         "  %named = call double @Zolv_getField_double(ptr %body, ptr @key)\n"
         "  %sum = fadd double %named, %value\n"
         "  call void @Zolv_setField_double(ptr %body, ptr @key, double %sum)\n"
         "  br label %join\n"
         "join:\n"
         "  %next = add nuw nsw i64 %j, 1\n"
         "  %again = icmp slt i64 %next, %n\n"
         "  br i1 %again, label %round, label %done\n"
         "done:\n"
         "  ret void\n"
         "}\n"
         "!2 = !{}\n"
         "!3 = !{!5, !5, i64 0}\n"
         "!4 = !{!\"zolv words\"}\n"
         "!5 = !{!\"zolv field value\", !4, i64 0}\n"
         "!6 = !{!7, !7, i64 0}\n"
         "!7 = !{!\"zolv field link\", !4, i64 0}\n";
}

// The offsets from the second argument of the function's loads of a byte
// or word of the object's record (below 32): in the innermost loop (the
// copy), in the blocks every entry of it passes (the tests before it), and
// elsewhere (the loop as it was).
// Whether each read before the copy is reached only where the object's
// null test found it no null.
struct RecordReads {
  std::string inCopy;
  std::string beforeCopy;
  std::string elsewhere;
  bool beforeCopyNotNull = true;
};
RecordReads recordReads(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  const llvm::Loop *copy = nullptr;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder())
    if (loop->isInnermost() && copy == nullptr) copy = loop;
  RecordReads found;
  if (copy == nullptr) return found;
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::Instruction &instruction : block) {
      const auto *load = llvm::dyn_cast<llvm::LoadInst>(&instruction);
      if (load == nullptr) continue;
      llvm::APInt offset(64, 0);
      const llvm::Value *origin =
          load->getPointerOperand()->stripAndAccumulateConstantOffsets(function.getDataLayout(), offset, true);
      if (origin != function.getArg(1) || offset.getZExtValue() >= 32) continue;
      std::string &into = copy->contains(&block)                              ? found.inCopy
                          : dominators.dominates(&block, copy->getHeader()) ? found.beforeCopy
                                                                              : found.elsewhere;
      into += std::to_string(offset.getZExtValue()) + " ";
      if (&into != &found.beforeCopy) continue;
      bool notNull = false;
      for (const llvm::User *user : function.getArg(1)->users()) {
        const auto *compare = llvm::dyn_cast<llvm::ICmpInst>(user);
        if (compare == nullptr || compare->getPredicate() != llvm::ICmpInst::ICMP_EQ) continue;
        for (const llvm::User *test : compare->users())
          if (const auto *branch = llvm::dyn_cast<llvm::BranchInst>(test);
              branch != nullptr && branch->isConditional() &&
              dominators.dominates(llvm::BasicBlockEdge(branch->getParent(), branch->getSuccessor(1)), &block))
            notNull = true;
      }
      found.beforeCopyNotNull = found.beforeCopyNotNull && notNull;
    }
  }
  return found;
}

TEST(CallFreeLoopVersioning, TheOuterObjectsLayoutAndFullCountAreTestedBeforeTheRounds) {
  // Each case: the round's null test, the count compared, the layout word
  // loaded as invariant; the record's bytes the copy's rounds still read,
  // and those read before it (17: the kind byte the count spares). The
  // loop as it was reads all three.
  struct Case {
    bool nullTest;
    std::uint64_t slots;
    bool invariant;
    const char *inCopy;
    const char *beforeCopy;
  };
  const Case cases[] = {
      // Both tested once: in the copy the slot is added to in place alone.
      {true, 7, true, "", "8 31 "},
      // A count short of the layout's slots may still grow in the rounds.
      {true, 6, true, "31 17 ", "8 "},
      // Without the layout the count says nothing; a word not loaded as
      // invariant may change.
      {true, 7, false, "8 31 17 ", ""},
      // An object that may be null is not read before the round reads it.
      {false, 7, true, "8 31 17 ", ""},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(std::to_string(test.nullTest) + " " + std::to_string(test.slots) + " " +
                 std::to_string(test.invariant));
    llvm::LLVMContext context;
    const std::unique_ptr<llvm::Module> module =
        parseGeneratedIr(outerObjectLoop(test.nullTest, test.slots, test.invariant), context);
    ASSERT_NE(module, nullptr);
    llvm::Function *pull = module->getFunction("pull");
    ASSERT_TRUE(versionCallFreeLoops(*pull));
    ASSERT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
    const RecordReads reads = recordReads(*pull);
    EXPECT_EQ(reads.inCopy, test.inCopy);
    EXPECT_EQ(reads.beforeCopy, test.beforeCopy);
    EXPECT_EQ(reads.elsewhere, "8 31 17 ");
    EXPECT_TRUE(reads.beforeCopyNotNull);
    // The roads where a test fails stay.
    EXPECT_EQ(callsOf(*pull, "Zolv_getField_double"), 1u);
    EXPECT_EQ(callsOf(*pull, "raiseNull"), test.nullTest ? 1u : 0u);
  }
  // Where the copy compares the word with two classes' neither is tested
  // before it (the copy would be for no object), nor then the count.
  llvm::LLVMContext context;
  const std::unique_ptr<llvm::Module> module = parseGeneratedIr(outerObjectLoop(true, 6, true, true), context);
  llvm::Function *pull = module->getFunction("pull");
  ASSERT_TRUE(versionCallFreeLoops(*pull));
  ASSERT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
  EXPECT_EQ(recordReads(*pull).inCopy, "8 31 ");
  llvm::DominatorTree dominators(*pull);
  llvm::LoopInfo loops(dominators);
  std::size_t compared = 0;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) {
    if (!loop->isInnermost()) continue;
    for (const llvm::BasicBlock *block : loop->blocks())
      for (const llvm::Instruction &instruction : *block)
        if (const auto *compare = llvm::dyn_cast<llvm::ICmpInst>(&instruction))
          if (const auto *word = llvm::dyn_cast<llvm::ConstantInt>(compare->getOperand(1));
              word != nullptr && word->getZExtValue() == kOtherLayout)
            ++compared;
  }
  EXPECT_EQ(compared, 1u);
}

// n-body's pair loops: an outer loop reads the list's element i in place
// (its object test, tag, storage kind, storage, form and count, then the
// buffer) and an inner loop reads each element j after it the same way,
// adding a slot of it to a slot of element i (its null test made where
// element i is read, the address of its slot computed there too).
// `outerStore` goes into the outer loop's block after the inner loop.
std::string pairLoops(const std::string &outerStore = "") {
  const auto elementRead = [](const std::string &at, const std::string &index, const std::string &general,
                              const std::string &read) {
    return "  br i1 %readable, label %" + at + "Object, label %" + general + "\n" +
           at + "Object:\n"
           "  %" + at + "Tag = load i32, ptr %list, !zolv.list.word !2\n"
           "  %" + at + "Tagged = icmp eq i32 %" + at + "Tag, -11550415\n"
           "  br i1 %" + at + "Tagged, label %" + at + "Storage, label %" + general + "\n" +
           at + "Storage:\n"
           "  %" + at + "KindAt = getelementptr inbounds i8, ptr %list, i64 9\n"
           "  %" + at + "Kind = load i8, ptr %" + at + "KindAt, !zolv.list.word !2\n"
           "  %" + at + "Present = icmp eq i8 %" + at + "Kind, 1\n"
           "  br i1 %" + at + "Present, label %" + at + "Form, label %" + general + "\n" +
           at + "Form:\n"
           "  %" + at + "StorageAt = getelementptr inbounds i8, ptr %list, i64 16\n"
           "  %" + at + "Block = load ptr, ptr %" + at + "StorageAt, !zolv.list.word !2\n"
           "  %" + at + "FormAt = getelementptr inbounds i8, ptr %" + at + "Block, i64 8\n"
           "  %" + at + "Word = load i32, ptr %" + at + "FormAt, !zolv.list.word !2\n"
           "  %" + at + "SlotForm = icmp ult i32 %" + at + "Word, 256\n"
           "  %" + at + "CountAt = getelementptr inbounds i8, ptr %" + at + "Block, i64 136\n"
           "  %" + at + "Count = load i64, ptr %" + at + "CountAt, !zolv.list.word !2\n"
           "  %" + at + "InRange = icmp ult i64 %" + index + ", %" + at + "Count\n"
           "  %" + at + "Fast = and i1 %" + at + "SlotForm, %" + at + "InRange\n"
           "  br i1 %" + at + "Fast, label %" + read + ", label %" + general + "\n" +
           read + ":\n"
           "  %" + at + "DataAt = getelementptr inbounds i8, ptr %" + at + "Block, i64 128\n"
           "  %" + at + "Data = load ptr, ptr %" + at + "DataAt, !zolv.list.word !2\n"
           "  %" + at + "ElementAt = getelementptr inbounds ptr, ptr %" + at + "Data, i64 %" + index + "\n"
           "  %" + at + "Element = load ptr, ptr %" + at + "ElementAt\n"
           "  br label %" + at + "Got\n" +
           general + ":\n"
           "  %" + at + "Slow = call ptr @zolv_collections_ArrayList_operator_index(ptr %list, i64 %" + index + ")\n"
           "  br label %" + at + "Got\n" +
           at + "Got:\n"
           "  %" + at + "Item = phi ptr [%" + at + "Element, %" + read + "], [%" + at + "Slow, %" + general + "]\n";
  };
  return "declare ptr @zolv_collections_ArrayList_operator_index(ptr, i64) nounwind\n"
         "declare void @raiseNull() nounwind noreturn\n"
         "define void @pull(ptr %list, i64 %n) nounwind {\n"
         "entry:\n"
         "  %address = ptrtoint ptr %list to i64\n"
         "  %low = and i64 %address, 7\n"
         "  %aligned = icmp eq i64 %low, 0\n"
         "  %high = icmp ugt i64 %address, 65536\n"
         "  %readable = and i1 %aligned, %high\n"
         "  %any = icmp sgt i64 %n, 0\n"
         "  br i1 %any, label %outerEnter, label %done\n"
         "outerEnter:\n"
         "  br label %outer\n"
         "outer:\n"
         "  %i = phi i64 [0, %outerEnter], [%nextI, %outerNext]\n" +
         elementRead("o", "i", "oGeneral", "oRead") +
         "  %bNull = icmp eq ptr %oItem, null\n"
         "  %bSlot = getelementptr inbounds i8, ptr %oItem, i64 40\n"
         "  %start = add nuw nsw i64 %i, 1\n"
         "  %some = icmp slt i64 %start, %n\n"
         "  br i1 %some, label %innerEnter, label %outerNext\n"
         "innerEnter:\n"
         "  br label %inner\n"
         "inner:\n"
         "  %j = phi i64 [%start, %innerEnter], [%nextJ, %add]\n" +
         elementRead("r", "j", "rGeneral", "rRead") +
         "  %valueAt = getelementptr inbounds i8, ptr %rItem, i64 32\n"
         "  %value = load double, ptr %valueAt, !tbaa !3\n"
         "  br i1 %bNull, label %raise, label %add\n"
         "raise:\n"
         "  call void @raiseNull()\n"
         "  unreachable\n"
         "add:\n"
         "  %old = load double, ptr %bSlot, !tbaa !3\n"
         "  %new = fadd double %old, %value\n"
         "  store double %new, ptr %bSlot, !tbaa !3\n"
         "  %nextJ = add nuw nsw i64 %j, 1\n"
         "  %again = icmp slt i64 %nextJ, %n\n"
         "  br i1 %again, label %inner, label %outerNext\n"
         "outerNext:\n" +
         outerStore +
         "  %nextI = add nuw nsw i64 %i, 1\n"
         "  %more = icmp slt i64 %nextI, %n\n"
         "  br i1 %more, label %outer, label %done\n"
         "done:\n"
         "  ret void\n"
         "}\n"
         "!2 = !{}\n"
         "!3 = !{!5, !5, i64 0}\n"
         "!4 = !{!\"zolv words\"}\n"
         "!5 = !{!\"zolv field value\", !4, i64 0}\n";
}

// The list words each loop loads (as listWordsLoadedInLoops writes them),
// in preorder, each loop's after its depth and whether it calls; then
// those loaded outside every loop.
std::string listWordsByLoop(llvm::Function &function) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  const auto words = [&](const llvm::BasicBlock &block) {
    std::string found;
    for (const llvm::Instruction &instruction : block) {
      const auto *load = llvm::dyn_cast<llvm::LoadInst>(&instruction);
      if (load == nullptr || load->getMetadata("zolv.list.word") == nullptr) continue;
      llvm::APInt offset(64, 0);
      const llvm::Value *origin =
          load->getPointerOperand()->stripAndAccumulateConstantOffsets(function.getDataLayout(), offset, true);
      found += std::string(origin == function.getArg(0) ? "+" : "S+") + std::to_string(offset.getSExtValue()) + " ";
    }
    return found;
  };
  std::string found;
  for (const llvm::Loop *loop : loops.getLoopsInPreorder()) {
    bool calls = false;
    std::string loaded;
    for (const llvm::BasicBlock *block : loop->blocks()) {
      for (const llvm::Instruction &instruction : *block) calls = calls || llvm::isa<llvm::CallBase>(instruction);
      loaded += words(*block);
    }
    found += std::to_string(loop->getLoopDepth()) + (calls ? " calls: " : ": ") + loaded + "| ";
  }
  std::string outside;
  for (const llvm::BasicBlock &block : function)
    if (loops.getLoopFor(&block) == nullptr) outside += words(block);
  return found + "outside: " + outside;
}

// Whether a phi of the function joins addresses computed by
// getelementptr alone (directly or through other phis).
bool joinsAddresses(const llvm::Function &function) {
  for (const llvm::BasicBlock &block : function) {
    for (const llvm::PHINode &phi : block.phis()) {
      if (!phi.getType()->isPointerTy()) continue;
      llvm::SmallPtrSet<const llvm::Value *, 16> seen;
      std::vector<const llvm::Value *> next{&phi};
      bool addressesAlone = true;
      while (!next.empty() && addressesAlone) {
        const llvm::Value *value = next.back();
        next.pop_back();
        if (!seen.insert(value).second) continue;
        if (const auto *join = llvm::dyn_cast<llvm::PHINode>(value))
          next.insert(next.end(), join->incoming_values().begin(), join->incoming_values().end());
        else
          addressesAlone = llvm::isa<llvm::GetElementPtrInst>(value);
      }
      if (addressesAlone) return true;
    }
  }
  return false;
}

TEST(CallFreeLoopVersioning, TheLoopAroundTestsTheListOnceForItsInnerLoops) {
  initializeNativeTargetOnce();
  struct Case {
    std::string outerStore;
    const char *loaded;
  };
  const Case cases[] = {
      // The loop that calls (the loops as they were, with the tests before
      // each copy: the outer copy's, then the outer loop's own element read,
      // the inner copy's tests and the inner loop as it was) and, inside it,
      // the outer loop's copy, which loads the buffer's address alone, for
      // its own element and in its inner copy (depth 3), as the inner copy
      // of the outer loop as it was does.
      {"",
       "1 calls: +0 +9 +16 S+8 S+136 +0 +9 +16 S+8 S+136 S+128 S+128 S+128 "
       "+0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 | "
       "2: S+128 S+128 | 3: S+128 | 2: S+128 | outside: "},
      // Where the outer loop may write a list's word (a word of the list,
      // or a store no alias tag keeps apart from them), it keeps its tests:
      // the outer loop (its element read, the inner copy's tests, the inner
      // loop as it was), the rounds that come round to those tests, and
      // the inner copy alone.
      {"  %tailAt = getelementptr inbounds i8, ptr %list, i64 24\n"
       "  store i64 %i, ptr %tailAt, !zolv.list.word !2\n",
       "1 calls: +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 | "
       "2 calls: +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 | 3: S+128 | outside: "},
      {"  store ptr null, ptr %oItem\n",
       "1 calls: +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 | "
       "2 calls: +0 +9 +16 S+8 S+136 S+128 +0 +9 +16 S+8 S+136 S+128 | 3: S+128 | outside: "},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.outerStore);
    llvm::LLVMContext context;
    const std::unique_ptr<llvm::Module> module = parseGeneratedIr(pairLoops(test.outerStore), context);
    ASSERT_NE(module, nullptr);
    llvm::Function *pull = module->getFunction("pull");
    ASSERT_TRUE(versionCallFreeLoops(*pull));
    ASSERT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
    EXPECT_EQ(listWordsByLoop(*pull), test.loaded);
    // The address of element i's slot is computed again where the inner
    // loop as it was uses it, not joined from the copies'.
    EXPECT_FALSE(joinsAddresses(*pull));
    EXPECT_TRUE(storageReadAfterItsKindTest(*pull));
    // The roads where the tests fail stay.
    EXPECT_EQ(callsOf(*pull, "zolv_collections_ArrayList_operator_index"), 2u);
    EXPECT_EQ(callsOf(*pull, "raiseNull"), 1u);
  }
}

} // namespace
} // namespace zolv::compiler
