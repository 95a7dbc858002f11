// The IR module model and its line parser, the module output stream, and
// GC-root registration, validation and rendering.
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using zir::InstructionRecord;
using zir::IrLineKind;
using zir::IrSymbolKind;
using zir::Module;

// The cast turns a negative id into a huge index, and at() throws for whatever lies outside the
// table, so a bad id fails the test instead of reading stray memory. Id 0 is the empty symbol.
std::string symbolName(const Module &module, std::int32_t id) { return module.symbols.at(static_cast<std::size_t>(id)).name; }
std::string typeName(const Module &module, std::int32_t id) { return module.types.at(static_cast<std::size_t>(id)); }

// The table starts with 17 entries, ids 0 to 16, so the first type added by a caller gets id 17.
// Inserting or reordering a predefined type shifts these numbers and breaks the test.
TEST(ZirModuleTest, PredefinedTypeIdsAreFixedAndNotHashed) {
  const std::vector<std::string> expected = {"",    "void",   "i1",  "i8",   "i16",  "i32",  "i64",   "i128",   "float",
                                             "double", "i8*", "i8**", "i16*", "i32*", "i64*", "float*", "double*"};
  Module module;
  ASSERT_EQ(module.types, expected);
  // Starts at 1 because id 0 is the empty name, which stands for "no type" and is checked
  // separately below.
  for (std::size_t id = 1; id < expected.size(); ++id) {
    EXPECT_EQ(module.internType(expected[id]), static_cast<std::int32_t>(id)) << expected[id];
    // Blanks, tabs and line breaks around a name are trimmed before the lookup, so the padded
    // spelling finds the same entry and adds none.
    EXPECT_EQ(module.internType(" \t" + expected[id] + "\r\n"), static_cast<std::int32_t>(id)) << expected[id];
  }
  EXPECT_EQ(module.types.size(), expected.size());
  // Whitespace trims down to the empty name, hence id 0 and no new entry.
  EXPECT_EQ(module.internType("  "), 0);
  // Trimming stops at the ends. The inner blank makes "i8 *" a different type from "i8*", which is
  // id 10, so it is added as id 17 and found there the second time.
  const std::int32_t spaced = module.internType("i8 *");
  EXPECT_EQ(spaced, 17);
  EXPECT_EQ(module.internType("i8 *"), spaced);
  EXPECT_EQ(module.internType("%struct.T*"), 18);
  // A new module already holds one symbol, the empty one at id 0, so a symbol id of 0 can mean
  // "none".
  ASSERT_EQ(module.symbols.size(), 1u);
  EXPECT_EQ(module.internSymbol(IrSymbolKind::Local, ""), 0);
  const std::int32_t local = module.internSymbol(IrSymbolKind::Local, "entry");
  // The kind is part of a symbol's identity: a label and a local spelled alike get separate ids.
  EXPECT_NE(module.internSymbol(IrSymbolKind::Label, "entry"), local);
  EXPECT_EQ(module.internSymbol(IrSymbolKind::Local, "entry"), local);
}

// One input line and what its record must hold. Types and symbols are given by name because the
// ids of added entries depend on the order of interning.
struct LineCase {
  const char *line;
  IrLineKind kind;
  const char *resultType;    // name, or "" for none
  const char *resultSymbol;  // name, or "" for none
  std::size_t operands;
};

