// Types as the parser reads them: type expressions, function types and type
// operands, the unknown-type check, and the type-name text helpers.
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/syntax/TypeNameText.h"
#include "tests/unit/compiler/syntax/parser/ParserDoubles.h"
#include "tests/unit/compiler/syntax/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Every test starts from default doubles, so the loadable classes and generic instances that one
// test installs do not reach the next.
class TypeExpressions : public ::testing::Test {
protected:
  void SetUp() override { testing::setParserDoubles(testing::ParserDoubles{}); }
};

// The type text, then " | " and the token left unread.
std::string readType(const std::string &source) {
  // The same parser serves both reads, so a type that takes one token too many or too few shows in
  // the second half: "Int: x" must give "Int | :". A null token stands for the end of the source.
  auto parser = parserOver(source);
  const std::string type = parser->parseTypeExpression();
  const TokenPtr next = parser->tokenizer->nextToken();
  return type + " | " + (next ? next->text : std::string("<end>"));
}

TEST_F(TypeExpressions, TypeExpressions) {
  struct Case {
    const char *source;
    const char *expected;
  };
  // The expected texts pin the normal form of a type. Spaces around dots and inside type arguments
  // vanish, so "Map <K, V>" becomes "Map<K,V>", while function types are rewritten with ", " and "
  // -> " even where the source breaks the line after the comma. In "Map<String, List<Int>>" the
  // closing ">>" has to end two argument lists.
  const Case cases[] = {
      {"Int", "Int | <end>"},
      {"a.b.C", "a.b.C | <end>"},
      {"a . b . C", "a.b.C | <end>"},
      {"zolv.collections.List<String>[][]", "zolv.collections.List<String>[][] | <end>"},
      {"Map <K, V>", "Map<K,V> | <end>"},
      {"Map<String, List<Int>>", "Map<String,List<Int>> | <end>"},
      {"(Int, Int) -> Boolean", "(Int, Int) -> Boolean | <end>"},
      {"((Int) -> Int) -> () -> Int", "((Int) -> Int) -> () -> Int | <end>"},
      {"(Int,\n Int) -> Int", "(Int, Int) -> Int | <end>"},
      {"Int: x", "Int | :"},
      {"Int = 1", "Int | ="},
      {"Int[] x", "Int[] | x"},
  };
  for (const Case &c : cases) EXPECT_EQ(readType(c.source), c.expected) << c.source;
}

TEST_F(TypeExpressions, TypeExpressionErrors) {
  struct Case {
    const char *source;
    const char *message;
    // Text of the reported token, an at sign, then line and column.
    const char *where;
  };
  // When the source ends too early, the last token read is reported, as the "." of "a .". A
  // parameter list that cannot be read is reported at its opening parenthesis: "(1) -> Int" fails
  // at 1:1, not at the "1". A bad result type is reported at its own token, as in "(Int) -> 1" at
  // 1:10. In "List<Int>>" the ">>" is one token at column 9 and closes one list more than is open.
  const Case cases[] = {
      {"a .", ParserMessages::typeNameInvalid, ".@1:3"},
      {"a .(", ParserMessages::typeNameInvalid, "(@1:4"},
      {"1", ParserMessages::typeNameInvalid, "1@1:1"},
      {"Int[\n", ParserMessages::invalidArrayType, "@1:4"},
      {"Int[5]", ParserMessages::invalidArrayType, "5@1:5"},
      {"Int[", ParserMessages::invalidArrayType, "[@1:4"},
      {"(a b", ParserMessages::functionTypeInvalid, "(@1:1"},
      {"(Int) ->", ParserMessages::typeNameInvalid, "->@1:7"},
      {"(Int) -> 1", ParserMessages::typeNameInvalid, "1@1:10"},
      {"(1) -> Int", ParserMessages::functionTypeInvalid, "(@1:1"},
      {"List<Int", ParserMessages::unterminatedGenericClause, "Int@1:6"},
      {"List<Int>>", ParserMessages::tooManyClosingBrackets, ">>@1:9"},
  };
  for (const Case &c : cases) {
    const auto error = errorOf([&] { parserOver(c.source)->parseTypeExpression(); });
    // Stops the test here, because the checks below dereference the error.
    ASSERT_TRUE(error) << c.source;
    EXPECT_EQ(error->message, c.message) << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
  }
  // No token at all: no position.
  try {
    parserOver("")->parseTypeExpression();
    FAIL();
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), ParserMessages::typeNameInvalid);
    EXPECT_FALSE(error.hasPosition());
  }
}

