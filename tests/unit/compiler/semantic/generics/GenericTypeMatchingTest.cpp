// Generic type matching taken alone: which argument types fit parameter types
// that may name generic parameters, the bound-erased parameter types that
// declarations are compared by, and the climb to a generic base (cycles end).
#include "compiler/context/Context.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "tests/unit/compiler/semantic/generics/GenericsTestSupport.h"

namespace zolv::compiler::test {
namespace {

class GenericTypeMatchingTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles = typingDoubles();
    for (const char *name : {"Animal", "Dog", "Named", "Box", "ListBox", "Ca", "Cb", "Number"}) {
      doubles.loadableClasses.insert(name);
    }
    testing::setParserDoubles(doubles);
    context = std::make_shared<Context>(nullptr);
    context->declareClass("Animal", "Object", false, false, false);
    context->declareClass("Dog", "Animal", false, false, false);
    context->declareInterface("Named");
    context->declareImplementedInterfaces("Dog", "Named");
    context->declareClass("Box", "Object", false, false, false);
    context->declareClass("ListBox", "Box<Int>", false, false, false);
    // A superclass cycle that the declaration checks did not see.
    context->declareClass("Ca", "Cb", false, false, false);
    context->declareClass("Cb", "Ca", false, false, false);
  }
  std::shared_ptr<Context> context;
};

TEST_F(GenericTypeMatchingTest, ArgumentTypesFitTheirParameters) {
  struct Case {
    std::vector<std::string> parameters;
    std::vector<std::string> arguments;
    bool fits;
  };
  const Case cases[] = {
      // A bare generic parameter takes anything, a primitive too.
      {{"T"}, {"Int"}, true},
      {{"List<T>"}, {"List<Int>"}, true},
      // Object accepts any generic argument; other arguments must be equal.
      {{"List<Object>"}, {"List<String>"}, true},
      {{"List<Number>"}, {"List<Int>"}, false},
      {{"Box<Int>"}, {"Box<Long>"}, false},
      // One array suffix only: the shapes conflict.
      {{"T[]"}, {"Int"}, false},
      // An array of a parameter takes an array, checked once specialised.
      {{"T[]"}, {"Int[]"}, true},
      {{"T[]"}, {"zolv.collections.Array__T_Int__1"}, true},
      {{"T[]"}, {"List<Int>"}, false},
      // A list parameter never takes an array, nor a map a list.
      {{"List<T>"}, {"Array<Int>"}, false},
      {{"Map<String, T>"}, {"List<Int>"}, false},
      // A generic subclass reaches its generic base; a plain subclass name
      // does not match a generic parameter type by shape.
      {{"Box<T>"}, {"ListBox<Int>"}, true},
      {{"Box<T>"}, {"IntBox"}, false},
      // Plain classes by assignability.
      {{"Animal"}, {"Dog"}, true},
      {{"Dog"}, {"Animal"}, false},
      // No argument for a parameter is skipped; a missing parameter type fails.
      {{"Int", "T"}, {"", "String"}, true},
      {{""}, {"Int"}, false},
      {{"T"}, {"Int", "Int"}, false},
      {{"T", "T"}, {}, true},
  };
  const std::vector<GenericParameterEntry> generics = {{"T", "", "", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(argumentTypesFitParameters(c.parameters, c.arguments, generics, context, nullptr), c.fits)
        << c.parameters.front() << " <- " << (c.arguments.empty() ? "(none)" : c.arguments.front());
  }
  // Without a Context only the counts are checked.
  EXPECT_TRUE(argumentTypesFitParameters({"Dog"}, {"Animal"}, generics, nullptr, nullptr));
  EXPECT_FALSE(argumentTypesFitParameters({}, {"Animal"}, generics, nullptr, nullptr));
}

TEST_F(GenericTypeMatchingTest, ErasedParameterTypesTakeTheBounds) {
  GenericMethodDeclaration declaration;
  // T bounded, U bounded by T, V unbounded; A and B bound each other.
  declaration.genericParameters = {{"T", "Animal", "", false},
                                   {"U", "T", "", false},
                                   {"V", "", "", false},
                                   {"A", "B", "", false},
                                   {"B", "A", "", false}};
  struct Case {
    const char *type;
    const char *erased;
  };
  const Case cases[] = {
      {"T", "Animal"},
      {"U", "Animal"},
      {"V", "Object"},
      {" List<U> ", "List<Animal>"},
      {"Map<T, V>", "Map<Animal, Object>"},
      {"Int", "Int"},
      // Bounds naming each other never settle on a class: the name stays.
      {"A", "A"},
  };
  for (const Case &c : cases) EXPECT_EQ(erasedParameterType(declaration, c.type, context, nullptr), c.erased) << c.type;
}

TEST_F(GenericTypeMatchingTest, GenericBasesAreFoundThroughClassesAndInterfaces) {
  struct Case {
    const char *argument;
    const char *resolved;
    const char *base;
    bool derives;
  };
  const Case cases[] = {
      {"Box<Int>", "Box", "Box", true},
      {"ListBox<Int>", "ListBox", "Box", true},
      {"Dog", "Dog", "Named", true},
      {"Dog", "Dog", "Animal", true},
      {"Animal", "Animal", "Box", false},
      // The superclass cycle ends the climb.
      {"Ca", "Ca", "Box", false},
      {"", "Dog", "Animal", false},
      {"Dog", "Dog", "", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(derivesFromGenericBase(c.argument, c.resolved, c.base, context, nullptr), c.derives)
        << c.argument << " -> " << c.base;
  }
  EXPECT_FALSE(derivesFromGenericBase("Box<Int>", "Box", "Box", nullptr, nullptr));
}

}  // namespace
}  // namespace zolv::compiler::test
