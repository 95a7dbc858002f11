// The String method steps of the member-call path, driven with the state the
// path computes: each conversion calls its runtime function on the receiver,
// the short forms (trim among them) store back into a plain variable only,
// startsWith and endsWith take a String argument.
#include "compiler/codegen/calls/StringMethodFastPaths.h"
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// Calls the lowering helpers directly, with hand-made call state instead of parsed source, and
// checks the IR text they write and the result they hand back. The fixture registers its own
// ILGenContext as the current one, so IR emitted while it is alive lands in its string stream.
// stringCall supplies a receiver that is already an IL value, and a store-back that only records
// what it is given. The later tests reuse the fixture for the Application built-ins and for
// toString on primitives. Fixtures must not overlap, because the destructor sets the current
// context to null and does not bring back an earlier one.
struct StringMethodEmission {
  StringMethodEmission() : context(&out) {
    // The pool is not a member of the fixture, so constants of an earlier case could still be in
    // it without this step.
    currentStringConstantPool().clear();
    setCurrentILGenContext(&context);
    // LLVM instructions belong to a basic block, so one is opened before a helper emits anything.
    context.emitLabel("entry");
  }
  // The registered pointer refers to a member of this object and would dangle once the fixture is
  // gone.
  ~StringMethodEmission() { setCurrentILGenContext(nullptr); }
  // Must stay declared before context: members are initialized in declaration order and destroyed
  // in reverse, so the stream exists for as long as the context that holds its address.
  std::ostringstream out;
  ILGenContext context;
};

// Builds a non-static call on a String receiver with no arguments. The callback keeps a reference
// to stores, so that vector has to outlive the returned call and its copies.
StringMethodCall stringCall(std::string method, std::vector<std::string> segments, std::vector<std::string> &stores) {
  StringMethodCall call;
  // Copies the method name, so it has to come before the move into methodName below.
  call.token = makeToken(nullptr, TokenTypes::IDENTIFIER, method, 3, 2);
  call.segments = std::move(segments);
  call.methodName = std::move(method);
  call.receiverType = "String";
  call.receiverValue = makeILValue("i8*", "%s");
  // Writes down name and IL value in one string: a store of %1 into s is recorded as s=%1.
  call.storeBack = [&stores](const std::string &name, const ILValue &value) { stores.push_back(name + "=" + value.value); };
  return call;
}

// The receiver has the single segment s, the form that permits a store. Pairs such as toLower and
// lower expect the same runtime function and differ in the store alone.
TEST(StringMethodFastPaths, ConversionsAndTheirStoreBack) {
  struct Case {
    std::string method;
    std::string function;  // empty: not lowered here
    bool stores;
  };
  for (const Case &c : std::vector<Case>{{"toLower", "@Zolv_stringToLower", false},
                                         {"lower", "@Zolv_stringToLower", true},
                                         {"toUpper", "@Zolv_stringToUpper", false},
                                         {"upper", "@Zolv_stringToUpper", true},
                                         {"capitalize", "@Zolv_stringCapitalize", true},
                                         {"toTitle", "@Zolv_stringTitle", false},
                                         {"trim", "@Zolv_stringTrim", true},
                                         {"ltrim", "@Zolv_stringTrimStart", true},
                                         {"rtrim", "@Zolv_stringTrimEnd", true},
                                         {"removeSGR", "@Zolv_stringRemoveSGR", false},
                                         {"removeAccents", "@Zolv_stringRemoveAccents", true},
                                         {"toRemoveAccents", "@Zolv_stringRemoveAccents", false},
                                         {"split", "", false}}) {
    // A new emission for each row keeps the text search below from matching a call that an earlier
    // row wrote.
    StringMethodEmission emission;
    std::vector<std::string> stores;
    ILValue result;
    const bool lowered = lowerStringMethodFastPath(emission.context, stringCall(c.method, {"s"}, stores), result);
    EXPECT_EQ(lowered, !c.function.empty()) << c.method;
    if (!lowered) continue;
    // The pattern starts at the equals sign, so the number of the result register does not matter
    // here.
    EXPECT_NE(emission.out.str().find("= call i8* " + c.function + "(i8* %s)"), std::string::npos) << c.method;
    // Compares the whole list: lower must store once, and the stored value must be the returned
    // register; toLower must leave the list empty.
    EXPECT_EQ(stores, c.stores ? std::vector<std::string>{"s=" + result.value} : std::vector<std::string>{}) << c.method;
  }
  // Two segments, a static call, another receiver type: no store, no lowering.
  StringMethodEmission emission;
  std::vector<std::string> stores;
  ILValue result;
  // A receiver path of two segments is still lowered, but it names no plain variable to assign to.
  EXPECT_TRUE(lowerStringMethodFastPath(emission.context, stringCall("lower", {"a", "b"}, stores), result));
  EXPECT_TRUE(stores.empty());
  StringMethodCall staticCall = stringCall("lower", {"s"}, stores);
  staticCall.isStatic = true;
  EXPECT_FALSE(lowerStringMethodFastPath(emission.context, staticCall, result));
  StringMethodCall listCall = stringCall("lower", {"s"}, stores);
  // The receiver value is still i8* %s, so it is the language type, not the IL type, that turns
  // the call away.
  listCall.receiverType = "ArrayList<String>";
  EXPECT_FALSE(lowerStringMethodFastPath(emission.context, listCall, result));
}