TEST_F(TypeExpressions, FunctionTypeProbeLeavesTheStreamAsItWas) {
  // Each source opens with a parenthesis that does not lead to a function type. In "(a)\n-> b" a
  // line break parts the arrow from the group, and in "(a) + (b) -> c" the arrow follows a later
  // group, not the one being probed.
  for (const char *source : {"(a + b) * c", "(a, (b)) + 1", "((", "(a)\n-> b", "(a) + (b) -> c"}) {
    auto parser = parserOver(source);
    std::string type;
    EXPECT_FALSE(parser->parseFunctionType(type)) << source;
    // A failed probe must leave the out parameter alone as well as the tokens.
    EXPECT_TRUE(type.empty());
    // The probe has to read ahead to find the arrow, so whatever it took must be handed back: the
    // next token is again the first "(", with its own column.
    const TokenPtr first = parser->tokenizer->nextToken();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "(") << source;
    EXPECT_EQ(first->column, 1);
    // Asked again, the probe answers the same.
    parser->tokenizer->pushBackToken(first);
    EXPECT_FALSE(parser->parseFunctionType(type)) << source;
  }
  // A parenthesis followed by "->" commits to a function type.
  auto parser = parserOver("(Int, (Int) -> Int) -> Int rest");
  std::string type;
  EXPECT_TRUE(parser->parseFunctionType(type));
  EXPECT_EQ(type, "(Int, (Int) -> Int) -> Int");
  EXPECT_EQ(parser->tokenizer->nextToken()->text, "rest");
}

TEST_F(TypeExpressions, TypeOperandsOfIs) {
  struct Case {
    const char *source;
    const char *expected;
  };
  // Operands that can only be types, such as bare generics, arrays and function types, are carried
  // as one name with the __zolv_typeexpr__ prefix. "T", "a.B" and "value" could be ordinary
  // expressions and stay as written. "Box<Int>(1)" stays a constructor call because an argument
  // list follows the type.
  const Case cases[] = {
      {"x is Map<String, List<Int>>", "(is x __zolv_typeexpr__Map<String,List<Int>>)"},
      {"x is zolv.Int[]", "(is x __zolv_typeexpr__zolv.Int[])"},
      {"x is (Int) -> Int", "(is x __zolv_typeexpr__(Int) -> Int)"},
      {"x is T", "(is x T)"},
      {"x is a.B", "(is x a.B)"},
      {"x is value", "(is x value)"},
      {"x is Box<Int>(1)", "(is x Box<Int>(1))"},
      {"x is not Box<Int>[]", "(isnot x __zolv_typeexpr__Box<Int>[])"},
  };
  for (const Case &c : cases) EXPECT_EQ(parseTree(c.source), c.expected) << c.source;
}

TEST_F(TypeExpressions, UnknownTypeCheck) {
  testing::ParserDoubles doubles;
  doubles.loadableClasses = {"Loadable"};
  // "Tree<Int>" maps to itself, which covers an instance whose name does not change, beside
  // "Box<Int>", which gets a new one.
  doubles.instances = {{"Box<Int>", "Box__T_Int"}, {"Tree<Int>", "Tree<Int>"}};
  testing::setParserDoubles(doubles);
  auto parser = parserOver("");
  // Node is in neither list of the doubles, so this declaration is what makes it known.
  parser->root->context->declareTypeName("Node");
  // The column comes before the line here: 3 and 7 are reported below as "x@7:3".
  const TokenPtr at = makeToken(parser->tokenizer.get(), TokenTypes::IDENTIFIER, "x", 3, 7);
  auto check = [&](const std::string &type) {
    return errorOf([&] { resolveConstructorCallType(*parser, type, nullptr, at); });
  };
  // T, V2, KEY_TYPE and List__T_0 are neither declared nor loadable, so they pass by their
  // spelling alone. Array suffixes do not matter: "Node[][]" is judged as Node.
  for (const char *accepted : {"", "### auto typed var ###", "this", "T", "V2", "KEY_TYPE", "List__T_0", "Box<Int>",
                               "Tree<Int>", "Node", "Node[]", "Node[][]", "Loadable", "Int", "String[]"}) {
    EXPECT_FALSE(check(accepted)) << accepted;
  }
  // The message names the element type without its brackets, since that is the name that could not
  // be found.
  const auto error = check("Missing[]");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Unknown type Missing");
  EXPECT_EQ(error->where(), "x@7:3");
  EXPECT_EQ(error->kind, CompilerException::TypeErrorKind);
  try {
    // The same unknown name with an explicit context instead of null, this time to check the name
    // of the error type.
    resolveConstructorCallType(*parser, "Missing", parser->root->context, at);
    FAIL();
  } catch (const CompilerException &exception) {
    EXPECT_EQ(exception.errorTypeName(), "ClassNotFoundException");
  }
  // With type resolution off, nothing is checked or loaded.
  testing::clearDoubleEvents();
  parser->typeResolutionDisabled = true;
  EXPECT_FALSE(check("Missing"));
  EXPECT_TRUE(testing::doubleEvents().empty());
  // With resolution off the text is still trimmed and cut at "#", but keeps its written form.
  // Switched on again, the same text gives the name of the instance.
  EXPECT_EQ(parser->resolveTypeName(" Box<Int> # note", at), "Box<Int>");
  parser->typeResolutionDisabled = false;
  EXPECT_EQ(parser->resolveTypeName(" Box<Int> # note", at), "Box__T_Int");
}

