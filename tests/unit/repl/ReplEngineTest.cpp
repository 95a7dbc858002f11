// The interactive engine with hand-written chunk modules standing in for the
// chunk generator, each chunk parsed by the real parser: numbering across
// engines, what a failed chunk leaves behind (nothing), the echo request,
// the redefinition errors, and the collector after a teardown.
#include "repl/ReplEngine.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "runtime/core/objects/GcFront.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <ostream>

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;

// Module texts by what the chunk's first line begins with.
std::string plainChunk(const std::string &name) {
  return "define i8* @" + name + "() {\nentry:\n    ret i8* null\n}\n";
}
std::string keepingChunk(const std::string &name) {
  return "@global_keep = global i8* null\n\ndefine i8* @" + name +
         "() {\nentry:\n    %t0 = call i8* @Zolv_gcAlloc(i64 64)\n    store i8* %t0, i8** @global_keep\n"
         "    ret i8* null\n}\n";
}
std::string raisingChunk(const std::string &name) {
  return "@.str0 = internal constant [10 x i8] c\"Exception\\00\"\n"
         "@.str1 = internal constant [5 x i8] c\"Boom\\00\"\n\ndefine i8* @" +
         name +
         "() {\nentry:\n    %t0 = getelementptr [10 x i8], [10 x i8]* @.str0, i32 0, i32 0\n"
         "    %t1 = getelementptr [5 x i8], [5 x i8]* @.str1, i32 0, i32 0\n"
         "    call void @Zolv_raise(i8* %t0, i8* %t1)\n    ret i8* null\n}\n";
}

struct WriterCall {
  std::string moduleName;
  std::set<std::string> definedGlobals;
  bool echo = false;
  std::string echoType;
};

class HandWrittenChunks final : public ChunkModuleWriter {
public:
  void writeChunkModule(FileNode &root, std::ostream &out, const std::string &moduleName,
                        const std::set<std::string> &definedGlobals, const std::set<std::string> &,
                        const std::set<std::string> &, bool echo, const std::string &echoType) override {
    calls.push_back({moduleName, definedGlobals, echo, echoType});
    const std::string first = root.children.empty() ? "" : root.children.front()->text;
    if (failNext) {
      failNext = false;
      throw std::runtime_error("writer failed");
    }
    if (!nextModule.empty()) {
      std::string text = std::exchange(nextModule, "");
      for (std::size_t at = text.find("ENTRY"); at != std::string::npos; at = text.find("ENTRY", at))
        text.replace(at, 5, moduleName);
      out << text;
    } else if (raiseNext) {
      raiseNext = false;
      out << raisingChunk(moduleName);
    } else if (keepNext) {
      keepNext = false;
      out << keepingChunk(moduleName);
    } else {
      out << plainChunk(moduleName);
    }
  }
  std::vector<WriterCall> calls;
  bool failNext = false;
  bool raiseNext = false;
  bool keepNext = false;
  // The next module's whole text, "ENTRY" standing for the module name.
  std::string nextModule;
};

// What the chunks of a test hand to the host, through a symbol the JIT finds
// in the process.
std::vector<std::int64_t> recordedByChunks;
extern "C" void zolvReplTestRecord(std::int64_t value) { recordedByChunks.push_back(value); }

std::uint64_t numberAfter(const std::string &text, const std::string &prefix) {
  return std::stoull(text.substr(prefix.size()));
}

class ReplEngineTest : public PipelineTree {
protected:
  std::shared_ptr<HandWrittenChunks> writer = std::make_shared<HandWrittenChunks>();

  static std::string inMemoryText(const std::string &path) {
    const auto text = findInMemorySource(path);
    return text ? text->text : std::string("<none>");
  }
};

TEST_F(ReplEngineTest, NumbersRunOnAcrossEnginesAndOnlyGeneratedChunksUseOne) {
  auto first = std::make_unique<ReplEngine>(writer);
  const std::uint64_t unit = numberAfter(first->unitName(), "<REPL-");
  EXPECT_TRUE(first->unitName().ends_with(">.zv"));
  EXPECT_TRUE(first->executeLines({}, true));  // nothing to do: no number
  ASSERT_TRUE(first->executeLines({"x = 1"}, true));
  ASSERT_EQ(first->chunkNames().size(), 1u);
  const std::uint64_t chunk = numberAfter(first->chunkNames()[0], "repl_chunk_");
  // Rejected before generation: no number.
  EXPECT_THROW(first->executeLines({"y = (1 +"}, true), CompilerException);
  // Failed in generation: the number is used up.
  writer->failNext = true;
  EXPECT_THROW(first->executeLines({"z = 2"}, true), std::runtime_error);
  ASSERT_TRUE(first->executeLines({"w = 3"}, true));
  EXPECT_EQ(first->chunkNames()[1], "repl_chunk_" + std::to_string(chunk + 2));
  first.reset();
  ReplEngine second(writer);
  EXPECT_EQ(second.unitName(), "<REPL-" + std::to_string(unit + 1) + ">.zv");
  ASSERT_TRUE(second.executeLines({"v = 4"}, true));
  EXPECT_EQ(second.chunkNames()[0], "repl_chunk_" + std::to_string(chunk + 3));
}