// Covers precedence between the rules as well as the plain opcodes. Several results are
// deliberately coarse, so code that uses a record must not expect a full parse of the line.
TEST(ZirModuleTest, LinesAreClassifiedByTheirOpcode) {
  // Leading blanks are skipped but trailing ones count: "  }" ends a function, "}  " does not. A
  // final colon makes a label even of an add, yet a leading @ wins over the colon. Keywords must
  // be whole words, so "defined x" is Other. A binary operator's type is simply the token after
  // the opcode, so "add nsw i64" yields "nsw". An alloca records its result name and the pointer
  // to the allocated type; loads, calls and the like leave the result symbol at 0.
  const LineCase cases[] = {
      {"", IrLineKind::Other, "", "", 0},
      {"    ; a comment", IrLineKind::Other, "", "", 0},
      {"  }", IrLineKind::FunctionEnd, "", "", 0},
      {"} ; end", IrLineKind::Other, "", "", 0},
      {"}  ", IrLineKind::Other, "", "", 0},
      {"entry:", IrLineKind::Label, "", "entry", 0},
      {"    %t1 = add i64 %a, %b:", IrLineKind::Label, "", "%t1 = add i64 %a, %b", 0},
      {"@x = global i32 0:", IrLineKind::ModuleLevel, "", "@x", 0},
      {":", IrLineKind::Other, "", "", 0},
      {"define void @f() {", IrLineKind::Define, "void", "@f", 0},
      {"define i8* @\"q\\\"x\"(i8* %a) {", IrLineKind::Define, "i8*", "@\"q\\\"x\"", 0},
      {"define {", IrLineKind::Define, "", "", 0},
      {"defined x", IrLineKind::Other, "", "", 0},
      {"declare void @Zolv_gcRegisterJitRootSlot(i8**)", IrLineKind::ModuleLevel, "", "@Zolv_gcRegisterJitRootSlot", 0},
      {"@.str3 = internal constant [4 x i8] c\"abc\\00\"", IrLineKind::ModuleLevel, "", "@.str3", 0},
      {"target triple = \"x86_64-pc-linux-gnu\"", IrLineKind::ModuleLevel, "", "", 0},
      {"source_filename = \"a\"", IrLineKind::ModuleLevel, "", "", 0},
      {"!0 = !{}", IrLineKind::ModuleLevel, "", "", 0},
      {"    %t0 = alloca i8*", IrLineKind::Alloca, "i8**", "%t0", 1},
      {"    %t0 = alloca [4 x i64], align 8", IrLineKind::Alloca, "[4 x i64]*", "%t0", 1},
      {"    %t0 = load i64, i64* %p", IrLineKind::Load, "i64", "", 0},
      {"    %t0 = load volatile double, double* %p", IrLineKind::Load, "double", "", 0},
      {"    store i64 1, i64* %p", IrLineKind::Store, "", "", 2},
      {"    %t0 = call i8* @f(i64 1)", IrLineKind::Call, "i8*", "", 1},
      {"    %t0 = tail call i64 @g()", IrLineKind::Call, "i64", "", 1},
      {"    call void %fp()", IrLineKind::Call, "", "", 0},
      {"    ret void", IrLineKind::Return, "", "", 0},
      {"    br label %a", IrLineKind::Terminator, "", "", 0},
      {"    switch i64 %x, label %d []", IrLineKind::Terminator, "", "", 0},
      {"    unreachable", IrLineKind::Terminator, "", "", 0},
      {"    %t0 = phi i64 [ 0, %a ], [ 1, %b ]", IrLineKind::Phi, "i64", "", 0},
      {"    %t0 = icmp slt i64 %a, %b", IrLineKind::Compare, "i1", "", 0},
      {"    %t0 = fcmp olt double %a, %b", IrLineKind::Compare, "i1", "", 0},
      {"    %t0 = bitcast i8* %p to i32*", IrLineKind::Cast, "i32*", "", 0},
      {"    %t0 = sitofp i64 %p to double", IrLineKind::Cast, "double", "", 0},
      {"    %t0 = add nsw i64 %a, 1", IrLineKind::BinaryOp, "nsw", "", 0},
      {"    %t0 = fmul double %a, %b", IrLineKind::BinaryOp, "double", "", 0},
      {"    %t0 = getelementptr [4 x i8], [4 x i8]* @.str0, i32 0, i32 0", IrLineKind::Other, "", "", 0},
      {"    %t0 = select i1 %c, i64 1, i64 2", IrLineKind::Other, "", "", 0},
  };
  for (const LineCase &c : cases) {
    // A new module per line keeps names interned for one case from influencing the next.
    Module module;
    const InstructionRecord record = module.parseLine(c.line);
    // The text is kept verbatim, indentation included, which rendering relies on.
    EXPECT_EQ(record.text, c.line);
    EXPECT_EQ(record.kind, c.kind) << c.line;
    EXPECT_EQ(typeName(module, record.resultType), c.resultType) << c.line;
    EXPECT_EQ(symbolName(module, record.resultSymbol), c.resultSymbol) << c.line;
    EXPECT_EQ(record.operands.size(), c.operands) << c.line;
  }
}

