// Member access support: the store into what a plain name denotes, the
// run-time dispatch decision of property reads and writes, the classes whose
// native properties the runtime serves, and the refusals of the run-time
// property access and of dotted names without a Context.
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

// Compiles small member accesses and compares the IR text, the decision or the error they produce.
// A MemberEmission collects the output: it owns the stream and makes its context the current one
// for as long as it lives, which serves the emitters that take no context argument. The tests
// about assignment and access pass no Context on purpose, while the dispatch test builds one with
// four declared types. The remaining tests check name tables and the run-time property calls.
struct MemberEmission {
  // Declared before the context, which keeps a pointer to it: members are built in this order and
  // destroyed in reverse, so the stream outlives its user.
  std::ostringstream sink;
  ILGenContext context{&sink};
  MemberEmission() { setCurrentILGenContext(&context); }
  // Without this the global would go on pointing at a destroyed context after the test.
  ~MemberEmission() { setCurrentILGenContext(nullptr); }
};

TokenPtr memberToken() { return makeToken(nullptr, TokenTypes::IDENTIFIER, "name", 3, 7); }

// A local of each value type, a global object and a global Int.
void declareAssignableVariables(ILGenContext &context) {
  // The slot names given here are what the expected store lines refer to, for example %text.slot
  // for the local and @global_shared for the global.
  context.declareLocal("text", "i8*", "%text.slot", "i8*", false);
  context.declareLocal("count", "i64", "%count.slot", "i32", false);
  context.declareGlobal("shared", "i8*", "@global_shared", "i8*", false);
  context.declareGlobal("total", "i64", "@global_total", "i64", false);
}

TEST(MemberAssignment, StoresObjectsIntoObjectVariablesOnly) {
  struct Case {
    const char *name;
    ILValue value;
    bool stored;
    const char *line;  // the store written, "" for none
  };
  // A store needs an i8* value and a variable of type i8*. The other rows return false and leave
  // the output empty, so a refusal has no side effect and the caller can still treat the
  // assignment in another way.
  const Case cases[] = {
      {"text", makeILValue("i8*", "%v"), true, "store i8* %v, i8** %text.slot"},
      {"shared", makeILValue("i8*", "%v"), true, "store i8* %v, i8** @global_shared"},
      // A primitive variable takes no object: nothing is written.
      {"count", makeILValue("i8*", "%v"), false, ""},
      {"total", makeILValue("i8*", "%v"), false, ""},
      // A value that is no object, an empty name, an unknown name.
      {"text", makeILValue("i64", "1"), false, ""},
      {"", makeILValue("i8*", "%v"), false, ""},
      {"missing", makeILValue("i8*", "%v"), false, ""},
  };
  for (const Case &c : cases) {
    // A new emission for each row starts with an empty stream and no variables. Declaring the
    // variables writes no text, which the rows expecting empty output depend on.
    MemberEmission emission;
    declareAssignableVariables(emission.context);
    EXPECT_EQ(emitMemberAssignment(nullptr, memberToken(), c.name, c.value), c.stored) << c.name;
    const std::string text = emission.sink.str();
    if (*c.line) {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    } else {
      EXPECT_EQ(text, "") << c.name;
    }
  }
}

// Also when the first name is a local: its class is a question for the Context.
TEST(MemberAccess, DottedNameWithoutContextIsAnUnknownIdentifier) {
  // The local exists and still does not help: without a Context the class of config is not known,
  // so port cannot be looked up and the error names the first segment.
  MemberEmission emission;
  emission.context.declareLocal("config", "i8*", "%config.slot", "i8*", false);
  std::string type;
  try {
    (void)emitMemberAccess(nullptr, memberToken(), {"config", "port"}, type);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Unknown identifier 'config'");
    EXPECT_EQ(error.kind(), CompilerException::GeneralErrorKind);
    EXPECT_EQ(error.line(), 7);
    EXPECT_EQ(error.column(), 3);
  }
  // The failure has to come before the first instruction, so not even a load of config may be left
  // in the output.
  EXPECT_EQ(emission.sink.str(), "");
}

