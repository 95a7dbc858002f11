// Annotations and their arguments, annotation types, properties, events and
// signals, enums and imports.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Annotations.h"
#include "compiler/syntax/EnumLowering.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/ParserSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using testing::doubleEvents;


// Unlike builtin types that a test adds case by case, the event classes and Enum are made loadable
// for the whole fixture, since events and enums are lowered to declarations that refer to them.
class DeclarationFormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles;
    doubles.loadableClasses = {"Int",  "Long", "Double", "String", "Object", "Boolean", "Exception",
                               "Enum", "zolv.events.Event", "zolv.events.EventDispatcher"};
    // Gives a call whose value has no type. PropertyErrors relies on it: "property p = nothing()"
    // must fail, whereas a plain field with a Void initializer becomes Object.
    doubles.expressionTypes = {{"nothing", "Void"}};
    testing::setParserDoubles(doubles);
  }
};

// An annotation as name{argument=value:KIND|tokens,...}.
std::string describeAnnotation(const AnnotationNode &annotation) {
  std::string out = annotation.text + "{";
  bool first = true;
  // The arguments come out sorted by name, not in source order, which is why "@Size(min = 1, max =
  // 10)" is expected with max first. The lookups with at() throw when a name has a value but no
  // kind or no tokens, so the three maps are checked for agreement along the way.
  for (const auto &[name, value] : annotation.argumentValues) {
    out += (first ? "" : ",") + name + "=" + value + ":" + std::string(tokenTypeName(annotation.argumentKinds.at(name))) +
           "|" + describeRun(annotation.argumentTokens.at(name));
    first = false;
  }
  return out + "}";
}

// The annotation that begins the text, read by parseAnnotationArguments.
std::shared_ptr<AnnotationNode> annotationOf(TreeGenerator &parser) {
  // The tokenizer delivers the "@" and the dotted name as one token, whose text lacks the "@" but
  // whose position is that of the "@". It has to be consumed first, since parseAnnotationArguments
  // continues behind it. Repeated calls on one parser read successive annotations.
  const TokenPtr token = parser.tokenizer->nextToken();
  return parser.parseAnnotationArguments(parser.root->context, token);
}