// Follows names, types and values through the operand splitter, above all where quotes, blanks or
// brackets could make it cut in the wrong place.
TEST(ZirModuleTest, SymbolsAndOperandTokensFollowTheLexicalRules) {
  Module module;
  const InstructionRecord store = module.parseLine("\t  store volatile i8* %\"a\\\"b\", i8** @global_x, align 8");
  // The indent counts characters, not columns: one tab and two blanks give 3.
  EXPECT_EQ(store.indent, 3u);
  EXPECT_TRUE(store.isVolatile);
  ASSERT_EQ(store.operands.size(), 2u);
  EXPECT_EQ(typeName(module, store.operands[0].type), "i8*");
  // The escaped quote inside the name does not end it, so the comma that separates the operands is
  // found after the closing quote. Sigil and quotes stay part of both the text and the symbol
  // name.
  EXPECT_EQ(store.operands[0].text, "%\"a\\\"b\"");
  EXPECT_EQ(symbolName(module, store.operands[0].symbol), "%\"a\\\"b\"");
  EXPECT_EQ(module.symbols[static_cast<std::size_t>(store.operands[0].symbol)].kind, IrSymbolKind::Local);
  EXPECT_EQ(typeName(module, store.operands[1].type), "i8**");
  EXPECT_EQ(store.operands[1].text, "@global_x");
  EXPECT_EQ(module.symbols[static_cast<std::size_t>(store.operands[1].symbol)].kind, IrSymbolKind::Global);

  // A vector type contains blanks, so the split between type and value cannot simply take the
  // first blank; the angle brackets have to be matched first.
  const InstructionRecord vectorStore = module.parseLine("  store <2 x i64> %v, <2 x i64>* %p");
  ASSERT_EQ(vectorStore.operands.size(), 2u);
  EXPECT_EQ(typeName(module, vectorStore.operands[0].type), "<2 x i64>");
  EXPECT_EQ(typeName(module, vectorStore.operands[1].type), "<2 x i64>*");

  // Neither operand names a symbol: 7 is a constant, and an @ followed by a blank starts no name.
  // The text is still kept as written, with symbol id 0.
  const InstructionRecord constant = module.parseLine("  store i64 7, i64* @ x");
  ASSERT_EQ(constant.operands.size(), 2u);
  EXPECT_EQ(constant.operands[0].symbol, 0);
  EXPECT_EQ(constant.operands[1].text, "@ x");
  EXPECT_EQ(constant.operands[1].symbol, 0);

  // A call records its callee as the sole operand, without a type. The argument %x and the result
  // %r are not recorded.
  const InstructionRecord call = module.parseLine("  %r = call i8* @f(i8* %x)");
  ASSERT_EQ(call.operands.size(), 1u);
  EXPECT_EQ(call.operands[0].type, 0);
  EXPECT_EQ(call.operands[0].text, "@f");
  EXPECT_EQ(call.resultSymbol, 0);
}

// An alloca with hasCountOperand set stays where it is when registerGcRoots gathers allocas behind
// the entry label, since its count may be a value computed just before it, such as %k or %n.
TEST(ZirModuleTest, AllocaCountClausesDecideWhetherItMayMove) {
  struct Case {
    const char *line;
    bool hasCount;
  };
  // A bare decimal that fits 64 unsigned bits is a fixed size and sets no flag:
  // 18446744073709551615 is the largest, and one more overflows and sets it. A typed count sets it
  // even when constant, as in "i32 4", and so does an empty clause after the comma. The align and
  // addrspace clauses are no counts.
  const Case cases[] = {
      {"  %a = alloca i64", false},
      {"  %a = alloca i64, align 8", false},
      {"  %a = alloca i64, addrspace(1)", false},
      {"  %a = alloca i64, 4", false},
      {"  %a = alloca i64, 18446744073709551615", false},
      {"  %a = alloca i64, 18446744073709551616", true},
      {"  %a = alloca i64, i32 4, align 8", true},
      {"  %a = alloca i64, i64 %n", true},
      {"  %a = alloca i64, ", true},
  };
  for (const Case &c : cases) {
    Module module;
    EXPECT_EQ(module.parseLine(c.line).hasCountOperand, c.hasCount) << c.line;
  }
}

