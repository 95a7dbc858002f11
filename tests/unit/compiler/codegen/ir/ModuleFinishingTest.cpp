// Module finishing: runtime declarations, call-line recognition, collection
// helper wrappers and the three finishing entry points.
#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/SharedHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zolv::compiler {
namespace {

// Feeds small hand-written IR texts to the steps that complete a module and compares the text they
// leave behind. The early tests cover the scanning of call lines and symbols, then come the steps
// that add declarations, shared helpers and collection wrappers, and the last test runs them
// through the finishing entry points. The steps edit a string in place, and one may add calls that
// another must then declare, so their order matters. Several tests run a step twice, because text
// that is already finished must come out unchanged.
TEST(CallLineTest, RecognisesCallsAndInvokes) {
  struct Case {
    const char *line;
    bool recognised;
    bool isInvoke;
    const char *returnType;
    const char *callee;
  };
  // The return type ends before a parameter list such as "(i8*, ...)", and the callee is the first
  // "@" name after it. In the call through %fp that name is the argument Zolv_x, so the callee
  // reported for an indirect call need not be the function called. A result without "=", an
  // unclosed quote or an empty name is refused.
  const Case cases[] = {
      {"  %t0 = call i8* @Zolv_boxInt(i64 1)", true, false, "i8*", "Zolv_boxInt"},
      {"  %t0 = tail call i8* @Zolv_boxInt(i64 1)", true, false, "i8*", "Zolv_boxInt"},
      {"  musttail call void @f()", true, false, "void", "f"},
      {"  notail call void @f()", true, false, "void", "f"},
      {"  %\"q x\" = invoke i64 @g()", true, true, "i64", "g"},
      {"  %t1 = call i32 (i8*, ...) @printf(i8* %t0)", true, false, "i32", "printf"},
      {"  %t1 = call i8* %fp(i8* @Zolv_x)", true, false, "i8*", "Zolv_x"},
      {"  call void", false, false, "", ""},
      {"  call", false, false, "", ""},
      {"  ret void", false, false, "", ""},
      {"  %t0 = add i64 1, 2", false, false, "", ""},
      {"  %t0 call void @f()", false, false, "", ""},
      {"  %\"q", false, false, "", ""},
      {"  call void @ ()", false, false, "", ""},
      {"", false, false, "", ""},
  };
  for (const Case &c : cases) {
    const std::string_view line = c.line;
    CallLineInfo info;
    // The assertion ends the test on a mismatch, as the fields read below have no meaning for a
    // line that was not recognised.
    ASSERT_EQ(parseCallLine(line, 0, line.size(), info), c.recognised) << c.line;
    if (!c.recognised) continue;
    EXPECT_EQ(info.isInvoke, c.isInvoke) << c.line;
    EXPECT_EQ(info.returnType, c.returnType) << c.line;
    EXPECT_EQ(info.callee, c.callee) << c.line;
  }
}

// The text searches of finishing answer as std::string_view::find does: at
// the text's ends, with patterns that begin where another match began, and
// from positions at and past the end.
TEST(IrLineScanningTest, FindTextAnswersAsFindDoes) {
  const std::string_view text = "@a = external global i64\n  call void @ab(@a)\n@a";
  // "@a" is also the start of "@ab(", "@a)\n@a" ends exactly at the end of the text, "x" starts
  // like nothing useful for a whole match but occurs inside "external", and the whole text matches
  // at 0 alone.
  const std::string_view patterns[] = {"@a", "@ab(", "@a = external global", "@a = external constant",
                                       "\n@a", "@a)\n@a", "global i64\n", "", "x", text};
  for (const std::string_view pattern : patterns) {
    // The starts run two past the end. An empty pattern is still found at exactly the size of the
    // text, but not beyond it, and this is the edge a hand-written search can easily get wrong.
    for (std::size_t from = 0; from <= text.size() + 2; ++from) {
      EXPECT_EQ(zir::findText(text, pattern, from), text.find(pattern, from)) << pattern << " from " << from;
    }
  }
  EXPECT_EQ(zir::findText("", ""), std::string_view().find(""));
  EXPECT_EQ(zir::findText("", "@"), std::string_view::npos);
}

// The one walk over the '@'s answers for each pattern what a search of the
// whole text does: several patterns at one '@', a name met only after others
// of the same first letters, at the text's end, longer than what is left,
// and the '@' alone.
TEST(IrLineScanningTest, FindSymbolTextsAnswersAsFindDoes) {
  const std::string_view texts[] = {
      "", "@", "x@", "@Z",
      "@Zolv_a = external global i64\n  call void @Zolv_ab(@zolv_c)\n@llvm.x(",
      "  %t = load i64, i64* @Zolv_g\n  call void @Zolv_gc()\n@Zolv_g = external global i64"};
  // In the last text "@Zolv_g" matches at the first "@", "@Zolv_gc" at the second and "@Zolv_g =
  // external global" at the third, so one hit must not end the search for longer patterns.
  // "@llvm.x(y" is one character longer than the text that remains.
  const std::string_view patterns[] = {"@",         "@Z",       "@Zolv_a",   "@Zolv_ab(", "@Zolv_a = external global",
                                       "@Zolv_g",   "@Zolv_gc", "@Zolv_g = external global", "@zolv_c)",
                                       "@llvm.x(",  "@llvm.x(y", "@Zolv_b",  "@.str"};
  for (const std::string_view text : texts) {
    // The array starts uninitialised, so the comparison relies on findSymbolTexts writing an
    // answer for each pattern, misses included, even when the text is empty.
    bool found[std::size(patterns)];
    zir::findSymbolTexts(text, patterns, found);
    for (std::size_t i = 0; i < std::size(patterns); ++i)
      EXPECT_EQ(found[i], text.find(patterns[i]) != std::string_view::npos) << patterns[i] << " in " << text;
  }
}

TEST(RuntimeDeclarationsTest, DeclaresEachUndeclaredCalleeOfTheSixFamiliesOnce) {
  std::string text =
      "target triple = \"x\"\n"
      "\n"
      "declare void @Zolv_declared()\n"
      "define void @zolv_defined() {\n"
      "entry:\n"
      "\n"
      "  %t0 = tail call i8* @Zolv_boxInt(i64 1)\n"
      "  %t1 = call i64 @Zolv_boxInt(i64 1)\n"
      "  %t2 = call i8* @Zolv_boxInt(i64 2)\n"
      "  call void @__zolv_ctor_Point(i8* %t0)\n"
      "  %t3 = invoke void @__zolv_ctor_Other(i8* %t0)\n"
      "  %t4 = call i8* @__zolv_ctor_Boxed(i8* %t0)\n"
      "  %t5 = call i64 @__zolv_propget_Point_x(i8* %t0)\n"
      "  call void @__zolv_propset_Point_x(i8* %t0, i64 1)\n"
      "  %t6 = call i64 @__zolv_propset_Point_y(i8* %t0, i64 1)\n"
      "  %t7 = call i1 @__zolv_m_Point_near(i8* %t0)\n"
      "  call void @zolv_defined()\n"
      "  call void @Zolv_declared()\n"
      "  call void @Reflection_registerType(i8* null)\n"
      "  ret void\n"
      "}\n";
  // Zolv_boxInt is called twice as i8* and once as i64, which gives one declaration per return
  // type. Constructors and property setters are declared for void calls, so the i8* constructor
  // and the i64 setter get none, and neither does the invoked constructor.
  appendRuntimeDeclarations(text);
  // The declarations are grouped by family, not listed in order of call. Constructors keep a
  // leading i8* parameter, while the others take "(...)". The expected string runs on to the
  // existing Zolv_declared line, so any extra declaration between them would fail the search.
  const std::string expectedBlock =
      "\n"
      "declare void @__zolv_ctor_Point(i8*, ...)\n"
      "declare i8* @Zolv_boxInt(...)\n"
      "declare i64 @Zolv_boxInt(...)\n"
      "declare i1 @__zolv_m_Point_near(...)\n"
      "declare i64 @__zolv_propget_Point_x(...)\n"
      "declare void @__zolv_propset_Point_x(...)\n"
      "\n"
      "declare void @Zolv_declared()\n";
  EXPECT_NE(text.find("target triple = \"x\"\n" + expectedBlock), std::string::npos) << text;
  EXPECT_EQ(text.find("Reflection_registerType(...)"), std::string::npos);
  EXPECT_EQ(text.find("__zolv_ctor_Other(i8*, ...)"), std::string::npos);
  EXPECT_EQ(text.find("__zolv_propset_Point_y(...)"), std::string::npos);
  const std::string once = text;
  // On the second run the added declarations are found as existing ones, so nothing is added
  // again.
  appendRuntimeDeclarations(text);
  EXPECT_EQ(text, once);
}

TEST(RuntimeDeclarationsTest, TheBlockStandsAtModuleLevel) {
  struct Case {
    const char *text;
    const char *expected;
  };
  // The block goes to the first blank line that is not inside a function body. A blank line within
  // braces is passed over in favour of the one after the closing brace, and with no blank line at
  // all the block is put at the very start. Without an undeclared callee the text stays as it is.
  const Case cases[] = {
      {"  call void @Zolv_f()", "declare void @Zolv_f(...)\n\n  call void @Zolv_f()"},
      {"a\n\nb\n\n  call void @Zolv_f()\n",
       "a\n\ndeclare void @Zolv_f(...)\n\nb\n\n  call void @Zolv_f()\n"},
      {"define void @g() {\n\n  call void @Zolv_f()\n}\n\nrest\n",
       "define void @g() {\n\n  call void @Zolv_f()\n}\n\ndeclare void @Zolv_f(...)\n\nrest\n"},
      {"define void @g() {\n\n  call void @Reflection_x()\n}\n", "define void @g() {\n\n  call void @Reflection_x()\n}\n"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    appendRuntimeDeclarations(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(SharedHelpersTest, ACalledHelperIsDefinedOnceAtTheEndAndItsCalleesDeclared) {
  const std::string call =
      "  %t3 = call i8* @zolv.shared.frame_enter(i8* %b, i32 %d, i8* %r, i8* %n, i8* %p, i64 3, i64 5)\n";
  const std::string definition = "define internal i8* @zolv.shared.frame_enter(";
  std::string text = "target triple = \"x\"\n\ndefine void @f() {\nentry:\n" + call + "  ret void\n}\n";
  // This one call does both steps: it appends the helper's body, then declares what that body
  // calls. Zolv_enterFrame doesn't occur in the input, so its declaration shows that the callees
  // are collected after the helper is in place.
  appendRuntimeDeclarations(text);
  const std::size_t defined = text.find(definition);
  // The test stops here if the helper is absent, since the search for a second copy starts one
  // character after the first.
  ASSERT_NE(defined, std::string::npos) << text;
  EXPECT_EQ(text.find(definition, defined + 1), std::string::npos) << text;
  EXPECT_GT(defined, text.find("define void @f()")) << text;
  EXPECT_NE(text.find("declare i8* @Zolv_enterFrame(...)"), std::string::npos) << text;
  // Finishing again adds nothing; a text that does not call it gets none.
  const std::string once = text;
  appendRuntimeDeclarations(text);
  EXPECT_EQ(text, once);
  std::string plain = "define void @g() {\nentry:\n  ret void\n}\n";
  appendSharedHelperDefinitions(plain);
  EXPECT_EQ(plain.find(definition), std::string::npos);
}

// A call of a fresh-object entry the text does not define calls the
// constructor itself; a defined entry, a name not followed by "(" and the
// rest of the text stay as they are (the expected texts typed by hand).
TEST(SharedHelpersTest, UndefinedFreshEntriesCallTheirConstructors) {
  struct Case {
    const char *what;
    std::string text;
    std::string expected;
  };
  // With this definition in the text, calls to the entry for A must keep their name. Those for B,
  // C and D lose "zolv.fresh." and reach the constructor directly.
  const std::string defined = "define internal void @zolv.fresh.__zolv_ctor_A(i8* %o) {\n  ret void\n}\n";
  // Each replacement shortens the text by the 11 characters of "zolv.fresh.", so later positions
  // shift. The rows with adjacent entries, and with kept and replaced calls in turn, would show a
  // skipped neighbour or a wrongly copied stretch.
  const Case cases[] = {
      {"no entry named", "  call void @__zolv_ctor_A(i8* %o)\n", "  call void @__zolv_ctor_A(i8* %o)\n"},
      {"one undefined entry", "  call void @zolv.fresh.__zolv_ctor_B(i8* %o)\n",
       "  call void @__zolv_ctor_B(i8* %o)\n"},
      {"entries side by side and at both ends",
       "@zolv.fresh.__zolv_ctor_B(@zolv.fresh.__zolv_ctor_C(x @zolv.fresh.__zolv_ctor_D(",
       "@__zolv_ctor_B(@__zolv_ctor_C(x @__zolv_ctor_D("},
      {"a defined entry among undefined ones",
       defined + "  call void @zolv.fresh.__zolv_ctor_A(i8* %o)\n  call void @zolv.fresh.__zolv_ctor_B(i8* %p)\n" +
           "  call void @zolv.fresh.__zolv_ctor_A(i8* %q)\n  call void @zolv.fresh.__zolv_ctor_C(i8* %r)\n",
       defined + "  call void @zolv.fresh.__zolv_ctor_A(i8* %o)\n  call void @__zolv_ctor_B(i8* %p)\n" +
           "  call void @zolv.fresh.__zolv_ctor_A(i8* %q)\n  call void @__zolv_ctor_C(i8* %r)\n"},
      {"names not called", "; @zolv.fresh.__zolv_ctor_B is\n@zolv.fresh.__zolv_ctor_C\n",
       "; @zolv.fresh.__zolv_ctor_B is\n@zolv.fresh.__zolv_ctor_C\n"},
      {"a name not called before a called one", "@zolv.fresh.__zolv_ctor_B x\n@zolv.fresh.__zolv_ctor_C(y)\n",
       "@zolv.fresh.__zolv_ctor_B x\n@__zolv_ctor_C(y)\n"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    bindFreshConstructorEntries(text);
    EXPECT_EQ(text, c.expected) << c.what;
  }
}

TEST(SharedHelpersTest, TheForeignKindBytesAreDefinedOnceWhereAnAccessNamesThem) {
  const std::string global = "@zolv.shared.foreign_kinds = private unnamed_addr constant [1304 x i8] c\"";
  // Named by an inline access, by a field helper's body, by both; a text
  // that names neither gets none.
  const std::string inlineUse = "define void @f(i8* %o, i1 %e) {\nentry:\n"
                                "  %t1 = select i1 %e, i8* %o, i8* @zolv.shared.foreign_kinds\n  ret void\n}\n";
  const std::string helperUse =
      "define double @g(i8* %o, i8* %n) {\nentry:\n"
      "  %t1 = call double @zolv.shared.field_read_double(i8* %o, i8* %n, i64 32, i64 16, i32 7, i64 9, "
      "i64* @zolv.shared.slot_cache.7.32)\n"
      "  ret double %t1\n}\n";
  // The third body uses the bytes in both ways at once, so it would show a second definition if
  // each kind of use added its own.
  for (const std::string &body : {inlineUse, helperUse, inlineUse + "\n" + helperUse}) {
    std::string text = body;
    appendSharedHelperDefinitions(text);
    const std::size_t defined = text.find(global);
    ASSERT_NE(defined, std::string::npos) << text;
    EXPECT_EQ(text.find(global, defined + 1), std::string::npos) << text;
    // 1304 bytes of 0xFF: the record and the largest fixed region (128
    // slots: the last value word at 64 + 40 * 30 + 8 + 24 = 1296).
    const std::size_t bytes = defined + global.size();
    // Each byte is written as the three characters \FF, so the literal is 3 * 1304 = 3912
    // characters long. The comparison takes two more, the closing quote and the comma, which shows
    // that the literal ends exactly there.
    std::string every;
    for (int i = 0; i < 1304; ++i) every += "\\FF";
    EXPECT_EQ(text.compare(bytes, every.size() + 2, every + "\","), 0) << text.substr(bytes, 40);
    // The slot cache words the helper's call names, defined once, zero.
    const std::string cache =
        "@zolv.shared.slot_cache.7.32 = internal global [64 x i64] zeroinitializer, align 8\n";
    const std::size_t cached = text.find(cache);
    // The cache must be present exactly when the body names it: the inline access alone gets the
    // kind bytes but no cache.
    EXPECT_EQ(cached != std::string::npos, body.find("slot_cache") != std::string::npos) << text;
    if (cached != std::string::npos) EXPECT_EQ(text.find(cache, cached + 1), std::string::npos) << text;
    const std::string once = text;
    appendSharedHelperDefinitions(text);
    EXPECT_EQ(text, once);
  }
  std::string plain = "define void @h() {\nentry:\n  ret void\n}\n";
  appendSharedHelperDefinitions(plain);
  EXPECT_EQ(plain.find("foreign_kinds"), std::string::npos);
}

TEST(RuntimeDeclarationsTest, DefinedNamesComeFromDeclareAndDefineLines) {
  // An indented declare line counts, while a call, a define behind a comment sign and an "@" with
  // no name after it do not.
  const auto names = collectDefinedSymbolNames(
      "define internal i64 @f(i64 %x) {\n  declare void @g()\n  call void @h()\n;define void @i()\ndefine @ x\n");
  EXPECT_EQ(names, (SymbolNameSet{"f", "g"}));
}

TEST(CollectionHelpersTest, PrefixesFollowTheCollectionTable) {
  // The prefixes come in pairs for each collection type, first the form with "__zolv_m_" and then
  // the plain one: indexes 0 and 1 belong to ImmutableList, and index 2 starts ArrayList. The
  // order is fixed by the table, so code may rely on these positions.
  const std::vector<std::string> lists = collectionHelperSymbolPrefixes(2);
  ASSERT_EQ(lists.size(), 12u);
  EXPECT_EQ(lists[0], "@__zolv_m_zolv_collections_ImmutableList__T_");
  EXPECT_EQ(lists[1], "@zolv_collections_ImmutableList__T_");
  EXPECT_EQ(lists[2], "@__zolv_m_zolv_collections_ArrayList__T_");
  EXPECT_EQ(lists[11], "@zolv_collections_LinkedListSync__T_");
  const std::vector<std::string> maps = collectionHelperSymbolPrefixes(3);
  ASSERT_EQ(maps.size(), 8u);
  EXPECT_EQ(maps[0], "@__zolv_m_zolv_collections_SortedMap__T_");
  EXPECT_EQ(maps[7], "@zolv_collections_HashMapSync__T_");
}

TEST(CollectionHelpersTest, ListMembersGetWrappersInPlaceOfTheirDeclarations) {
  const std::string m = "__zolv_m_zolv_collections_ArrayList__T_Int_";
  // Each member shows one case: sortNew has a declaration to replace, sort is called twice without
  // one, size is not among the wrapped members, and clear already has a definition, recognised
  // despite the space before its parenthesis.
  std::string text = "declare i8* @" + m + "sortNew(i8*)\n" +
                     "define void @f() {\n"
                     "  %a = call i8* @" + m + "sortNew(i8* %l)\n"
                     "  call void @" + m + "sort(i8* %l)\n"
                     "  call void @" + m + "sort(i8* %l)\n"
                     "  %b = call i64 @" + m + "size(i8* %l)\n"
                     "  call void @" + m + "clear(i8* %l)\n"
                     "  ret void\n}\n" +
                     "define void @" + m + "clear (i8* %list) {\n  ret void\n}\n";
  appendArrayListHelperDefinitions(text);
  // The wrapper carries the name with the element type and forwards to the shared function without
  // it. It must stand at offset 0, where the declaration was, because a replaced declaration is
  // not moved to the end.
  const std::string sortNew = "define i8* @" + m + "sortNew(i8* %list) {\nentry:\n"
                              "  %res = call i8* @zolv_collections_ArrayList_sortNew(i8* %list)\n  ret i8* %res\n}\n\n";
  EXPECT_EQ(text.find(sortNew), 0u) << text;
  const std::string sort = "\ndefine void @" + m + "sort(i8* %list) {\nentry:\n"
                           "  call void @zolv_collections_ArrayList_sort(i8* %list)\n  ret void\n}\n\n";
  EXPECT_NE(text.find(sort), std::string::npos) << text;
  // Equal first and last positions mean one definition for two calls. The search above has to
  // succeed first, as two failed searches would also be equal.
  EXPECT_EQ(text.find("define void @" + m + "sort("), text.rfind("define void @" + m + "sort("));
  EXPECT_EQ(text.find("@" + m + "size(i8* %list)"), std::string::npos);
  EXPECT_EQ(text.find("zolv_collections_ArrayList_clear"), std::string::npos);
}

TEST(CollectionHelpersTest, MapMembersGetOneAppendedBlock) {
  const std::string m = "zolv_collections_HashMap__T_String_Int_";
  std::string text = "  %a = call i8* @" + m + "operator_index(i8* %d, i8* %k)\n"
                     "  %b = call i1 @__zolv_m_" + m + "operator_in(i8* %d, i8* %k)\n"
                     "declare i1 @__zolv_m_" + m + "operator_in(i8*, i8*)\n";
  const std::string before = text;
  appendMapHelperDefinitions(text);
  // The original text stays in front unchanged and the definitions follow as one block. Their
  // order doesn't follow the calls: operator_in comes first although operator_index is called
  // first. Both name forms forward to the shared Map functions.
  EXPECT_EQ(text,
            before + "\ndefine i1 @__zolv_m_" + m + "operator_in(i8* %dict, i8* %key) {\nentry:\n"
                     "  %res = call i1 @zolv_collections_Map_operator_in(i8* %dict, i8* %key)\n  ret i1 %res\n}\n\n"
                     "define i8* @" + m + "operator_index(i8* %dict, i8* %key) {\nentry:\n"
                     "  %res = call i8* @zolv_collections_Map_operator_index(i8* %dict, i8* %key)\n  ret i8* %res\n}\n\n");
  // A text that names no collection member must pass through both steps without even a blank line
  // being added.
  std::string untouched = "call void @Zolv_f()\n";
  appendMapHelperDefinitions(untouched);
  appendArrayListHelperDefinitions(untouched);
  EXPECT_EQ(untouched, "call void @Zolv_f()\n");
}

TEST(CollectionHelpersTest, DefinitionAndDeclarationLookups) {
  // Linkage words before the name and blanks after it are allowed, but the name must match whole,
  // so "@fg" is not "f". A declaration doesn't count as a definition, and an empty name finds
  // nothing.
  EXPECT_TRUE(hasFunctionDefinition("x\ndefine weak_odr i1 @f \t(i8* %a)\n", "f"));
  EXPECT_FALSE(hasFunctionDefinition("define i1 @fg(i8* %a)\n", "f"));
  EXPECT_FALSE(hasFunctionDefinition("declare i1 @f(i8*)\n", "f"));
  EXPECT_FALSE(hasFunctionDefinition("define i1 @f(i8*)\n", ""));
  std::string text = "  call void @f(i8* %x)\ndeclare void @f(i8*)\n";
  // The call of the same function stands first in the text and must be left alone. The declaration
  // is gone after this, so the second attempt returns false and changes nothing.
  EXPECT_TRUE(replaceDeclarationLine(text, "f", "NEW"));
  EXPECT_EQ(text, "  call void @f(i8* %x)\nNEW\n");
  EXPECT_FALSE(replaceDeclarationLine(text, "f", "AGAIN"));
}

TEST(ModuleFinishingTest, EntryPointsFinishOrRefuseTheModule) {
  // The alloca stands before its block label, and the called ArrayList member has neither a
  // declaration nor a definition, so finishing has to repair the layout and supply the callee.
  const std::string source =
      "define void @f() {\n"
      "  %a = alloca i8*\n"
      "entry:\n"
      "  store i8* null, i8** %a\n"
      "  %r = call i1 @zolv_collections_ArrayList__T_Int_operator_in(i8* null, i8* null)\n"
      "  ret void\n"
      "}\n";
  zir::Module forText = zir::Module::fromText(source);
  // The full form moves the label above the alloca, makes the null store volatile and adds the
  // collection wrapper. That wrapper calls the shared ArrayList function, which then needs a
  // declaration, so wrappers are added before declarations are collected.
  const std::string full = finishModuleText(forText);
  EXPECT_NE(full.find("entry:\n  %a = alloca i8*\n  store volatile i8* null"), std::string::npos) << full;
  EXPECT_NE(full.find("define i1 @zolv_collections_ArrayList__T_Int_operator_in("), std::string::npos);
  EXPECT_NE(full.find("declare i1 @zolv_collections_ArrayList_operator_in(...)"), std::string::npos) << full;

  zir::Module forCompile = zir::Module::fromText(source);
  // The form for compiling adds no wrapper and declares the typed name itself, leaving it to be
  // resolved elsewhere.
  const std::string compiled = finishModuleTextForCompile(forCompile);
  EXPECT_EQ(compiled.find("define i1 @zolv_collections"), std::string::npos);
  EXPECT_NE(compiled.find("declare i1 @zolv_collections_ArrayList__T_Int_operator_in(...)"), std::string::npos);

  std::string text = source;
  normalizeModuleText(text);
  // Normalising plain text must give the same result as going through a Module for compiling.
  EXPECT_EQ(text, compiled);

  zir::Module broken = zir::Module::fromText(source);
  // The index here counts from 0 while the message counts from 1, so entry 1 is reported as
  // instruction 2. The type 1000 lies outside the types of this small module.
  broken.instructions[1].resultType = 1000;
  try {
    finishModuleText(broken);
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    // rfind with position 0 tests whether the message starts with this text; the details that
    // follow it are left open.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid ZIR module: instruction 2 references an invalid result type", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace zolv::compiler