TEST_F(ReplEngineTest, AChunkThatRaisesLeavesTheSessionAsItWas) {
  ReplEngine engine(writer);
  EXPECT_EQ(inMemoryText(engine.unitName()), "<none>");
  ASSERT_TRUE(engine.executeLines({"a = 1"}, true));
  ASSERT_TRUE(engine.executeLines({"b = 2", "c = 3"}, false));
  const std::string committed = "a = 1\nb = 2\nc = 3\n";
  EXPECT_EQ(engine.sessionSource(), committed);
  EXPECT_EQ(inMemoryText(engine.unitName()), committed);
  EXPECT_EQ(inMemoryText(engine.chunkNames()[0]), "a = 1\n");
  EXPECT_EQ(inMemoryText(engine.chunkNames()[1]), committed);
  // Later chunks see the committed variables as defined globals.
  EXPECT_EQ(writer->calls.back().definedGlobals, (std::set<std::string>{"a"}));

  writer->raiseNext = true;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(engine.executeLines({"class Gone:", "    pass"}, false));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "\033[31mException in thread \"main\" Exception: Boom\n\033[0m");
  const std::string raisedChunk = writer->calls.back().moduleName;
  EXPECT_EQ(engine.sessionSource(), committed);
  EXPECT_EQ(inMemoryText(engine.unitName()), committed);
  EXPECT_EQ(inMemoryText(raisedChunk), "<none>");
  EXPECT_EQ(engine.chunkNames().size(), 2u);
  // The type of the chunk that raised was never declared.
  EXPECT_TRUE(engine.executeLines({"class Gone:", "    pass"}, false));
  EXPECT_EQ(writer->calls.back().definedGlobals, (std::set<std::string>{"a", "b", "c"}));

  // A compile failure rolls back as well.
  EXPECT_THROW(engine.executeLines({"d = (1 +"}, true), CompilerException);
  EXPECT_EQ(inMemoryText(engine.unitName()), engine.sessionSource());
  EXPECT_THROW(engine.executeLines({"e = 1", "class Gone:"}, true), CompilerException);
  EXPECT_EQ(inMemoryText(engine.unitName()), engine.sessionSource());
}

TEST_F(ReplEngineTest, WhatARaisingChunkDefinedMayBeDefinedAgain) {
  ReplEngine engine(writer);
  recordedByChunks.clear();
  // Defines a variable, a function and a shared (linkonce) helper, keeps a
  // pointer to its own function in the host, then raises.
  writer->nextModule =
      "@global_twice = global i64 1\n"
      "@.str0 = internal constant [10 x i8] c\"Exception\\00\"\n"
      "define i64 @twice_answer() {\nentry:\n    ret i64 1\n}\n"
      "define linkonce_odr i64 @twice_shared() {\nentry:\n    ret i64 7\n}\n"
      "declare void @zolvReplTestRecord(i64)\n"
      "define i8* @ENTRY() {\nentry:\n    %a = call i64 @twice_answer()\n"
      "    call void @zolvReplTestRecord(i64 %a)\n"
      "    %t0 = getelementptr [10 x i8], [10 x i8]* @.str0, i32 0, i32 0\n"
      "    call void @Zolv_raise(i8* %t0, i8* %t0)\n    ret i8* null\n}\n";
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(engine.executeLines({"class Again:", "    pass"}, false));
  ::testing::internal::GetCapturedStdout();
  // Until they are defined again, its definitions still answer by name.
  writer->nextModule =
      "declare i64 @twice_answer()\n"
      "declare void @zolvReplTestRecord(i64)\n"
      "define i8* @ENTRY() {\nentry:\n    %a = call i64 @twice_answer()\n"
      "    call void @zolvReplTestRecord(i64 %a)\n    ret i8* null\n}\n";
  EXPECT_TRUE(engine.executeLines({"x = 1"}, false));
  // The same strong names again: the chunk loads, and its own definitions
  // answer, while the helper the raising chunk left still serves.
  writer->nextModule =
      "@global_twice = global i64 2\n"
      "define i64 @twice_answer() {\nentry:\n    ret i64 20\n}\n"
      "declare i64 @twice_shared()\n"
      "declare void @zolvReplTestRecord(i64)\n"
      "define i8* @ENTRY() {\nentry:\n    %a = call i64 @twice_answer()\n"
      "    %b = call i64 @twice_shared()\n    %g = load i64, i64* @global_twice\n"
      "    %s = add i64 %a, %b\n    %t = add i64 %s, %g\n"
      "    call void @zolvReplTestRecord(i64 %t)\n    ret i8* null\n}\n";
  EXPECT_TRUE(engine.executeLines({"class Again:", "    x = 1"}, false));
  // A later chunk reaches the committed definitions by name.
  writer->nextModule =
      "@global_twice = external global i64\n"
      "declare i64 @twice_answer()\n"
      "declare void @zolvReplTestRecord(i64)\n"
      "define i8* @ENTRY() {\nentry:\n    %a = call i64 @twice_answer()\n"
      "    %g = load i64, i64* @global_twice\n    %t = add i64 %a, %g\n"
      "    call void @zolvReplTestRecord(i64 %t)\n    ret i8* null\n}\n";
  EXPECT_TRUE(engine.executeLines({"y = 1"}, false));
  EXPECT_EQ(recordedByChunks, (std::vector<std::int64_t>{1, 1, 20 + 7 + 2, 20 + 2}));
}