// Loading and rendering must give back the same bytes. A break ends a line rather than starting
// another, so "a\n" is one record, and the flag alone tells it from "a".
TEST(ZirModuleTest, FromTextKeepsEveryLineAndTheFinalBreak) {
  struct Case {
    const char *text;
    std::size_t records;
    bool endsWithNewline;
  };
  // The empty text has no record, while "\n" has one empty record plus the flag. "a\n\nb" has
  // three, the middle one empty.
  const Case cases[] = {
      {"", 0, false},     {"a\n", 1, true},    {"a", 1, false},
      {"a\n\nb", 3, false}, {"a\r\nb\r\n", 2, true}, {"\n", 1, true},
  };
  for (const Case &c : cases) {
    Module module = Module::fromText(c.text);
    EXPECT_EQ(module.instructions.size(), c.records) << c.text;
    EXPECT_EQ(module.endsWithNewline, c.endsWithNewline) << c.text;
    EXPECT_EQ(module.render(), c.text);
  }
  // Lines are cut at \n alone. The \r stays at the end of the record, which is how render()
  // restores Windows line ends.
  EXPECT_EQ(Module::fromText("a\r\nb").instructions[0].text, "a\r");
}

// ---- Module output stream -------------------------------------------------------------------

std::vector<std::string> texts(const Module &module) {
  // Copies each text into an owning string, so that a whole module can be compared with a list of
  // literals.
  std::vector<std::string> lines;
  for (const InstructionRecord &record : module.instructions) lines.emplace_back(record.text);
  return lines;
}

// Mixes the ways of writing to show that they share one pending line: text gathers there until a
// break or finish() turns it into a record.
TEST(ModuleOutputStreamTest, WritesBecomeLinesAsTheirBreakArrives) {
  Module module;
  {
    // The inner scope destroys the stream before the module is checked, so the checks also show
    // that destruction after finish() adds no record.
    zir::ModuleOutputStream stream(module);
    stream << "define void @f() {";
    // Text without a break is still pending, so the module has no record yet.
    EXPECT_TRUE(module.instructions.empty());
    stream << " ; first\n";
    stream.appendLine("  ret void");
    stream << "  ; pending ";
    // appendLine() completes the pending text instead of starting a new line, which gives "  ;
    // pending joined".
    stream.appendLine("joined");
    // A break inside the argument splits it, so this one call makes the two records "a" and "b".
    stream.appendLine("a\nb");
    stream.appendLine("");
    stream.put('}');
    // Flushes the "}" that never got a break. The second call finds nothing pending and must not
    // add an empty record.
    stream.finish();
    stream.finish();
  }
  EXPECT_EQ(texts(module), (std::vector<std::string>{"define void @f() { ; first", "  ret void", "  ; pending joined",
                                                     "a", "b", "", "}"}));
  // The last line was ended by finish(), not by a break, so rendering must not add one.
  EXPECT_FALSE(module.endsWithNewline);
}

// Inherits the constructors and makes overflow() public, so the test can call it directly instead
// of through a stream.
struct ExposedBuffer : zir::ModuleOutputStream::Buffer {
  using Buffer::Buffer;
  using Buffer::overflow;
};

TEST(ModuleOutputStreamTest, OverflowTakesOneCharacterAndIgnoresEndOfFile) {
  using Traits = std::char_traits<char>;
  Module module;
  ExposedBuffer buffer(module);
  // Under the streambuf contract, returning eof means failure. Given eof as input there is nothing
  // to write, so the result is 0, a success value, and no character is stored.
  EXPECT_EQ(buffer.overflow(Traits::eof()), 0);
  EXPECT_EQ(buffer.overflow(Traits::to_int_type('x')), Traits::to_int_type('x'));
  // The x is still pending here; finish() makes it a record.
  buffer.finish();
  EXPECT_EQ(texts(module), std::vector<std::string>{"x"});
}