// One call object passes through three states: no argument throws, an Int argument is declined
// with false, a String argument is lowered. A wrong count is therefore an error, while a wrong
// type is left to the caller.
TEST(StringMethodFastPaths, PrefixAndSuffixTests) {
  StringMethodEmission emission;
  std::vector<std::string> stores;
  ILValue result;
  StringMethodCall call = stringCall("endsWith", {"s"}, stores);
  try {
    lowerStringMethodFastPath(emission.context, call, result);
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "method String.endsWith expects 1 argument");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
  }
  auto scope = std::make_shared<Context>(nullptr);
  call.arguments.push_back(
      std::make_shared<ValueExpressionNode>(scope, makeToken(nullptr, TokenTypes::INT_VALUE, "5", 1, 1)));
  EXPECT_FALSE(lowerStringMethodFastPath(emission.context, call, result));
  // The token still reads endsWith; the runtime function expected below shows that methodName
  // makes the choice.
  call.methodName = "startsWith";
  // Replaces the Int argument instead of adding a second one, which keeps the count at the one
  // argument the method expects.
  call.arguments.front() =
      std::make_shared<ValueExpressionNode>(scope, makeToken(nullptr, TokenTypes::STRING, "\"ab\"", 1, 1));
  EXPECT_TRUE(lowerStringMethodFastPath(emission.context, call, result));
  EXPECT_EQ(result.type, "i1");
  // The pattern stops after the second i8* because the operand for the constant is not fixed here;
  // it does fix the receiver as the first operand.
  EXPECT_NE(emission.out.str().find("= call i1 @Zolv_stringStartsWith(i8* %s, i8* "), std::string::npos)
      << emission.out.str();
}

} // namespace
} // namespace zolv::compiler

namespace zolv::compiler {
namespace {

// The same node serves every call, so a token text left changed by one call shows in the next
// check. The text is compared after a success and after an exception, since both ways out have to
// restore it.
TEST(ApplicationBuiltinMembers, LoweredAsTheBareBuiltinAndTheTokenRestored) {
  StringMethodEmission emission;
  auto scope = std::make_shared<Context>(nullptr);
  auto node = std::make_shared<CallableExpressionNode>(scope, makeToken(nullptr, TokenTypes::IDENTIFIER,
                                                                        "Application.Other.timeNs", 4, 1));
  ILValue result;
  // The owner and member passed in differ from the token's dotted text, and the emitted call
  // follows the arguments.
  EXPECT_TRUE(lowerApplicationBuiltinMember(*node, true, "Application", "timeNs", result));
  EXPECT_EQ(result.type, "i64");
  EXPECT_NE(emission.out.str().find("= call i64 @zolv_Application_timeNs()"), std::string::npos);
  EXPECT_EQ(node->token->text, "Application.Other.timeNs");
  // An error of the built-in's own lowering names the bare member; the token is restored.
  node->children.push_back(
      std::make_shared<ValueExpressionNode>(scope, makeToken(nullptr, TokenTypes::INT_VALUE, "1", 4, 20)));
  // The node now has a child, which this built-in refuses. The message says time although the
  // token ends in timeNs, so the name comes from the member argument.
  try {
    lowerApplicationBuiltinMember(*node, true, "Application", "time", result);
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "time() expects no arguments");
  }
  EXPECT_EQ(node->token->text, "Application.Other.timeNs");
  // The child is still attached, so lowering time would throw as above; a plain false shows that
  // the call is declined before its arguments are looked at.
  EXPECT_FALSE(lowerApplicationBuiltinMember(*node, true, "zolv.Application", "time", result));
  EXPECT_FALSE(lowerApplicationBuiltinMember(*node, true, "Application", "str", result));
  EXPECT_FALSE(lowerApplicationBuiltinMember(*node, false, "Application", "time", result));
}

} // namespace
} // namespace zolv::compiler

namespace zolv::compiler {
namespace {

// Int, ULong, Char and CodeUnit are all i64 in the IR, so only receiverType can pick the right
// runtime function for them.
TEST(PrimitiveToStringMember, OneTableOfTexts) {
  struct Case {
    std::string receiverType;
    ILValue value;
    std::string call;  // empty: declined
  };
  for (const Case &c : std::vector<Case>{{"Int", makeILValue("i64", "%v"), "@Zolv_intToString(i64 %v)"},
                                         {"ULong", makeILValue("i64", "%v"), "@Zolv_ulongToString(i64 %v)"},
                                         {"Char", makeILValue("i64", "%v"), "@Zolv_charToString(i64 %v)"},
                                         {"CodeUnit", makeILValue("i64", "%v"), "@Zolv_codeUnitToString(i64 %v)"},
                                         {"Double", makeILValue("double", "%v"), "@Zolv_doubleToString(double %v)"},
                                         {"Boolean", makeILValue("i1", "%v"), "@Zolv_boolToString(i1 %v)"},
                                         {"String", makeILValue("i8*", "%v"), ""}}) {
    StringMethodEmission emission;
    ILValue result;
    const TokenPtr token = makeToken(nullptr, TokenTypes::OPERATOR, ".", 1, 1);
    EXPECT_EQ(lowerPrimitiveToStringMember(emission.context, token, c.receiverType, c.value, false, "toString", 0, result),
              !c.call.empty())
        << c.receiverType;
    if (!c.call.empty()) EXPECT_NE(emission.out.str().find("= call i8* " + c.call), std::string::npos) << c.receiverType;
    // For a row that was just lowered, changing the flag to true, or the count after the method
    // name to 1, is enough to be declined.
    EXPECT_FALSE(lowerPrimitiveToStringMember(emission.context, token, c.receiverType, c.value, true, "toString", 0, result));
    EXPECT_FALSE(lowerPrimitiveToStringMember(emission.context, token, c.receiverType, c.value, false, "toString", 1, result));
  }
}

} // namespace
} // namespace zolv::compiler
