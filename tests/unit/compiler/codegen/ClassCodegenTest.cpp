// Class code generation: the call-frame scan of method bodies, the class and
// property queries, member symbols, and the property thunks.
#include "NodeTestSupport.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/DynamicInvokeThunks.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodEmission.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/NativeMemberWrappers.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

using NodePtr = std::shared_ptr<AbstractNode>;

// Each leaf is an IDENTIFIER token, so `leaf("super")` differs from `leaf("a")` only in its text,
// and the scan has to tell them apart by that text.
NodePtr leaf(const std::string &name) {
  return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, name));
}

// The left operand is added first, and that order matters for `/`, `-`, `[]` and `.`. For example,
// `binary("[]", leaf("items"), leaf("i"))` stands for `items[i]`, with the list as child 0 and the
// index as child 1.
NodePtr binary(const std::string &op, NodePtr left, NodePtr right) {
  auto node = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, op));
  node->addChild(std::move(left));
  node->addChild(std::move(right));
  return node;
}

// A dotted callee stays one token: `call("obj.fact")` carries its receiver inside the name. The
// form `binary(".", leaf("super"), call("fact"))` instead keeps the receiver as a separate left
// child. The scan table needs both shapes.
NodePtr call(const std::string &callee, std::vector<NodePtr> arguments = {}) {
  auto token = tokenOf(TokenTypes::IDENTIFIER, callee);
  // The flag is what marks this identifier as a call in the token itself, so it is set before the
  // node is built from the token.
  token->isCall = true;
  auto node = std::make_shared<CallableExpressionNode>(nullptr, token);
  for (auto &argument : arguments) node->addChild(std::move(argument));
  return node;
}

NodePtr returning(NodePtr value) {
  auto node = std::make_shared<ReturnNode>(nullptr, tokenOf(TokenTypes::KEYWORD, "return"));
  node->addChild(std::move(value));
  return node;
}

// Only the `then` statements become children. The condition and the else branch sit in fields of
// their own, so a walk over children alone would miss a call in either. An elif is another
// `ifNode` passed as `otherwise`, and a final else is a `block`.
NodePtr ifNode(NodePtr condition, std::vector<NodePtr> then, NodePtr otherwise = nullptr) {
  auto node = std::make_shared<IfNode>(nullptr, tokenOf(TokenTypes::KEYWORD, "if"));
  node->condition = std::move(condition);
  for (auto &statement : then) node->addChild(std::move(statement));
  node->elseBranch = std::move(otherwise);
  return node;
}

NodePtr block(std::vector<NodePtr> statements) {
  auto node = std::make_shared<BlockNode>("else", nullptr, tokenOf(TokenTypes::KEYWORD, "else"));
  for (auto &statement : statements) node->addChild(std::move(statement));
  return node;
}

// Rows differ from a neighbour in one detail, so a failure points to one rule. Plain `+` and `*`
// need no frame, while `/`, `//`, `%` and `[]` do. A call to the method itself needs none, but a
// call to another method or through `super` does.
TEST(MethodFrameScanTest, WhichBodiesNeedACallFrame) {
  struct Case {
    const char *what;
    std::vector<NodePtr> body;
    bool frameless;
    // Reported apart from `frameless`: an `eval` call clears `frameless` and sets this, while the
    // other rows that need a frame leave it false.
    bool usesEval;
  };
  const Case cases[] = {
      {"empty body", {}, true, false},
      {"return a + b * c", {returning(binary("+", leaf("a"), binary("*", leaf("b"), leaf("c"))))}, true, false},
      {"return a / b", {returning(binary("/", leaf("a"), leaf("b")))}, false, false},
      {"return a // b", {returning(binary("//", leaf("a"), leaf("b")))}, false, false},
      {"return a % b", {returning(binary("%", leaf("a"), leaf("b")))}, false, false},
      {"return items[i]", {returning(binary("[]", leaf("items"), leaf("i")))}, false, false},
      {"return n * fact(n - 1)", {returning(binary("*", leaf("n"), call("fact", {binary("-", leaf("n"), leaf("one"))})))},
       true, false},
      {"return n * other(n)", {returning(binary("*", leaf("n"), call("other", {leaf("n")})))}, false, false},
      {"return obj.fact()", {returning(call("obj.fact"))}, true, false},
      {"return super.fact()", {returning(call("super.fact"))}, false, false},
      {"return (super).fact()", {returning(binary(".", leaf("super"), call("fact")))}, false, false},
      {"eval inside an if condition", {ifNode(call("eval", {leaf("s")}), {returning(leaf("a"))})}, false, true},
      {"a call in an elif condition",
       {ifNode(leaf("c"), {returning(leaf("a"))}, ifNode(call("g"), {returning(leaf("b"))}))}, false, false},
      {"a call in the final else",
       {ifNode(leaf("c"), {returning(leaf("a"))}, ifNode(leaf("d"), {}, block({call("g")})))}, false, false},
      {"a throw", {std::make_shared<ThrowNode>(nullptr, tokenOf(TokenTypes::KEYWORD, "throw"))}, false, false},
  };
  // Every body is scanned as if it belonged to a method named "fact". That makes `call("fact",
  // ...)` and `obj.fact()` self calls, and `call("other", ...)` a foreign one. The if rows put the
  // only call in a condition, an elif condition or a final else, so they pass only if the scan
  // visits all three places.
  for (const Case &c : cases) {
    const CallFrameScan scan = scanCallFrameNeeds(c.body, "fact");
    EXPECT_EQ(scan.frameless, c.frameless) << c.what;
    EXPECT_EQ(scan.usesEval, c.usesEval) << c.what;
  }
}