// Declarations and string constants in the recognised forms wait until finish(), when it is known
// which names the other lines mention. Those not mentioned are dropped.
TEST(ModuleOutputStreamTest, HeldBackLinesStayOnlyWhenReferenced) {
  Module module;
  // Static storage lets these strings outlive both the stream and the module.
  static const std::string deferredUsed = "declare i8* @used(i8*)";
  static const std::string deferredAgain = "declare i64 @early(i64)";
  static const std::string deferredUnused = "declare void @unused()";
  zir::ModuleOutputStream stream(module);
  // Two lines declare @early, and a deferred one follows below; the first one held back wins, so
  // the i8* form is written. The trailing comment on @.str2 keeps it from matching the constant
  // form, so it passes straight through although no line uses it.
  stream << "declare void @early(i8*)\n"
         << "declare void @early(i64)\n"
         << "declare void @dropped()\n"
         << "declare void @self()\n"
         << "@.str0 = internal constant [2 x i8] c\"a\\00\"\n"
         << "@.str1 = internal constant [2 x i8] c\"b\\00\"\n"
         << "@.str2 = internal constant [2 x i8] c\"c\\00\" ; trailing\n"
         << "@.str3 = internal constant [2 x i8] c\"d\\00\"\n";
  stream.deferDeclaration(deferredUsed);
  stream.deferDeclaration(deferredAgain);
  stream.deferDeclaration(deferredUnused);
  // The search for names is textual: @.str0 counts inside a constant expression, and @.str1 counts
  // although it stands in a comment.
  stream << "define void @self() {\n"
         << "  call void @early(i8* null)\n"
         << "  %t0 = call i8* @used(i8* getelementptr ([2 x i8], [2 x i8]* @.str0, i32 0, i32 0))\n"
         << "  ; @ is no symbol, @.str1 is\n"
         << "}\n";
  // Writes the surviving lines behind everything streamed so far, declarations before string
  // constants, each group in the order it arrived.
  stream.finish();
  // @.str3 is named only by held-back lines, @.str2 went through at once;
  // @self is defined here, so its declaration goes.
  EXPECT_EQ(texts(module),
            (std::vector<std::string>{"@.str2 = internal constant [2 x i8] c\"c\\00\" ; trailing",
                                      "define void @self() {", "  call void @early(i8* null)",
                                      "  %t0 = call i8* @used(i8* getelementptr ([2 x i8], [2 x i8]* @.str0, i32 0, i32 0))",
                                      "  ; @ is no symbol, @.str1 is", "}", "declare void @early(i8*)",
                                      "declare i8* @used(i8*)",
                                      "@.str0 = internal constant [2 x i8] c\"a\\00\"",
                                      "@.str1 = internal constant [2 x i8] c\"b\\00\""}));
  EXPECT_TRUE(module.endsWithNewline);
}