TEST(MemberAccess, NoSegmentIsASyntaxError) {
  MemberEmission emission;
  std::string type;
  try {
    (void)emitMemberAccess(nullptr, memberToken(), {}, type);
    FAIL() << "no error";
  } catch (const CompilerException &error) {
    // An empty segment list is a syntax error, unlike the unknown name above, which is reported
    // with the general kind.
    EXPECT_EQ(error.message(), "Member access requires at least one '.'");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
  }
}

// The defaults describe a public instance property whose accessors have bodies, so a row of the
// dispatch table spells out just the trait it is about.
FieldInfo propertyRecord(bool isStatic = false, std::int32_t visibility = VisibilityPublic, bool bodiless = false) {
  FieldInfo member;
  member.type = "Int";
  member.setFlag(FieldInfo::Property, true);
  member.setFlag(FieldInfo::Static, isStatic);
  member.setFlag(FieldInfo::BodilessAccessors, bodiless);
  member.visibility = visibility;
  return member;
}

TEST(PropertyDispatch, RunTimeTestOnlyWhereAnotherClassMayAnswer) {
  auto context = std::make_shared<Context>(nullptr);
  // The last two flags mark a final and an abstract class: Leaf is final, Base is abstract and
  // Shape is neither. The expected decisions below rest on these differences.
  context->declareClass("Shape", "Object", false, false, false);
  context->declareClass("Leaf", "Object", false, true, false);
  context->declareClass("Base", "Object", false, false, true);
  context->declareInterface("Named");
  // Without the Property flag this record is a plain field, which has no accessor to dispatch to.
  FieldInfo field;
  field.type = "Int";
  const ILValue object = makeILValue("i8*", "%o");
  struct Case {
    const char *what;
    std::shared_ptr<Context> context;
    FieldInfo member;
    std::string declaring;
    std::string receiver;
    bool isStatic;
    bool throughSuper;
    ILValue object;
    bool expected;
  };
  // The rows come in contrasting pairs. A private property is dispatched at run time when an
  // interface declares it but not when a class does, and a native one when its class is abstract
  // but not when it is concrete. A final receiver settles the question even if the declaring class
  // is open: Shape's property through Leaf needs no test. With an empty receiver the declaring
  // class is examined instead, here the final Leaf.
  const Case cases[] = {
      {"no Context", nullptr, propertyRecord(), "Shape", "Shape", false, false, object, false},
      {"a field", context, field, "Shape", "Shape", false, false, object, false},
      {"static access", context, propertyRecord(true), "Shape", "Shape", true, false, object, false},
      {"through super", context, propertyRecord(), "Shape", "Shape", false, true, object, false},
      {"no object value", context, propertyRecord(), "Shape", "Shape", false, false, makeILValue("i8*", ""), false},
      {"a primitive value", context, propertyRecord(), "Shape", "Shape", false, false, makeILValue("i64", "%o"), false},
      {"an interface's property, even private", context, propertyRecord(false, VisibilityPrivate), "Named", "Named", false,
       false, object, true},
      {"a native property of a class", context, propertyRecord(false, VisibilityPublic, true), "Shape", "Shape", false,
       false, object, false},
      {"a native property of an abstract class", context, propertyRecord(false, VisibilityPublic, true), "Base", "Base",
       false, false, object, true},
      {"a private property", context, propertyRecord(false, VisibilityPrivate), "Shape", "Shape", false, false, object,
       false},
      {"a final receiver class", context, propertyRecord(), "Shape", "Leaf", false, false, object, false},
      {"a class that is not final", context, propertyRecord(), "Shape", "Shape", false, false, object, true},
      {"no receiver: the declaring class decides", context, propertyRecord(), "Leaf", "", false, false, object, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(needsDynamicPropertyDispatch(c.context, c.member, c.declaring, c.receiver, c.isStatic, c.throughSuper,
                                           c.object),
              c.expected)
        << c.what;
  }
}

TEST(PropertyClasses, BuiltinNamesAreExact) {
  struct Case {
    const char *name;
    bool staticClass;    // isBuiltinStaticClassName
    bool propertyClass;  // isBuiltinPropertyClassName
  };
  // In these rows a property class is also a static class, but not the reverse: HashMap and
  // Terminal have static access without native properties. Case matters, as string shows, and an
  // underscore spelling is not accepted in general: zolv_Application is known, zolv_io_FilePath is
  // not.
  const Case cases[] = {
      {"String", true, true},
      {"zolv_Application", true, true},
      {"zolv.io.FolderPath", true, true},
      {"zolv_io_FilePath", false, false},
      {"string", false, false},
      {"zolv.gui.terminal.Terminal", true, false},
      {"my.Terminal", true, false},
      {"ImmutableList", true, true},
      {"zolv.collections.ImmutableList", true, true},
      {"HashMap", true, false},
      {"List", false, false},
      {"NDArray", false, false},
      {"Point", false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isBuiltinStaticClassName(c.name), c.staticClass) << c.name;
    EXPECT_EQ(isBuiltinPropertyClassName(c.name), c.propertyClass) << c.name;
  }
}

TEST(DynamicProperties, CarryFourIrTypes) {
  struct Case {
    const char *irType;
    const char *getter;  // "" when refused
  };
  // The getter's suffix is the IR type, except that i8* becomes ptr. The expected text stops
  // before the second argument, since the name given to the property's string constant is not this
  // test's concern.
  const Case cases[] = {
      {"i64", "call i64 @Zolv_getVirtualProperty_i64(i8* %o, i8* "},
      {"double", "call double @Zolv_getVirtualProperty_double(i8* %o, i8* "},
      {"i1", "call i1 @Zolv_getVirtualProperty_i1(i8* %o, i8* "},
      {"i8*", "call i8* @Zolv_getVirtualProperty_ptr(i8* %o, i8* "},
      {"float", ""},
  };
  for (const Case &c : cases) {
    MemberEmission emission;
    const ILValue object = makeILValue("i8*", "%o");
    if (!*c.getter) {
      try {
        (void)emitDynamicPropertyGet(emission.context, object, "size", c.irType);
        FAIL() << c.irType;
      } catch (const CompilerException &error) {
        EXPECT_EQ(error.message(), std::string("Unsupported dynamic property type ") + c.irType);
        EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
      }
      // The setter has no type argument and takes the type from the value, so it needs its own
      // check that float is refused with the same message.
      try {
        emitDynamicPropertySet(emission.context, object, "size", makeILValue(c.irType, "%v"));
        FAIL() << c.irType;
      } catch (const CompilerException &error) {
        EXPECT_EQ(error.message(), std::string("Unsupported dynamic property type ") + c.irType);
      }
      // The refused type has no call to look for; going on would invoke the getter again outside a
      // try block.
      continue;
    }
    const ILValue value = emitDynamicPropertyGet(emission.context, object, "size", c.irType);
    EXPECT_EQ(value.type, c.irType);
    EXPECT_NE(emission.sink.str().find(c.getter), std::string::npos) << emission.sink.str();
  }
}

TEST(ApplicationProperties, PidIsAnInteger) {
  MemberEmission emission;
  // No context is passed: the call is written to the current one, which the MemberEmission above
  // has set. Both results land in the same stream and are searched together below.
  EXPECT_EQ(emitApplicationPropertyGet("pid").type, "i64");
  EXPECT_EQ(emitApplicationPropertyGet("arguments").type, "i8*");
  const std::string text = emission.sink.str();
  EXPECT_NE(text.find("= call i64 @__zolv_propget_zolv_Application_pid()"), std::string::npos) << text;
  EXPECT_NE(text.find("= call i8* @__zolv_propget_zolv_Application_arguments()"), std::string::npos) << text;
}

} // namespace
} // namespace zolv::compiler