// The value, kind and token maps stay empty because the queries under test are asked about the
// annotation's name alone.
std::shared_ptr<AnnotationNode> annotationNamed(const std::string &name) {
  return std::make_shared<AnnotationNode>(name, AnnotationNode::ValueMap{}, AnnotationNode::KindMap{},
                                          AnnotationNode::TokenMap{}, nullptr, tokenOf(TokenTypes::ANNOTATION, name));
}

// The property is named "x" with type "Int", which is where the `_x` suffix and the i64 value in
// the expected thunks come from. With no modifiers it is an instance property; passing
// `{"static"}` makes the shared one.
std::shared_ptr<PropertyNode> propertyWith(std::vector<std::shared_ptr<AnnotationNode>> annotations,
                                           std::vector<std::string> modifiers = {}) {
  return std::make_shared<PropertyNode>("x", "Int", std::move(modifiers), std::move(annotations), true, true, true,
                                        nullptr, nullptr, nullptr, tokenOf(TokenTypes::IDENTIFIER, "x"));
}

TEST(ClassQueriesTest, PropertyAnnotationsAndEntityRelationships) {
  // A null property answers false, so callers may ask without checking first.
  EXPECT_FALSE(propertyHasAnnotation(nullptr, "OneToMany"));
  // Two rules in one line: a null entry in the annotation list is skipped, and a qualified name
  // matches by its last segment, so "orm.OneToMany" answers to "OneToMany".
  EXPECT_TRUE(propertyHasAnnotation(propertyWith({nullptr, annotationNamed("orm.OneToMany")}), "OneToMany"));
  // The last segment must match whole. "OneToManyX" begins with the wanted name and still does not
  // count.
  EXPECT_FALSE(propertyHasAnnotation(propertyWith({annotationNamed("orm.OneToManyX")}), "OneToMany"));
  for (const char *name : {"OneToOne", "OneToMany", "ManyToOne", "ManyToMany", "db.ManyToMany"})
    EXPECT_TRUE(isEntityRelationshipProperty(propertyWith({annotationNamed(name)}))) << name;
  EXPECT_FALSE(isEntityRelationshipProperty(propertyWith({annotationNamed("Column")})));
  EXPECT_FALSE(isEntityRelationshipProperty(nullptr));
}