TEST_F(DeclarationFormsTest, AnnotationArguments) {
  struct Case {
    const char *text;
    const char *expected;
  };
  // Every argument is kept in two forms. The value is joined text, with a string decoded and
  // spaces dropped unless they separate words: "a . b" becomes "a.b", "- 1" becomes "-1", but "new
  // Foo" stays. The tokens remain as written, so "a\tb" keeps its escape there. The kind is that
  // of the first token, thus OPERATOR for "[a, b]" and for "- 1". A comma inside brackets does not
  // end an argument, and one after the last argument is allowed.
  const Case cases[] = {
      {"@Entity", "Entity{}"},
      {"@Entity()", "Entity{}"},
      {"@a.b.OneToMany", "a.b.OneToMany{}"},
      {"@Size(min = 1, max = 10)", "Size{max=10:INT_VALUE|10,min=1:INT_VALUE|1}"},
      {"@Doc(\"a\\tb\")", "Doc{value=a\tb:STRING|\"a\\tb\"}"},
      {"@Tags([a, b])", "Tags{value=[a,b]:OPERATOR|[ a , b ]}"},
      {"@Tags(value = [a, b])", "Tags{value=[a,b]:OPERATOR|[ a , b ]}"},
      {"@A(x = f(x), y = g(1, (2)))", "A{x=f(x):IDENTIFIER|f ( x ),y=g(1,(2)):IDENTIFIER|g ( 1 , ( 2 ) )}"},
      {"@Range(value = 1, max = 2)", "Range{max=2:INT_VALUE|2,value=1:INT_VALUE|1}"},
      {"@A(x = 1,\n   # why\n   y = 'c',)", "A{x=1:INT_VALUE|1,y=c:CHAR|'c'}"},
      {"@A(a . b, )", "A{value=a.b:IDENTIFIER|a . b}"},
      {"@A(- 1)", "A{value=-1:OPERATOR|- 1}"},
      {"@A(new Foo)", "A{value=new Foo:IDENTIFIER|new Foo}"},
      {"@A(v = true)", "A{v=true:KEYWORD|true}"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.text);
    std::string got;
    // The error is caught so that a failing text is reported by name and the loop goes on to the
    // remaining ones.
    const auto error = errorOf([&] { got = describeAnnotation(*annotationOf(*parser)); });
    EXPECT_FALSE(error.has_value()) << c.text << ": " << (error ? error->message : "");
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(DeclarationFormsTest, AnnotationArgumentErrors) {
  struct Case {
    const char *text;
    const char *message;
    const char *where;
  };
  // A duplicate is found after its value has been read, so in "@A(x = 1, x = 2)" the position is
  // that of the second 2, column 15, not of the second x. A positional value counts as 'value',
  // which makes it collide with further positional or named arguments. When the text ends too
  // early, the error is placed at the last token there was: the annotation itself for "@A(", the 1
  // for "@A(x = g(1".
  const Case cases[] = {
      {"@Range(1, 2)", "An annotation can declare only one positional value, mapped to 'value'", "2@1:11"},
      {"@Range(1, max = 2)", "A positional annotation value cannot be combined with named arguments", "max@1:11"},
      {"@Range(max = 2, 1)", "An annotation can declare only one positional value, mapped to 'value'", "1@1:17"},
      {"@Range(value = 1, 2)", "An annotation can declare only one positional value, mapped to 'value'", "2@1:19"},
      {"@A(f(x), y = g(1, 2))", "A positional annotation value cannot be combined with named arguments", "y@1:10"},
      {"@A(x = )", "Invalid annotation argument value", ")@1:8"},
      {"@A(x = 1, x = 2)", "Duplicate annotation argument 'x'", "2@1:15"},
      {"@A(value = 1, value = 2)", "Duplicate annotation argument 'value'", "2@1:23"},
      {"@A(", "Invalid annotation arguments", "A@1:1"},
      {"@A(x = g(1", "Invalid annotation argument value", "1@1:10"},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.text);
    const auto error = errorOf([&] { annotationOf(*parser); });
    ASSERT_TRUE(error.has_value()) << c.text;
    EXPECT_EQ(error->message, c.message) << c.text;
    EXPECT_EQ(error->where(), c.where) << c.text;
    EXPECT_EQ(error->kind, Syntax) << c.text;
  }
}

TEST_F(DeclarationFormsTest, AnnotationQueries) {
  // Seven annotations on two lines. The tests below refer to them by index, so a change in their
  // order or number has to be carried through to the loop bound and to list[0], list[1], list[2]
  // and list[6].
  auto parser = parserOver("@x.y.OneToMany @IdClass(OrderKey.type) @Target(ElementType.FIELD) @Target( METHOD )\n"
                           "@Target(FIELD) @Target(x = 1) @Flag(v = true, w = nothing, s = 'c', f = 1.5, t = `u`)");
  TreeGenerator::PendingAnnotations list;
  for (int i = 0; i < 7; ++i) {
    // The line break between the two source lines is a token too. annotationOf takes whatever
    // comes next as the annotation, so the break must be removed before it is called.
    if (isLayoutToken(*parser->tokenizer->peekToken())) parser->tokenizer->nextToken();
    list.push_back(annotationOf(*parser));
  }
  // A name matches if it is the full dotted name or its last segment. A partial path such as
  // "y.OneToMany" matches neither.
  EXPECT_TRUE(hasAnnotationNamed(list, "OneToMany"));
  EXPECT_TRUE(hasAnnotationNamed(list, "x.y.OneToMany"));
  EXPECT_FALSE(hasAnnotationNamed(list, "y.OneToMany"));
  EXPECT_TRUE(TreeGenerator::parseEntityRelationAnnotation(list));
  EXPECT_FALSE(TreeGenerator::parseEntityRelationAnnotation({list[1], list[2]}));
  // The ".type" at the end of the argument is cut off, which leaves the name of the class.
  EXPECT_EQ(TreeGenerator::parseIdClassAnnotation(list), "OrderKey");
  EXPECT_EQ(TreeGenerator::parseIdClassAnnotation({list[0]}), "");
  // Collects the targets of the repeated annotations in order of first appearance. Qualifiers are
  // removed, so ElementType.FIELD and FIELD are the same target and are listed once, and
  // "@Target(x = 1)" adds nothing because it has no 'value' argument.
  EXPECT_EQ(annotationTargetNames(list), (std::vector<std::string>{"FIELD", "METHOD"}));
  const auto &flags = list[6];
  struct Case {
    const char *argument;
    const char *type;
    TokenTypes kind;
  };
  // The type follows from the kind of the argument's first token. An identifier such as "nothing"
  // could refer to anything and so has no literal type, and an argument that is not there has the
  // kind NONE.
  const Case cases[] = {
      {"v", "Boolean", TokenTypes::KEYWORD},    {"w", "", TokenTypes::IDENTIFIER},
      {"s", "Char", TokenTypes::CHAR},          {"f", "Double", TokenTypes::FLOAT_VALUE},
      {"t", "CodeUnit", TokenTypes::CODE_UNIT}, {"missing", "", TokenTypes::NONE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(literalTypeOfToken(flags, c.argument), c.type) << c.argument;
    EXPECT_EQ(annotationArgumentKind(*flags, c.argument), c.kind) << c.argument;
  }
  EXPECT_EQ(literalTypeOfToken(list[2], "value"), "");
  EXPECT_EQ(literalTypeOfToken(nullptr, "value"), "");
  // Element types against value types.
  auto context = std::make_shared<Context>(nullptr);
  // Number types are accepted for one another, with or without a package, and type arguments and
  // package are ignored when "List<Int>" meets "zolv.List". The context matters for inheritance:
  // String is accepted for Object when one is given, but not with a null context. It does not turn
  // an Int into a String.
  EXPECT_TRUE(numericSuffixType("Long", "Int", nullptr));
  EXPECT_TRUE(numericSuffixType("zolv.Decimal", "Float", nullptr));
  EXPECT_TRUE(numericSuffixType("Point", "", nullptr));
  EXPECT_TRUE(numericSuffixType("List<Int>", "zolv.List", nullptr));
  EXPECT_FALSE(numericSuffixType("Object", "String", nullptr));
  EXPECT_TRUE(numericSuffixType("Object", "String", context));
  EXPECT_FALSE(numericSuffixType("String", "Int", context));
}

// Annotations wait for the declaration after them; anything else fails.
TEST_F(DeclarationFormsTest, PendingAnnotations) {
  // An annotation is kept until a declaration takes it. In the class body "@Id" passes over the
  // "pass" statement and ends up on the field key, while "pass" is dumped without it. Several
  // annotations on one line go to the same member, in their order.
  expectStatementDumps(
      {
          {"@A\n@B(k = 1) class C:\n    pass\n", "@A\n@B(k = 1)\nclass C extends Object\n    pass\n"
                                                  "    constructor C() -> Void [public]\n"},
          // In a class body, across a pass line and on the member's own line.
          {"class C:\n    @Id\n    pass\n    key as Int\n    @A @B size as Int\n    @Text(\"x\")\n    m(@P a as Int):\n"
           "        pass\n",
           "class C extends Object\n    pass\n    @Id\n    field key as Int\n    @A\n    @B\n    field size as Int\n"
           "    @Text(value = x)\n    method m(@P a as Int) -> Void\n        pass\n    constructor C() -> Void [public]\n"},
      },
      "C.zv");
  // The error is placed at the waiting annotation rather than at the statement that could not take
  // it, so "A@3:5" is reported even where the offending "y = 1" follows on the next line. The end
  // of a body and the end of the file fail in the same way as a statement that is no declaration.
  expectFileErrors({
      {"@A\ndef f():\n    pass\n", "Annotations cannot be applied to a function declared in a block", "A@1:1",
       Syntax},
      {"@A\nx = 1\nclass C:\n    pass\n", "Annotation must be followed by a declaration", "A@1:1", Syntax},
      {"def f():\n    @A\nx = 1\n", "Annotation must be followed by a declaration", "A@2:5", Syntax},
      {"class C:\n    x as Int\n    @A\ny = 1\n", "Annotation must be followed by a declaration", "A@3:5", Syntax},
      {"class C:\n    @A\n", "Annotation must be followed by a declaration", "A@2:5", Syntax},
      {"@A\n", "Annotation must be followed by a declaration", "A@1:1", Syntax},
      // A function's parameters take no annotations.
      {"def f(@A x):\n    pass\n", "parameter name is required", "A@1:7", Syntax},
  });
  // Each declaration checks its annotations for its target.
  auto parser = parserOver("@A\nclass C:\n    @B\n    x as Int\n    @C\n    m(@D a as Int):\n        pass\n", "C.zv");
  // Cleared once the parser exists, so that the log holds the events of this parse alone.
  testing::clearDoubleEvents();
  ASSERT_FALSE(parseFile(*parser).has_value());
  std::vector<std::string> checks;
  for (const std::string &event : doubleEvents()) {
    if (event.starts_with("annotations ")) checks.push_back(event);
  }
  // The number is the count of annotations on the declaration. The default constructor that C
  // receives makes no check of its own, otherwise a second METHOD entry would follow.
  EXPECT_EQ(checks, (std::vector<std::string>{"annotations TYPE 1", "annotations FIELD 1", "annotations METHOD 1",
                                               "annotations PARAMETER 1"}));
}

TEST_F(DeclarationFormsTest, AnnotationTypes) {
  // Each attribute becomes a private field with a leading underscore, a public readonly property
  // and a constructor parameter that is assigned in the body. The default of 255 is attached to
  // the parameter, not to the field. Marker, whose name differs from that of its file Column.zv,
  // is registered as "Column$Marker", yet its constructor keeps the short name.
  expectStatementDumps(
      {
          {"@Target(ElementType.FIELD)\nannotation Column(name as String, length as Int = 255)\n",
           "@Target(value = ElementType.FIELD)\nannotation Column extends Object\n    field _name as String [private]\n"
           "    property name as String [public readonly] {readable, auto}\n    field _length as Int [private]\n"
           "    property length as Int [public readonly] {readable, auto}\n"
           "    constructor Column(name as String, length as Int = 255) -> Void [public]\n"
           "        this.name = name\n        this.length = length\n"},
          {"annotation Marker\n", "annotation Column$Marker extends Object\n    constructor Marker() -> Void [public]\n"},
      },
      "Column.zv");
  auto parser = parserOver("@Target(FIELD)\n@Target(x.METHOD)\n@Target(FIELD)\nannotation Column(name as String):\n"
                           "    pass\n",
                           "Column.zv");
  const auto error = parseFile(*parser);
  ASSERT_FALSE(error.has_value()) << error->message;
  const Context &context = *parser->root->context;
  EXPECT_TRUE(context.isAnnotationType("Column"));
  // Three Target annotations give two names: the qualifier of "x.METHOD" is removed and the
  // repeated FIELD counts once.
  EXPECT_EQ(context.annotationTargets("Column"), (StringList{"FIELD", "METHOD"}));
  EXPECT_EQ(context.findField("Column", "name").type, "String");
  // Readonly and Writable are separate flags, so both are queried: the attribute must carry the
  // first and lack the second. The private "_name" beside it is the storage that the constructor's
  // assignment fills.
  EXPECT_TRUE(context.findField("Column", "name").flag(FieldInfo::Readonly));
  EXPECT_FALSE(context.findField("Column", "name").flag(FieldInfo::Writable));
  EXPECT_EQ(context.findField("Column", "_name").visibility, VisibilityPrivate);
  // The missing type is reported as a Type error, the variadic attribute as a Syntax error, both
  // at the name of the attribute.
  expectFileErrors(
      {
          {"annotation Column(name)\n", "Annotation attributes require an explicit type", "name@1:19", Type},
          {"annotation Column(names... as String)\n", "Annotation attributes cannot be variadic", "names@1:19", Syntax},
      },
      "Column.zv");
}

TEST_F(DeclarationFormsTest, EntityIdentity) {
  auto parser = parserOver("class Key:\n    pass\n@IdClass(Key.type)\nclass Order:\n    pass\n"
                           "class Item:\n    @Id @EmbeddedId\n    property code as Int\n    property other as Long\n"
                           "class Pair:\n    @EmbeddedId\n    property left as Int\n    @Id\n    property right as Long\n",
                           "Order.zv");
  const auto error = parseFile(*parser);
  ASSERT_FALSE(error.has_value()) << error->message << " " << error->where();
  const Context &context = *parser->root->context;
  std::string identity;
  // The result is a count of identity declarations and the type comes back through the second
  // argument. The IdClass of Order counts as one and gives "Key". For Item both annotations stand
  // on the same property, which is still one, and the unmarked property "other" is not counted.
  // Pair marks two properties and gives 2.
  EXPECT_EQ(context.entityIdentityType("Order", identity), 1);
  EXPECT_EQ(identity, "Key");
  // Emptied between the calls, so that a type left over from Order cannot pass for the answer for
  // Item.
  identity.clear();
  EXPECT_EQ(context.entityIdentityType("Order$Item", identity), 1);
  EXPECT_EQ(identity, "Int");
  EXPECT_EQ(context.entityIdentityType("Order$Pair", identity), 2);
}

TEST_F(DeclarationFormsTest, Properties) {
  const std::string constructor = "    constructor C() -> Void [public]\n";
  // A property with storage is dumped as two nodes, the private field first and the property after
  // it, and an initializer belongs to the field. Accessor blocks, an interface, "native" and
  // "abstract" each leave out the field. Where both accessors are written, the getter is dumped
  // first even if the setter came first in the source, as for property c. A block that turns out
  // to hold no accessor leaves the next line, "x as Int", to be read as a member of the class.
  expectStatementDumps(
      {
          // Typed from the initializer, with a private backing field holding it.
          {"class C:\n    property count = 3\n",
           "class C extends Object\n    field _count as Int [private] = 3\n    property count as Int {readable, writable, auto}\n" +
               constructor},
          {"class C:\n    static property total as Int = 0\n    readonly property code as String\n"
           "    writeonly property secret as String\n",
           "class C extends Object\n    field _total as Int [private static] = 0\n"
           "    property total as Int [static] {readable, writable, auto}\n    field _code as String [private]\n"
           "    property code as String [readonly] {readable, auto}\n    field _secret as String [private]\n"
           "    property secret as String [writeonly] {writable, auto}\n" +
               constructor},
          // Accessor blocks: get only, set only, both; no backing field.
          {"class C:\n    property a as Int:\n        get:\n            return 1\n    property b as Int:\n        set:\n"
           "            pass\n    property c as Int: # both\n\n        set:\n            pass\n        get:\n"
           "            return 2\n",
           "class C extends Object\n    property a as Int {readable}\n        get\n            return 1\n"
           "    property b as Int {writable}\n        set\n            pass\n    property c as Int {readable, writable}\n"
           "        get\n            return 2\n        set\n            pass\n" +
               constructor},
          // A block without accessors is automatic and keeps a backing field.
          {"class C:\n    property d as Int:\n    x as Int\n",
           "class C extends Object\n    field _d as Int [private]\n    property d as Int {readable, writable, auto}\n"
           "    field x as Int\n" +
               constructor},
          // Bodyless: in an interface, native or abstract; no backing field.
          {"interface C:\n    property name as String\n", "interface C [abstract]\n    property name as String {readable, writable, auto}\n"},
          {"abstract class C:\n    abstract property p as Int\n    native property q as Int\n",
           "class C extends Object [abstract]\n    property p as Int [abstract] {readable, writable, auto}\n"
           "    property q as Int [native] {readable, writable, auto}\n" +
               constructor},
          {"class C:\n    signal property changed as Boolean\n",
           "class C extends Object\n    field _changed as Boolean [private]\n"
           "    property changed as Boolean [signal] {readable, writable, auto}\n" +
               constructor},
      },
      "C.zv");
  // An event holds the dispatcher of its payload, read-only. The library's
  // Event class is known to the file's Context.
  auto library = std::make_shared<Context>(nullptr);
  // The name and the class are both declared by hand, since the payload check has to recognise
  // Changed as a subclass of the event class, and nothing in the parsed text declares that class.
  library->declareTypeName("zolv.events.Event");
  library->declareClass("zolv.events.Event", "Object", false, false, false);
  // Built directly instead of through parserOver, because the prepared context has to be passed
  // in. The parse then registers the file's own classes where library can find them, which the
  // lookup of "Changed$C" below makes use of.
  TreeGenerator events("Changed.zv",
                       tokenizerOver("class Changed extends zolv.events.Event:\n    pass\nclass C:\n"
                                     "    event changed as Changed\n",
                                     "Changed.zv"),
                       library, false);
  const auto eventError = parseFile(events);
  ASSERT_FALSE(eventError.has_value()) << eventError->message;
  EXPECT_EQ(describeStatements(events.root),
            "class Changed extends zolv.events.Event\n    pass\n    constructor Changed() -> Void [public]\n"
            "class Changed$C extends Object\n    field _changed as zolv.events.EventDispatcher<Changed> "
            "[private] = zolv.events.EventDispatcher<Changed>()\n"
            "    property changed as zolv.events.EventDispatcher<Changed> [event] {readable, auto}\n"
            "    constructor C() -> Void [public]\n");
  const FieldInfo changed = library->findField("Changed$C", "changed");
  EXPECT_TRUE(changed.flag(FieldInfo::Readonly));
  EXPECT_FALSE(changed.flag(FieldInfo::Writable));
  // What the class records: a property with its flags and its backing field.
  auto parser = parserOver("class C:\n    property a as Int:\n        get:\n            return 1\n"
                           "    readonly property b = \"x\"\n    abstract property c as Int\n",
                           "C.zv");
  const auto error = parseFile(*parser);
  // This parse must fail: C is not abstract but declares an abstract property. The second source
  // differs in that one line and goes through, so the facts below are read from it.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "An abstract property can only be declared by an abstract class or interface");
  parser = parserOver("class C:\n    property a as Int:\n        get:\n            return 1\n"
                      "    readonly property b = \"x\"\n    signal property s as Int\n",
                      "C.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  // Refers into the tree of the current parser. The variable is assigned again further down, which
  // lets go of that tree, so the lookups through this reference have to come before.
  const Context &context = *parser->root->context;
  const FieldInfo a = context.findField("C", "a");
  // With only a getter the property is readable but not writable, and it is not Stored, since the
  // accessor supplies the value and no "_a" field exists. The property b is the opposite case: it
  // has no accessors, is Stored, and takes String from its initializer.
  EXPECT_TRUE(a.flag(FieldInfo::Property));
  EXPECT_TRUE(a.flag(FieldInfo::Readable));
  EXPECT_FALSE(a.flag(FieldInfo::Writable));
  EXPECT_FALSE(a.flag(FieldInfo::Stored));
  const FieldInfo b = context.findField("C", "b");
  EXPECT_EQ(b.type, "String");
  EXPECT_TRUE(b.flag(FieldInfo::Readonly) && b.flag(FieldInfo::Stored) && !b.flag(FieldInfo::Writable));
  EXPECT_TRUE(context.findField("C", "s").flag(FieldInfo::Signal));
  EXPECT_EQ(context.findField("C", "_b").visibility, VisibilityPrivate);
  // The accessor scopes: "this" in both, "value" in the setter.
  parser = parserOver("class C:\n    property a as Int:\n        get:\n            return 1\n        set:\n            pass\n",
                      "C.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  // The property is the first child of the class because accessor blocks suppress the backing
  // field. For an automatic property the first child would be that field, and the cast would give
  // null.
  const auto property = std::dynamic_pointer_cast<PropertyNode>(parser->root->children.front()->children.front());
  ASSERT_TRUE(property && property->getterBody && property->setterBody);
  EXPECT_EQ(property->getterBody->context->variableType("this"), "C");
  // "value" is declared for the setter only, with the type of the property. The getter is checked
  // in its own scope, so that a name found in an enclosing one would not count.
  EXPECT_FALSE(property->getterBody->context->isDeclaredInThisScope("value"));
  EXPECT_EQ(property->setterBody->context->variableType("value"), "Int");
}

TEST_F(DeclarationFormsTest, PropertyErrors) {
  auto inClass = [](const std::string &body) { return "class C:\n" + body; };
  auto inAbstract = [](const std::string &body) { return "abstract class C:\n" + body; };
  // The position shows at which step a rule is applied. Conflicts found among the modifiers point
  // at the keyword "property", those about reading and writing at the name that follows, and those
  // about an initializer or a block at the "=" or ":" that begins it. Duplicate names are reported
  // at the later declaration, whichever of the two is the field.
  expectFileErrors(
      {
          {inClass("    const property p as Int = 1\n"),
           "'const' cannot qualify a property; use a class constant or a readonly property", "property@2:11", Syntax},
          {inAbstract("    private abstract property p as Int\n"), "An abstract property cannot be private",
           "property@2:22", Syntax},
          {inAbstract("    static abstract property p as Int\n"), "An abstract property cannot be static",
           "property@2:21", Syntax},
          {inAbstract("    native abstract property p as Int\n"), "A property cannot be both native and abstract",
           "property@2:21", Syntax},
          {inAbstract("    final abstract property p as Int\n"), "A property cannot be both final and abstract",
           "property@2:20", Syntax},
          {inClass("    static override property p as Int\n"), "A static property cannot be declared override",
           "property@2:21", Syntax},
          {inClass("    abstract property p as Int\n"),
           "An abstract property can only be declared by an abstract class or interface", "property@2:14", Syntax},
          {inClass("    static signal property p as Int\n"), "static signal properties are not supported",
           "property@2:19", Syntax},
          {inClass("    signal p as Int\n"), "signal declaration requires the 'property' keyword", "signal@2:5", Type},
          {inClass("    property 1 as Int\n"), "property name is required", "1@2:14", Syntax},
          {inClass("    readonly writeonly property p as Int\n"), "A property cannot be both readonly and writeonly",
           "p@2:33", Syntax},
          {inClass("    writeonly signal property p as Int\n"), "A signal or event property cannot be writeonly",
           "p@2:31", Syntax},
          {inClass("    @ManyToOne writeonly property p as Int\n"), "An entity relationship property must be readable",
           "p@2:35", Type},
          {inClass("    property p\n"), "property type is required", "@2:14", Syntax},
          {inClass("    property p p\n"), "property type is required", "p@2:16", Syntax},
          {inClass("    property p = nothing()\n"), "Unable to infer property type for p", "p@2:14", Type},
          {inClass("    event e = 1\n"), "event declaration requires an explicit payload type", "=@2:13", Syntax},
          {inClass("    event e as String\n"), "event payload type must extend zolv.events.Event", "e@2:11", Type},
          {inAbstract("    abstract event e as zolv.events.Event\n"), "event declarations cannot be native or abstract",
           "e@2:20", Syntax},
          {inClass("    event e as zolv.events.Event = x\n"), "event declaration cannot have a custom initializer",
           "=@2:34", Syntax},
          {inClass("    event e as zolv.events.Event:\n"), "event declarations cannot define get/set blocks", ":@2:33",
           Syntax},
          {inClass("    native property p as Int = 1\n"), "native/abstract property cannot have initializer", "=@2:30",
           Syntax},
          {inClass("    native property p as Int:\n"), "A native property cannot declare accessor bodies", ":@2:29",
           Syntax},
          {inAbstract("    abstract property p as Int:\n"), "An abstract property cannot declare accessor bodies",
           ":@2:31", Syntax},
          {"interface C:\n    property p as Int:\n", "An interface property cannot declare accessor bodies", ":@2:22",
           Syntax},
          {inClass("    property p as Int 5\n"), "Expected ':' after property signature", "5@2:23", Syntax},
          {inClass("    writeonly property p as Int:\n        get:\n            return 1\n"),
           "A writeonly property cannot declare a getter", "get@3:9", Syntax},
          {inClass("    property p as Int:\n        get:\n            return 1\n        get:\n            return 2\n"),
           "Duplicate property getter", "get@5:9", Syntax},
          {inClass("    property p as Int:\n        get x\n"), "Expected ':' after get", "x@3:13", Syntax},
          {inClass("    readonly property p as Int:\n        set:\n            pass\n"),
           "A readonly property cannot declare a setter", "set@3:9", Syntax},
          {inClass("    property p as Int:\n        set:\n            pass\n        set:\n            pass\n"),
           "Duplicate property setter", "set@5:9", Syntax},
          {inClass("    property p as Int:\n        set\n"), "Expected ':' after set", "@3:11", Syntax},
          {inClass("    x as Int\n    property x as Int\n"), "Duplicate field or property declaration 'x'", "x@3:14",
           Syntax},
          {inClass("    property x as Int\n    x as Int\n"), "Duplicate field or property declaration 'x'", "x@3:5",
           Syntax},
      },
      "C.zv");
}

TEST_F(DeclarationFormsTest, EnumClassText) {
  // The generated text, line by line as the format fixes it.
  auto parser = parserOver("@Doc(text = \"two words\", level = 2) @Plain");
  // Elements of a braced list are evaluated from left to right, so the two calls read Doc first
  // and Plain second. As arguments of an ordinary function call their order would not be fixed.
  TreeGenerator::PendingAnnotations annotations{annotationOf(*parser), annotationOf(*parser)};
  EnumClassText input;
  input.name = "Color";
  input.valueType = "Int";
  input.modifiers = {"public"};
  input.annotations = annotations;
  // Each state pairs a name with the text of its value. The last argument of the generated binding
  // call is the state's place in this list, not its value: GREEN is built as Color(5) but bound
  // with ordinal 1.
  input.states = {{"RED", "0"}, {"GREEN", "5"}};
  // The number is the depth within the member, not within the class. One level is added on
  // writing, so depth 0 is indented by four spaces and depth 1 by eight.
  input.memberLines = {{0, "describe ( ) as String :"}, {1, "return \"c\""}};
  // The comparison is exact because this text is parsed again as source, where indentation and
  // line breaks carry meaning. Annotation arguments are written sorted by name, so level comes
  // before text although the source has them the other way round, and an annotation without
  // arguments gets no parentheses.
  EXPECT_EQ(writeEnumClassText(input),
            "import zolv\n"
            "\n"
            "@Doc(level = 2, text = \"two words\")\n"
            "@Plain\n"
            "public class Color extends Enum:\n"
            "    public static readonly RED as Color = Color(0).__zolvBindEnumState(\"RED\", \"Color\", 0)\n"
            "    public static readonly GREEN as Color = Color(5).__zolvBindEnumState(\"GREEN\", \"Color\", 1)\n"
            "\n"
            "    public value as Int\n"
            "\n"
            "    public Color(value as Int):\n"
            "        this.value = value\n"
            "\n"
            "    private __zolvBindEnumState(stateName as String, typeName as String, ordinal as Int) as Color:\n"
            "        return Enum.bind(this, stateName, typeName, ordinal) as Color\n"
            "\n"
            "    private static __zolvEnsureEnumInitialized() as Void:\n"
            "        value = Color.RED\n"
            "\n"
            "    describe ( ) as String :\n"
            "        return \"c\"\n");
  // With a value member and a constructor of the enum's own, the generated field and the generated
  // assignment must both be left out, since the class would otherwise declare them twice.
  input.declaresValue = true;
  input.hasConstructor = true;
  input.valueType = "String";
  const std::string text = writeEnumClassText(input);
  EXPECT_EQ(text.find("public value as"), std::string::npos);
  EXPECT_EQ(text.find("this.value = value"), std::string::npos);
}

TEST_F(DeclarationFormsTest, Enums) {
  // The two helper methods as they look after the generated text has been parsed: the "as Color"
  // of the text has become a call of the cast function. They stand between the generated
  // constructor, if there is one, and the enum's own members.
  const std::string helpers =
      "    method __zolvBindEnumState(stateName as String, typeName as String, ordinal as Int) -> Color [private]\n"
      "        return __zolv_cast__Color(Enum.bind(this, stateName, typeName, ordinal))\n"
      "    method __zolvEnsureEnumInitialized() -> Void [private static]\n"
      "        var value as auto = Color.RED\n";
  // States without values are numbered from 0 in order, so here value and ordinal coincide. In the
  // second source the value is a String, the property "value" replaces the generated field, and
  // the hand-written constructor replaces the generated one, which is why neither of those appears
  // in its dump.
  expectStatementDumps(
      {
          {"public enum Color:\n    RED\n    GREEN\n    BLUE\n",
           "class Color extends Enum [public]\n"
           "    field RED as Color [public static readonly] = (. Color(0) __zolvBindEnumState(\"RED\", \"Color\", 0))\n"
           "    field GREEN as Color [public static readonly] = (. Color(1) __zolvBindEnumState(\"GREEN\", \"Color\", 1))\n"
           "    field BLUE as Color [public static readonly] = (. Color(2) __zolvBindEnumState(\"BLUE\", \"Color\", 2))\n"
           "    field value as Int [public]\n    constructor Color(value as Int) -> Void [public]\n"
           "        this.value = value\n" +
               helpers},
          // Members after the states; a property "value" and a constructor of the enum's own.
          {"public enum Color:\n    RED = \"r\" # red\n\n    property value as String\n    Color(v as String):\n"
           "        # set it\n        if v != \"\":\n            this.value = v\n",
           "class Color extends Enum [public]\n"
           "    field RED as Color [public static readonly] = (. Color(\"r\") __zolvBindEnumState(\"RED\", \"Color\", 0))\n" +
               helpers.substr(0, helpers.size()) +
               "    field _value as String [private]\n    property value as String {readable, writable, auto}\n"
               "    constructor Color(v as String) -> Void\n        if (!= v \"\")\n            this.value = v\n"},
      },
      "Color.zv");
  // Annotations come back with their arguments as written, sorted by name.
  auto parser = parserOver("@Doc(text = \"two words\", a = 1)\npublic enum Color:\n    RED\n", "Color.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  // The tree holds an ordinary class node in place of the enum, so later steps need no knowledge
  // of enums.
  const auto lowered = std::dynamic_pointer_cast<ClassNode>(parser->root->children.front());
  ASSERT_TRUE(lowered && lowered->annotations.size() == 1);
  // The annotation has been written out and read back once. Its value is the decoded text without
  // quotes, while the token run still has them, so a string with a space in it survives the round
  // trip as one argument.
  EXPECT_EQ(lowered->annotations.front()->argumentValues.at("text"), "two words");
  EXPECT_EQ(describeRun(lowered->annotations.front()->argumentTokens.at("text")), "\"two words\"");
  // The source contains no import and names no supertype. Both events come from the generated
  // class, which begins with "import zolv" and extends Enum.
  EXPECT_TRUE(std::find(doubleEvents().begin(), doubleEvents().end(), "import zolv") != doubleEvents().end());
  EXPECT_TRUE(std::find(doubleEvents().begin(), doubleEvents().end(), "ensure Enum") != doubleEvents().end());
}

TEST_F(DeclarationFormsTest, EnumErrors) {
  expectFileErrors(
      {
          {"enum 1:\n    A\n", "Enum name is required", "1@1:6", Syntax},
          {"enum Color\n    A\n", "Expected ':' after enum signature", "@1:10", Syntax},
          {"enum Color:\n    RED\n    RED\n", "Duplicate enum state 'RED'", "RED@3:5", Syntax},
          {"enum Color:\n    RED BLUE\n", "Enum requires at least one state", "Color@1:6", Syntax},
          {"enum Color:\n", "Enum requires at least one state", "Color@1:6", Syntax},
          {"enum Color:\n    RED = f()\n", "Enum state value must be a compile-time Int or String constant", "f@2:11",
           Type},
          {"enum Color:\n    RED = \"r\"\n    BLUE\n", "All states of an enum must use the same value type",
           "Color@1:6", Type},
          {"enum Color:\n    RED\n    BLUE = \"b\"\n", "All states of an enum must use the same value type",
           "\"b\"@3:12", Type},
          {"enum Color:\n    RED\n    BLUE = 0\n", "Duplicate enum value for states 'RED' and 'BLUE'", "0@3:12", Syntax},
          {"const ONE = 1\nenum Color:\n    RED = ONE\n    BLUE = 2 - 1\n",
           "Duplicate enum value for states 'RED' and 'BLUE'", "2@4:12", Syntax},
          {"enum Color:\n    RED = \"a\"\n    BLUE = \"\\x61\"\n", "Duplicate enum value for states 'RED' and 'BLUE'",
           "\"\\x61\"@3:12", Syntax},
          {"static enum Color:\n    RED\n", "A top-level type cannot be static", "class@3:8", Syntax},
      },
      "Color.zv");
}

TEST_F(DeclarationFormsTest, Imports) {
  auto parser = parserOver("import a.b\nimport c\n\nclass X:\n    pass\n", "X.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  // Two separate effects are checked. The log shows that the import was passed on, and
  // importedPackages shows that the file's context remembers it for resolving names later.
  EXPECT_TRUE(std::find(doubleEvents().begin(), doubleEvents().end(), "import a.b") != doubleEvents().end());
  EXPECT_TRUE(std::find(doubleEvents().begin(), doubleEvents().end(), "import c") != doubleEvents().end());
  NameSet imported;
  parser->root->context->importedPackages(imported);
  EXPECT_TRUE(imported.count("a.b") != 0 && imported.count("c") != 0);
  // "a..b" arrives as one token and is reported whole, while the space in "a. .b" splits the path,
  // so that the error points at the first dot, column 9. An import after a statement and one
  // inside a function fail alike, at the keyword.
  expectFileErrors({
      {"import a..b\n", "Qualified identifiers cannot contain empty path segments", "a..b@1:8", Syntax},
      {"import a. .b\n", "Expected a name after '.'", ".@1:9", Syntax},
      // A trailing dot fails at itself: the path is invalid.
      {"import c.\n", "Expected a name after '.'", ".@1:9", Syntax},
      {"import *\n", "Invalid import path", "*@1:8", Syntax},
      {"x = 1\nimport a\n", "Import statements must appear at the beginning of the file", "import@2:1", Syntax},
      {"def f():\n    import a\n", "Import statements must appear at the beginning of the file", "import@2:5",
       Syntax},
  });
  // The interactive loop's unit is the text of its chunks, each of which may
  // begin with an import: one after other lines is taken at the top level.
  auto session = parserOver("x = 1\nimport c\nimport a.b\n", "<REPL-7>.zv");
  // The name of the unit is what makes the difference: the same order of lines, a statement and
  // then an import, is an error in an ordinary file. The exception stops at the top level, as the
  // two failing sources below show for a function body and an if block under the same unit name.
  ASSERT_FALSE(parseFile(*session).has_value());
  NameSet sessionImports;
  session->root->context->importedPackages(sessionImports);
  EXPECT_TRUE(sessionImports.count("a.b") != 0 && sessionImports.count("c") != 0);
  expectFileErrors({{"def f():\n    import a\n", "Import statements must appear at the beginning of the file",
                     "import@2:5", Syntax},
                    {"if true:\n    import a\n", "Import statements must appear at the beginning of the file",
                     "import@2:5", Syntax}},
                   "<REPL-7>.zv");
}

// A header directive with nothing after its prefix is only a comment.
TEST_F(DeclarationFormsTest, GenericHeaderDirectiveWithoutValue) {
  // A real class is registered under a path that the header does not mention. Since the second
  // directive has no value, nothing may lead the parser to this unit.
  registerInMemorySourceText("units/Caller.zv", "class Caller:\n    pass\n");
  registerInMemorySourceText("gen/Box__T_Int.zv", "# @zolv-generic-base Box\n# @zolv-generic-caller-source-unit\n"
                                                  "class Box__T_Int:\n    pass\n");
  // The tokenizer is given no text, so whatever the constructor learns of the header comes from
  // the source registered under the same path. No parse is started; the context is examined as the
  // constructor leaves it.
  TreeGenerator parser("gen/Box__T_Int.zv", tokenizerOver(""));
  EXPECT_FALSE(parser.root->context->isKnownType("Caller"));
  // The registry outlives the test, so both entries are taken out again; otherwise a later test
  // that uses one of these paths would find the text registered here.
  removeInMemorySource("gen/Box__T_Int.zv");
  removeInMemorySource("units/Caller.zv");
}

} // namespace
} // namespace zolv::compiler::test