TEST_F(ReplEngineTest, RedefinitionsAreReportedAtTheirLineAndColumn) {
  ReplEngine engine(writer);
  ASSERT_TRUE(engine.executeLines({"class Point:", "    x = 0"}, false));
  try {
    engine.executeLines({"y = 1", "public  class Point:", "    x = 1"}, false);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Type 'Point' is already defined in this REPL session");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    EXPECT_EQ(error.displayPath(), "<REPL>.zv");
    EXPECT_EQ(error.line(), 2);
    EXPECT_EQ(error.column(), 15);
  }
  try {
    engine.executeLines({"class Twice:", "    pass", "class Twice:", "    pass"}, false);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Type 'Twice' is already defined in this REPL session");
    EXPECT_EQ(error.line(), 3);
    EXPECT_EQ(error.column(), 7);
  }
  ASSERT_TRUE(engine.executeLines({"def area(n as Int) as Int:", "    return n"}, false));
  try {
    engine.executeLines({"z = 1", "def area(m as Int) as Int:", "    return m"}, false);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Function 'area' is already defined");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    EXPECT_EQ(error.displayPath(), "<REPL>.zv");
    EXPECT_EQ(error.line(), 2);
    EXPECT_EQ(error.column(), 1);
  }
  // Another signature is an overload.
  EXPECT_TRUE(engine.executeLines({"def area(s as String) as Int:", "    return 0"}, false));
  // A generic function of a committed chunk is not declared again either:
  // its instances keep the first body.
  ASSERT_TRUE(engine.executeLines({"def same<T>(v as T) as T:", "    return v"}, false));
  try {
    engine.executeLines({"w = 1", "def same<T>(v as T) as T:", "    print(\"again\")", "    return v"}, false);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Function 'same' is already defined");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    EXPECT_EQ(error.line(), 2);
    EXPECT_EQ(error.column(), 1);
  }
}

TEST_F(ReplEngineTest, OnlyAOneLineExpressionIsEchoedWithItsType) {
  ReplEngine engine(writer);
  struct Case {
    std::vector<std::string> lines;
    bool echo;
    bool expectedEcho;
    std::string expectedType;
  };
  const Case cases[] = {
      {{"1 + 2"}, true, true, "Int"},
      {{"\"a\" + \"b\""}, true, true, "String"},
      {{"1 + 2"}, false, false, ""},
      {{"n = 5"}, true, false, ""},
      {{"m = 1", "m + 1"}, true, true, ""},  // several lines: the request passes unchanged
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(engine.executeLines(c.lines, c.echo)) << c.lines[0];
    EXPECT_EQ(writer->calls.back().echo, c.expectedEcho) << c.lines[0];
    EXPECT_EQ(writer->calls.back().echoType, c.expectedType) << c.lines[0];
  }
}

TEST_F(ReplEngineTest, ObjectsAChunkKeptInAGlobalAreNoRootsAfterTeardown) {
  {
    ReplEngine engine(writer);
    writer->keepNext = true;
    ASSERT_TRUE(engine.executeLines({"keep = 1"}, false));
  }
  // Root slots left in freed JIT memory would be scanned here.
  for (int i = 0; i < 3; ++i) {
    Zolv_gcAlloc(4096);
    Zolv_gcCollect();
  }
  SUCCEED();
}

} // namespace
} // namespace zolv::compiler