// Symbols join package, enclosing classes, class and member with underscores. Generated IR and
// native code meet through these names, so the expected strings are written out in full and a
// change in spelling shows up here.
TEST(ClassSymbolsTest, OwnerPrefixesAndMemberSymbols) {
  struct Case {
    const char *package;
    const char *text;
    const char *prefix;
  };
  const Case cases[] = {
      {"", "Shape", ""},
      {"app.geo", "Shape", "app_geo_"},
      {"app.geo", "Outer.Inner", "app_geo_Outer_"},
      {"", "Outer.Inner", "Outer_"},
      {"app.geo", "app.geo.Shape", "app_geo_"},
      {"", "main$Shape", ""},
      {"", "main$Shape.Corner", "main$Shape_"},
      {"zolv.collections", "ArrayList__T_Int", "zolv_collections_"},
  };
  // The prefix is all that precedes the class's own simple name. "app.geo" with "Outer.Inner"
  // drops "Inner" and gives "app_geo_Outer_". A text that already starts with the package, as
  // "app.geo.Shape" does, does not repeat it. A `$` is kept and is no separator, so "main$Shape"
  // alone has an empty prefix.
  for (const Case &c : cases) EXPECT_EQ(memberSymbolPrefix(c.package, c.text), c.prefix) << c.package << " " << c.text;
  // Index 1 is the first definition of a name and adds no suffix; from the next line on, index 2
  // adds "__dup2" at the end.
  EXPECT_EQ(methodDefinitionSymbol("app.geo", "Shape", "area", 1), "__zolv_m_app_geo_Shape_area");
  EXPECT_EQ(methodDefinitionSymbol("app.geo", "Outer.Inner", "f", 2), "__zolv_m_app_geo_Outer_Inner_f__dup2");
  // Brackets and `=` cannot stand in an unquoted LLVM identifier, so the operator's name is
  // spelled out in words.
  EXPECT_EQ(methodDefinitionSymbol("", "V", "operator[]=", 1), "__zolv_m_V_operator_index_eq");
  EXPECT_EQ(propertyAccessorSymbol("app.geo", "Outer.Inner", "size", false), "__zolv_propget_app_geo_Outer_Inner_size");
  EXPECT_EQ(constructorDefinitionSymbol("geo", "Point", 3), "__zolv_ctor_geo_Point__dup3");
  // The duplicate suffix comes before the signature. Characters that do not fit a symbol turn into
  // underscores, so "List<String>" becomes "List_String_", and its closing bracket leaves the
  // trailing underscore.
  EXPECT_EQ(dynamicInvokeSymbol("demo", "Calc", "add", 2, {"Int", "List<String>"}),
            "__zolv_dyninvoke_demo_Calc_add__dup2__sig_Int_List_String_");
  // A type that starts with a digit gets an underscore in front, and an empty type reads as Void.
  // The text after "__sig" is therefore "_" + "_9lives" + "_" + "Void".
  EXPECT_EQ(dynamicInvokeSymbol("demo", "Calc", "add", 1, {"9lives", ""}), "__zolv_dyninvoke_demo_Calc_add__sig__9lives_Void");
  EXPECT_EQ(dynamicPropertyThunkName("zolv", "Int", "bits", true), "__zolv_dynpropset_zolv_Int_bits");
}

TEST(PropertyThunkTest, OnlyInstanceAccessorsOfPrimitiveValuedClassesGetOne) {
  // The pool is reached through a global accessor and can hold strings from earlier tests, so the
  // test starts it empty.
  currentStringConstantPool().clear();
  auto context = std::make_shared<Context>(nullptr);
  ClassNode integer("Int", "Int", "zolv", "Object", {}, {}, false, false, false, false, {}, {}, context,
                    tokenOf(TokenTypes::IDENTIFIER, "Int"));
  ClassNode object("Point", "Point", "geo", "Object", {}, {}, false, false, false, false, {}, {}, context,
                   tokenOf(TokenTypes::IDENTIFIER, "Point"));
  const auto instance = propertyWith({});
  const auto shared = propertyWith({}, {"static"});
  // One stream takes all three refused calls, so the single empty check covers an object class, a
  // static getter and a static setter.
  std::ostringstream none;
  emitPropertyThunk(none, &object, instance, false);
  emitPropertyThunk(none, &integer, shared, false);
  emitPropertyThunk(none, &integer, shared, true);
  EXPECT_EQ(none.str(), "");
  std::ostringstream getter;
  emitPropertyThunk(getter, &integer, instance, false);
  const std::string text = getter.str();
  // The thunk takes a boxed receiver as i8*, while the accessor of a primitive valued class wants
  // the raw i64. The text is checked in that order: %t1 is the value read out of the box, and %t2
  // is the accessor's result for %t1. The register numbers are part of the expectation, so an
  // extra instruction before them would fail the test.
  EXPECT_NE(text.find("define i64 @__zolv_dynpropget_zolv_Int_x(i8* %__self) nounwind {"), std::string::npos) << text;
  EXPECT_NE(text.find("%t1 = call i64 @Zolv_getField_i64(i8* %__self, i8* %t0)"), std::string::npos) << text;
  EXPECT_NE(text.find("%t2 = call i64 @__zolv_propget_zolv_Int_x(i64 %t1)"), std::string::npos) << text;
  std::ostringstream setter;
  emitPropertyThunk(setter, &integer, instance, true);
  // The setter unboxes the receiver into %t1 the same way and passes `%value` on unchanged. The
  // accessor returns void, so the call has no result register.
  EXPECT_NE(setter.str().find("call void @__zolv_propset_zolv_Int_x(i64 %t1, i64 %value)"), std::string::npos)
      << setter.str();
}