TEST_F(TypeExpressions, TypeNamePredicates) {
  // Package, array suffix and type arguments are ignored by this predicate, but letter case
  // counts, so "int" is not primitive.
  EXPECT_TRUE(isPrimitiveTypeName("zolv.Int[][]"));
  EXPECT_TRUE(isPrimitiveTypeName("String<X>"));
  EXPECT_FALSE(isPrimitiveTypeName("int"));
  EXPECT_TRUE(isIntegerTypeName("zolv.ULong"));
  EXPECT_FALSE(isIntegerTypeName("Char"));
  // Unlike isPrimitiveTypeName, the integer test does not look through an array suffix.
  EXPECT_FALSE(isIntegerTypeName("Int[]"));
  EXPECT_TRUE(classifyPrimitiveTypeName("Void"));
  EXPECT_TRUE(classifyPrimitiveTypeName("a.CodeUnit"));
  // The two primitive tests differ on String: isPrimitiveTypeName accepts it, the classifier does
  // not.
  EXPECT_FALSE(classifyPrimitiveTypeName("String"));
  EXPECT_TRUE(isNumericSimpleTypeName("Double<X>"));
  EXPECT_FALSE(isNumericSimpleTypeName("Decimal"));
  EXPECT_FALSE(isNumericSimpleTypeName("Boolean"));
}

TEST_F(TypeExpressions, TypeNameTextHelpers) {
  struct Case {
    const char *text;
    const char *base;     // baseSimpleName
    const char *bare;     // bareSimpleName
    const char *arguments;  // genericArgumentsText
    const char *leading;  // leadingTypeArgument
  };
  // baseSimpleName goes to the last dot first, even one inside the type arguments, so
  // "Box<zolv.String>" gives "String>"; bareSimpleName cuts at "<" first and gives "Box".
  // baseSimpleName also cuts at "__T_" and keeps leading blanks, while bareSimpleName does the
  // opposite on both. The leading argument ends at the first comma outside nested brackets:
  // "List<A>, B" gives "List<A>".
  const Case cases[] = {
      {"", "", "", "", ""},
      {"a.b.C", "C", "C", "", ""},
      {"Foo__T_Bar", "Foo", "Foo__T_Bar", "", ""},
      {"Box<zolv.String>", "String>", "Box", "zolv.String", "zolv.String"},
      {"Map<A, B>", "Map", "Map", "A, B", "A"},
      {" \tMap<List<A>, B> ", " \tMap", "Map", "List<A>, B", "List<A>"},
      {"Odd>x<", "Odd>x", "Odd>x", "", ""},
      {"Half<", "Half", "Half", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(baseSimpleName(c.text), c.base) << c.text;
    EXPECT_EQ(bareSimpleName(c.text), c.bare) << c.text;
    EXPECT_EQ(genericArgumentsText(c.text), c.arguments) << c.text;
    EXPECT_EQ(leadingTypeArgument(c.text), c.leading) << c.text;
  }
  EXPECT_EQ(simpleTypeName("zolv.collections.Map<zolv.String, Int>"), "Map");
}

TEST_F(TypeExpressions, WrittenTypeTexts) {
  EXPECT_EQ(normalizeTypeText("  List<Int>   # the list"), "List<Int>");
  EXPECT_EQ(normalizeTypeText("# only a comment"), "");
  // Vertical tab and form feed are not blanks to normalizeTypeText, but trimTypeText removes them.
  EXPECT_EQ(normalizeTypeText("\vInt\f"), "\vInt\f");
  EXPECT_EQ(trimTypeText("\vInt # x\f"), "Int");
  EXPECT_EQ(declaringFileStem("src/app/Main.zv"), "Main");
  // Just the last extension is dropped, so inner dots stay in the stem.
  EXPECT_EQ(declaringFileStem("a/b.c.zv"), "b.c");
  // The REPL and generated files, known by "__T_", "__GM_" or a leading "__zolv_", have no stem
  // that could qualify a type.
  EXPECT_EQ(declaringFileStem("<REPL>.zv"), "");
  EXPECT_EQ(declaringFileStem("gen/List__T_Int.zv"), "");
  EXPECT_EQ(declaringFileStem("gen/f__GM_1.zv"), "");
  EXPECT_EQ(declaringFileStem("gen/__zolv_x.zv"), "");
  // The stem is put in front with "$" when the flag is set. The name stays as it is when it equals
  // the stem, already holds a "$", is empty, or when the file has no stem.
  EXPECT_EQ(combineGeneratedTypeName("Widget", true, "src/Main.zv"), "Main$Widget");
  EXPECT_EQ(combineGeneratedTypeName("Widget", true, "src/Widget.zv"), "Widget");
  EXPECT_EQ(combineGeneratedTypeName("Widget", true, "gen/Box__T_Int.zv"), "Widget");
  EXPECT_EQ(combineGeneratedTypeName("A$Widget", true, "src/Main.zv"), "A$Widget");
  EXPECT_EQ(combineGeneratedTypeName("Widget", false, "src/Main.zv"), "Widget");
  EXPECT_EQ(combineGeneratedTypeName("Widget", true, "<REPL>.zv"), "Widget");
  EXPECT_EQ(combineGeneratedTypeName("", true, "src/Main.zv"), "");
}

} // namespace
} // namespace zolv::compiler::test