// Both recognisers return an empty name for a line they do not accept. Accepting too much would
// let the stream hold back, and perhaps drop, a line that has to stay.
TEST(ModuleOutputStreamTest, RecognisersAcceptOnlyTheirExactForms) {
  struct Case {
    const char *line;
    const char *declared;
    const char *constant;
  };
  // After "declare" a non-word character is enough, so "declare(i8*) @x" matches and "declared"
  // does not. A constant needs digits after .str, a numeric length, the internal keyword and one
  // closed string: a quote written as \22 is fine, a bare one inside is not.
  const Case cases[] = {
      {"declare void @Zolv_gcRegisterJitRootSlot(i8**)", "@Zolv_gcRegisterJitRootSlot", ""},
      {"  declare(i8*) @x  ", "@x", ""},
      {"declared void @x()", "", ""},
      {"declare void", "", ""},
      {"@.str12 = internal constant [4 x i8] c\"a\\22\\00\"", "", "@.str12"},
      {"@.str = internal constant [1 x i8] c\"\\00\"", "", ""},
      {"@.str1 = internal constant [x x i8] c\"\\00\"", "", ""},
      {"@.str1 = internal constant [1 x i8] c\"", "", ""},
      {"@.str1 = internal constant [1 x i8] c\"a\"b\"", "", ""},
      {"@.str1 = private constant [1 x i8] c\"\\00\"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zir::declaredSymbolName(c.line), c.declared) << c.line;
    EXPECT_EQ(zir::stringConstantName(c.line), c.constant) << c.line;
  }
}

// ---- GC roots, validation, rendering ----------------------------------------------------

struct GcCase {
  const char *name;
  // Lines without their breaks; the runner adds one to each, so an empty string stands for a blank
  // line.
  std::vector<std::string> input;
  std::vector<std::string> expected;
};

// Every case runs in the typed and the opaque pointer spelling.
std::string opaque(std::string line) {
  // The longer spelling must go first: replacing "i8*" first would turn "i8**" into "ptr*". The
  // inner loop ends because "ptr" contains neither pattern.
  for (const char *typed : {"i8**", "i8*"}) {
    std::size_t position;
    while ((position = line.find(typed)) != std::string::npos) line.replace(position, std::string(typed).size(), "ptr");
  }
  return line;
}

TEST(GcRootsTest, StoresOfObjectPointersAreRegisteredOrMadeVolatile) {
  // This line and the inserted calls keep the typed spelling even when the stores use ptr.
  const std::string registration = "declare void @Zolv_gcRegisterJitRootSlot(i8**)";
  // A slot named @global_... gets a registration call right before the store, which itself stays
  // unchanged. The call is indented with as many blanks as the store has leading characters, so
  // one tab becomes one blank. Another i8** slot, even the global @other, gets a volatile store
  // instead, with the keyword placed after "atomic" if present. A slot of type i8*** is left
  // alone.
  const GcCase cases[] = {
      {"allocas move behind the entry label, in order",
       {"define void @f() {", "  %a = alloca i64", "  %b = alloca i8*", "entry:", "  %c = alloca double",
        "  ret void", "}"},
       {"define void @f() {", "entry:", "  %a = alloca i64", "  %b = alloca i8*", "  %c = alloca double",
        "  ret void", "}"}},
      {"a counted alloca stays; no entry label moves nothing",
       {"define void @f() {", "entry:", "  br label %b", "b:", "  %n = alloca i64, i64 %k", "  %a = alloca i64",
        "  ret void", "}", "define void @g() {", "  br label %x", "x:", "  %a = alloca i64", "  ret void", "}"},
       {"define void @f() {", "entry:", "  %a = alloca i64", "  br label %b", "b:", "  %n = alloca i64, i64 %k",
        "  ret void", "}", "define void @g() {", "  br label %x", "x:", "  %a = alloca i64", "  ret void", "}"}},
      {"global root slots are registered, declared once after the first module-level empty line",
       {"target triple = \"x\"", "", "define void @f() {", "entry:", "", "\tstore i8* %v, i8** @global_a",
        "  store i8* %w, i8** @global_b, align 8", "  ret void", "}"},
       {"target triple = \"x\"", "", registration, "define void @f() {", "entry:", "",
        " call void @Zolv_gcRegisterJitRootSlot(i8** @global_a)", "\tstore i8* %v, i8** @global_a",
        "  call void @Zolv_gcRegisterJitRootSlot(i8** @global_b)", "  store i8* %w, i8** @global_b, align 8",
        "  ret void", "}"}},
      {"without a module-level empty line the declaration comes first; a blank line in a body does not count",
       {"define void @f() {", "entry:", "", "  store i8* %v, i8** @global_a", "  ret void", "}"},
       {registration, "define void @f() {", "entry:", "", "  call void @Zolv_gcRegisterJitRootSlot(i8** @global_a)",
        "  store i8* %v, i8** @global_a", "  ret void", "}"}},
      {"an existing declaration is not repeated",
       {registration, "", "define void @f() {", "  store i8* %v, i8** @global_a", "}"},
       {registration, "", "define void @f() {", "  call void @Zolv_gcRegisterJitRootSlot(i8** @global_a)",
        "  store i8* %v, i8** @global_a", "}"}},
      {"other slots become volatile once; other stores stay",
       {"define void @f() {", "  store i8* %v, i8** %slot", "  store i8* %v, i8** @other", "  store volatile i8* %v, i8** %slot",
        "  store atomic i8* %v, i8** %slot seq_cst, align 8", "  store i64 1, i64* %n", "  store i8* %v, i8*** %pp",
        "}"},
       {"define void @f() {", "  store volatile i8* %v, i8** %slot", "  store volatile i8* %v, i8** @other",
        "  store volatile i8* %v, i8** %slot", "  store atomic volatile i8* %v, i8** %slot seq_cst, align 8",
        "  store i64 1, i64* %n", "  store i8* %v, i8*** %pp", "}"}},
      {"an atomic store into a global root slot is registered too",
       {"define void @f() {", "  store atomic i8* %v, i8** @global_a seq_cst, align 8", "}"},
       {registration, "define void @f() {", "  call void @Zolv_gcRegisterJitRootSlot(i8** @global_a)",
        "  store atomic i8* %v, i8** @global_a seq_cst, align 8", "}"}},
      {"a function without a closing brace runs to the end",
       {"define void @f() {", "  %a = alloca i8*", "entry:", "  ret void"},
       {"define void @f() {", "entry:", "  %a = alloca i8*", "  ret void"}},
  };
  for (const GcCase &c : cases) {
    for (bool spelledOpaque : {false, true}) {
      std::vector<std::string> input = c.input;
      std::vector<std::string> expected = c.expected;
      if (spelledOpaque) {
        // Just the store lines change spelling. Allocas, declarations and inserted calls are
        // expected in typed form in both runs.
        for (std::string &line : input)
          if (line.find("store") != std::string::npos) line = opaque(line);
        for (std::string &line : expected)
          if (line.find("store") != std::string::npos) line = opaque(line);
      }
      std::string text;
      for (const std::string &line : input) text += line + "\n";
      Module module = Module::fromText(text);
      module.registerGcRoots();
      EXPECT_EQ(texts(module), expected) << c.name << (spelledOpaque ? " (ptr)" : " (typed)");
      // The rewrite moves, inserts and alters records, and their type and symbol ids must still
      // agree afterwards.
      EXPECT_TRUE(module.validate().empty()) << c.name;
    }
  }
}

TEST(GcRootsTest, ValidationNamesEachFaultyRecord) {
  Module module = Module::fromText("  %a = alloca i64\n  store i64 1, i64* %p\n  store i64 %q, i64* %p\n"
                                   "  store double 1.0, double* %p\n  store i64 1, ptr %p\n");
  // Establishes that the records start out valid, so the messages below stem from the faults put
  // in by hand. The last store shows that an opaque ptr accepts a value of any type tried here,
  // namely i64.
  EXPECT_TRUE(module.validate().empty());
  // Faults only a broken producer can make: out-of-range ids and mismatched types.
  module.instructions[0].resultType = 999;
  // A bad result type does not hide a bad result symbol: record 0 yields both messages, type
  // first.
  module.instructions[0].resultSymbol = 999;
  module.instructions[1].operands[0].type = 999;
  module.instructions[1].operands[1].symbol = 999;  // not reported: one operand message per record
  module.instructions[2].operands[1].symbol = 999;
  // Both ids are valid here, so the range checks pass and the mismatch between a double value and
  // an i64* slot is what gets reported.
  module.instructions[3].operands[1].type = module.internType("i64*");
  // Messages follow record order and use zero-based indexes. Record 4 was left untouched and does
  // not appear.
  EXPECT_EQ(module.validate(),
            (std::vector<std::string>{"instruction 0 references an invalid result type",
                                      "instruction 0 references an invalid result symbol",
                                      "instruction 1 references an invalid operand type",
                                      "instruction 2 references an invalid operand symbol",
                                      "instruction 3 stores through an incompatible pointer type"}));
  Module inconsistent = Module::fromText("  %a = alloca i64\n");
  // i32* is a known type, so its id is in range, but an alloca of i64 must yield i64*.
  inconsistent.instructions[0].resultType = inconsistent.internType("i32*");
  EXPECT_EQ(inconsistent.validate(), std::vector<std::string>{"instruction 0 has an inconsistent alloca result type"});
}

// Breaks go between records, and endsWithNewline alone decides whether one follows the last.
TEST(GcRootsTest, RenderJoinsTheRecordsAndKeepsTheFinalBreak) {
  Module module;
  EXPECT_EQ(module.render(), "");
  module.endsWithNewline = true;
  // The flag takes effect even without records, giving the same text as a module with one empty
  // record and the flag set.
  EXPECT_EQ(module.render(), "\n");
  // Adding lines leaves the flag as it was, so the final break is still there after "b".
  module.addInstructionLine("a");
  module.addInstructionLine("b");
  EXPECT_EQ(module.render(), "a\nb\n");
}

}  // namespace
}  // namespace zolv::compiler