// The node gets no statements, so each method built here has an empty body.
std::shared_ptr<MethodNode> memberOf(const std::string &name, const std::string &returnType,
                                     std::vector<FunctionParam> parameters, std::vector<std::string> modifiers,
                                     bool isConstructor, const std::shared_ptr<Context> &scope) {
  return std::make_shared<MethodNode>(name, returnType, std::move(parameters), std::move(modifiers),
                                      std::vector<std::shared_ptr<AnnotationNode>>{}, isConstructor, scope,
                                      tokenOf(TokenTypes::IDENTIFIER, name));
}

// `type` and `typeText` are set to the same text. The mode decides how the argument travels: an
// Int is i64 by value but i32* as `Out`.
FunctionParam parameterOf(const std::string &name, const std::string &type, std::uint8_t mode = FunctionParam::ByValue) {
  FunctionParam p;
  p.name = name;
  p.type = type;
  p.typeText = type;
  p.passingMode = mode;
  return p;
}

TEST(MethodDefinitionTest, AValueClassReceivesItsValueAndAStaticMethodNothing) {
  currentStringConstantPool().clear();
  auto scope = std::make_shared<Context>(nullptr);
  ClassNode integer("Int", "Int", "zolv", "Object", {}, {}, false, false, false, false, {}, {}, scope,
                    tokenOf(TokenTypes::IDENTIFIER, "Int"));
  ClassNode unsignedInteger("UInt", "UInt", "zolv", "Object", {}, {}, false, false, false, false, {}, {}, scope,
                            tokenOf(TokenTypes::IDENTIFIER, "UInt"));
  // Shared by all the emissions below. It remembers the symbols already written, which is what
  // makes the repeated member come out empty.
  std::unordered_set<std::string> emitted;
  std::ostringstream out;
  emitMethodDefinition(out, integer, memberOf("twice", "Int", {}, {}, false, scope), false, emitted);
  const std::string text = out.str();
  // Int travels as i64 in the signature but lives in an i32 slot, hence the alloca and the trunc
  // of `%__self` checked next.
  EXPECT_NE(text.find("define i64 @__zolv_m_zolv_Int_twice(i64 %__self) nounwind {"), std::string::npos) << text;
  EXPECT_NE(text.find(" = alloca i32"), std::string::npos) << text;
  EXPECT_NE(text.find(" = trunc i64 %__self to i32"), std::string::npos) << text;
  // The empty body needs no call frame, so no frame entry call may appear.
  EXPECT_EQ(text.find("Zolv_enter"), std::string::npos) << text;
  // The thunk unboxes the receiver's "_value".
  EXPECT_NE(text.find("define i8* @__zolv_dyninvoke_zolv_Int_twice__sig(i8* %__self, i8* %__args) nounwind {"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("call i64 @Zolv_getField_i64(i8* %__self, i8* %t0)"), std::string::npos) << text;
  // A second member of the same symbol writes nothing.
  std::ostringstream again;
  // This is a new node with the same name, so the suppression works by symbol and not by node
  // identity.
  emitMethodDefinition(again, integer, memberOf("twice", "Int", {}, {}, false, scope), false, emitted);
  EXPECT_EQ(again.str(), "");

  std::ostringstream unsignedOut;
  // The unsigned class uses the same i64 receiver. Its symbol differs from Int's, so the shared
  // set does not hold it back.
  emitMethodDefinition(unsignedOut, unsignedInteger, memberOf("half", "UInt", {}, {}, false, scope), false, emitted);
  EXPECT_NE(unsignedOut.str().find("define i64 @__zolv_m_zolv_UInt_half(i64 %__self)"), std::string::npos);

  std::ostringstream staticOut;
  // Without a receiver, the String argument comes first, as an i8* named after the parameter.
  emitMethodDefinition(staticOut, integer, memberOf("parse", "Int", {parameterOf("text", "String")}, {"static"}, false, scope),
                       false, emitted);
  EXPECT_NE(staticOut.str().find("define i64 @__zolv_m_zolv_Int_parse(i8* %__zolv_arg_text) nounwind {"),
            std::string::npos)
      << staticOut.str();
  // Only the thunk names a receiver.
  EXPECT_GT(staticOut.str().find("%__self"), staticOut.str().find("define i8* @__zolv_dyninvoke")) << staticOut.str();
}

TEST(NativeWrapperTest, ConstructorsForwardToTheirNativeAndInstanceMembersToTheTable) {
  auto scope = std::make_shared<Context>(nullptr);
  ClassNode point("Point", "Point", "geo", "Object", {}, {}, false, false, false, false, {}, {}, scope,
                  tokenOf(TokenTypes::IDENTIFIER, "Point"));
  std::unordered_set<std::string> emitted;
  std::ostringstream out;
  auto first = memberOf("Point", "Void", {parameterOf("x", "Int")}, {"native"}, true, scope);
  // The wrapper only forwards its arguments to the native constructor, so the whole text is
  // compared, down to the blank line at the end.
  EXPECT_TRUE(emitNativeConstructorWrapper(out, &point, first, emitted));
  EXPECT_EQ(out.str(), "define void @__zolv_ctor_geo_Point(i8* %__self, i64 %__zolv_arg_x) nounwind {\n"
                       "entry:\n"
                       "    call void @geo_Point_ctor(i8* %__self, i64 %__zolv_arg_x)\n"
                       "    ret void\n"
                       "}\n\n");
  auto second = memberOf("Point", "Void", {parameterOf("x", "Int", FunctionParam::Out)}, {"native"}, true, scope);
  // Without an index of its own, this constructor would share the first one's symbol, which is
  // already in `emitted`. The "__dup2" suffix must appear on the wrapper and on the native it
  // calls, or the two would not pair up.
  second->setDuplicateIndex(2);
  std::ostringstream dup;
  EXPECT_TRUE(emitNativeConstructorWrapper(dup, &point, second, emitted));
  EXPECT_NE(dup.str().find("define void @__zolv_ctor_geo_Point__dup2(i8* %__self, i32* %__zolv_arg_x)"),
            std::string::npos)
      << dup.str();
  EXPECT_NE(dup.str().find("call void @geo_Point_ctor__dup2(i8* %__self, i32* %__zolv_arg_x)"), std::string::npos);
  std::ostringstream repeated;
  // True with no output: the result says that the member belongs to this wrapper, not that text
  // was written.
  EXPECT_TRUE(emitNativeConstructorWrapper(repeated, &point, first, emitted));
  EXPECT_EQ(repeated.str(), "");
  // Not a constructor, or a generated instance: not this wrapper.
  std::ostringstream none;
  EXPECT_FALSE(emitNativeConstructorWrapper(none, &point, memberOf("f", "Void", {}, {"native"}, false, scope), emitted));
  // The class name is the generated "ArrayList__T_Int", while the token keeps the plain
  // "ArrayList".
  ClassNode instance("ArrayList__T_Int", "ArrayList__T_Int", "zolv.collections", "Object", {}, {}, false, false,
                     false, false, {}, {}, scope, tokenOf(TokenTypes::IDENTIFIER, "ArrayList"));
  // The constructor is the same `first` that was accepted for Point, so only the class can cause
  // the refusal.
  EXPECT_FALSE(emitNativeConstructorWrapper(none, &instance, first, emitted));
  // A static member of an instance class gets no wrapper.
  EXPECT_FALSE(emitGenericInstanceNativeWrapper(none, &instance,
                                                memberOf("size", "Int", {}, {"static", "native"}, false, scope), emitted));
  EXPECT_EQ(none.str(), "");
}

} // namespace
} // namespace zolv::compiler
