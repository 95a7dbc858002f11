/*
 * Checks when a runtime value counts as an instance of a type given by name, and what a checked
 * cast, an owner-type match and a map's key-type lookup answer on the same kinds of names. The
 * tests mostly follow one path: register type names, super-classes and ancestors, allocate objects
 * or build collections, then compare answers with a table of expected ones. Registrations stay in
 * place when a test ends, so tests that register types build their names with uniqueName. Answers
 * may come from a per-thread cache, which is why several tables are also run through the uncached
 * test or run twice. A failed cast returns null and leaves a pending error, which has to be
 * cleared before a later step reads the error state.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/values/InstanceTests.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime {
namespace {

using namespace zolv::runtime::testing;

// The fixture holds no data; its one job is the teardown, which keeps an error left by a failed
// cast in one test from being seen by the next.
class InstanceTestsTest : public ::testing::Test {
protected:
  void TearDown() override { Zolv_clearLastErrorState(); }
};

TEST_F(InstanceTestsTest, InstancesByNameFamilyAndContents) {
  // One suffix is shared by the names below, so they can refer to each other and still differ from
  // what other tests register.
  const std::string suffix = uniqueName("");
  const std::string shape = "geo.Shape" + suffix;
  const std::string drawable = "geo.Drawable" + suffix;
  const std::string circle = "geo.Circle" + suffix;
  const std::string ring = "geo.Ring" + suffix;
  Reflection_registerType(drawable.c_str(), nullptr, 0x200, nullptr);
  Reflection_registerType(shape.c_str(), nullptr, 0, nullptr);
  // The interface is attached to Shape, not to Circle. A Circle is therefore a Drawable only by
  // two steps: Circle to its super-class Shape, then Shape to the interface named after
  // "__implements__:".
  Reflection_registerAnnotation("type", shape.c_str(), nullptr, ("__implements__:" + drawable).c_str());
  Reflection_registerType(circle.c_str(), nullptr, 0, shape.c_str());
  Reflection_registerType(ring.c_str(), nullptr, 0, nullptr);
  // Ring gets its ancestor by name alone: geo.Marker is not registered in this test, yet a Ring
  // has to count as one.
  Reflection_registerTypeAncestor(ring.c_str(), "geo.Marker");
  // Two interfaces that implement each other.
  const std::string left = "geo.LoopA" + suffix;
  const std::string right = "geo.LoopB" + suffix;
  Reflection_registerType(left.c_str(), nullptr, 0x200, nullptr);
  Reflection_registerType(right.c_str(), nullptr, 0x200, nullptr);
  // LoopA names LoopB and LoopB names LoopA, so a walk over the interfaces of either comes back to
  // its start. Asking a LoopA for geo.Nowhere must still end, with the answer false.
  Reflection_registerAnnotation("type", left.c_str(), nullptr, ("__implements__:" + right).c_str());
  Reflection_registerAnnotation("type", right.c_str(), nullptr, ("__implements__:" + left).c_str());

  // These lists carry no element type in the name they are built with, so ArrayList<Int> has to be
  // decided by the elements: 1 and 2 pass, while the "x" in the second list makes it fail.
  void *ints = list("ArrayList", {boxed("Int", 1), boxed("Int", 2)});
  void *mixed = list("ArrayList", {boxed("Int", 1), text("x")});
  void *empty = list("ArrayList", {});
  // Both key and value are strings, yet Map<Int, Int> is expected to hold below: unlike a list's
  // elements or a tuple's parts, map entries do not decide the answer here.
  void *keyed = map("HashMap", {{text("k"), text("v")}});
  void *hashSet = set("HashSet", {boxed("Int", 1)});
  void *pair = tuple({boxed("Int", 1), text("b")});
  // One row of the table: the value tested, the type name asked for, and the answer expected from
  // both the cached and the uncached test.
  struct Case {
    const void *value;
    std::string type;
    bool instance;
  };
  // The rows cover null, which is not even an Object, names with and without the package,
  // collection families, and user classes. An empty list is an ArrayList<String> because no
  // element contradicts it. Tuples are compared by position, so (1, "b") is Tuple<Int, String> but
  // not Tuple<String, Int>. Numbers are not widened: an Int is no Long, and a Double is no Float.
  const Case cases[] = {
      {nullptr, "Object", false},
      {text("s"), "Object", true},
      {text("s"), "zolv.Object", true},
      {text("s"), "String", true},
      {text("s"), "zolv.String", true},
      {boxed("Int", 1), "Object", true},
      {object("other.pkg.Point", {}), "pkg.Point", true},
      {ints, "ArrayList<Int>", true},
      {ints, "List<Int>", true},
      {ints, "Collection<Int>", true},
      {ints, "ArrayList<String>", false},
      {mixed, "ArrayList<Int>", false},
      {empty, "ArrayList<String>", true},
      {keyed, "Map<Int, Int>", true},
      {hashSet, "Collection<Int>", true},
      {hashSet, "Set<Int>", true},
      {pair, "Tuple<Int, String>", true},
      {pair, "Tuple<String, Int>", false},
      {Zolv_allocObject(circle.c_str()), shape, true},
      {Zolv_allocObject(circle.c_str()), drawable, true},
      {Zolv_allocObject(circle.c_str()), "geo.Other" + suffix, false},
      {Zolv_allocObject(ring.c_str()), "geo.Marker", true},
      {Zolv_allocObject(left.c_str()), "geo.Nowhere", false},
      {boxed("Int", 1), "(Int) -> Int", false},
      // A value is an instance of its own class, with or without the package
      // of the built-in values, and of no other value class.
      {boxed("Int", 1), "Int", true},
      {boxed("Int", 1), "zolv.Int", true},
      {boxed("Int", 1), "Long", false},
      {boxed("Int", 1), "zolv.Long", false},
      {boxed("Int", 1), "String", false},
      {boxed("Long", 1), "Int", false},
      {real(1.5), "Double", true},
      {real(1.5), "Float", false},
      {object("app.Thing", {}), "app.Thing", true},
      {object("app.Thing", {}), "app.Other", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Zolv_isInstanceOf(c.value, c.type.c_str()), c.instance ? 1 : 0) << c.type;
    // Asking the uncached test as well separates a wrong rule from a wrong cached answer: if only
    // the line above fails, the type test itself is not at fault.
    EXPECT_EQ(isInstanceOfUncached(c.value, c.type), c.instance) << c.type << " (uncached)";
  }
  // A null type name must give the answer 0 rather than be read.
  EXPECT_EQ(Zolv_isInstanceOf(ints, nullptr), 0);
  EXPECT_EQ(Zolv_isInstanceOf(ints, ""), 0);
}

// A generic class's instance tested against the names of its instance and
// of another, each twice (the second answer from the thread's cache), gives
// the answers of the full test; a list is tested by its elements each time.
TEST_F(InstanceTestsTest, GenericInstanceAnswersComeBackTheSameFromTheCache) {
  const std::string suffix = uniqueName("");
  const std::string own = "Box__T_Int__" + suffix;
  const std::string other = "Box__T_String__" + suffix;
  // The registered name has the "app." prefix, while the table also asks for the bare name, so
  // both spellings must lead to the same class.
  Reflection_registerType(("app." + own).c_str(), nullptr, 0, nullptr);
  Reflection_registerType(("app." + other).c_str(), nullptr, 0, nullptr);
  void *box = Zolv_allocObject(("app." + own).c_str());
  void *otherBox = Zolv_allocObject(("app." + other).c_str());
  void *ints = list("ArrayList", {boxed("Int", 1)});
  void *mixed = list("ArrayList", {boxed("Int", 1), text("x")});
  // The cache answers as the full test does, round after round.
  struct Case {
    const void *value;
    std::string type;
  };
  // No expected answers are listed, since each row is compared with isInstanceOfUncached. The two
  // boxes differ only in their mangled argument, Int against String, and the two lists have the
  // same class but different contents, so an answer kept by class alone would be wrong for one of
  // them.
  const Case cases[] = {
      {box, "app." + own}, {box, own},         {box, "app." + other},       {otherBox, own},
      {otherBox, other},   {box, "app.Nothing"}, {ints, "ArrayList<Int>"}, {mixed, "ArrayList<Int>"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : cases) {
      EXPECT_EQ(Zolv_isInstanceOf(c.value, c.type.c_str()), isInstanceOfUncached(c.value, c.type) ? 1 : 0)
          << c.type << " round " << round;
    }
  }
  // The loop shows only that the two tests agree. These fixed answers would catch both of them
  // being wrong in the same way.
  EXPECT_EQ(Zolv_isInstanceOf(box, own.c_str()), 1);
  EXPECT_EQ(Zolv_isInstanceOf(box, "app.Nothing"), 0);
  EXPECT_EQ(Zolv_isInstanceOf(ints, "ArrayList<Int>"), 1);
  EXPECT_EQ(Zolv_isInstanceOf(mixed, "ArrayList<Int>"), 0);
}

// An instance of a generic class of a program is an instance of its own
// definition with its own type arguments (Object standing for any, or the
// definition named with its type parameters), and of what its super-class is; a definition of the
// same simple name nested in another class is another class.
TEST_F(InstanceTestsTest, GenericInstancesAreTestedByDefinitionAndArguments) {
  // The key ends in "$" and is put before each program class name, so the definition Box is
  // registered as the key followed by "Box".
  const std::string key = "app" + uniqueName("") + "$";
  // Registers a generic definition with the single type parameter T. That name matters later:
  // Box<T> is accepted as the definition itself, while Box<U> is not.
  const auto definition = [&](const std::string &name) {
    Reflection_registerType((key + name).c_str(), nullptr, 0, "Object");
    Reflection_registerTypeGenericParameter((key + name).c_str(), "T");
  };
  // Registers one instance of a definition and returns an object of it. For "Box__T_Int__1", "Box"
  // and "Int" the mangled name is the key plus Box__T_Int__1, the display names are Box<Int> and
  // the key plus Box<zolv.Int>, and the links point to the key plus Box and to zolv.Int. The
  // definition should be registered by the call above, so that its parameter name is known.
  const auto instance = [&](const std::string &name, const std::string &definitionName, const std::string &argument,
                            const std::string &super) {
    const std::string mangled = key + name;
    Reflection_registerType(mangled.c_str(), nullptr, 0, super.c_str());
    Reflection_registerTypeDisplay(mangled.c_str(), (definitionName + "<" + argument + ">").c_str(),
                                   (key + definitionName + "<zolv." + argument + ">").c_str());
    Reflection_registerTypeGenericDefinition(mangled.c_str(), (key + definitionName).c_str());
    Reflection_registerTypeGenericArgument(mangled.c_str(), ("zolv." + argument).c_str());
    return Zolv_allocObject(mangled.c_str());
  };
  definition("Box");
  definition("Left.Box");
  definition("Right.Box");
  void *intBox = instance("Box__T_Int__1", "Box", "Int", "Object");
  // Only the registration is wanted here, so the returned object is dropped. The String instance
  // must exist as a real class for the refusals below to mean more than an unknown name.
  instance("Box__T_String__2", "Box", "String", "Object");
  void *leftBox = instance("Box__T_Int__3", "Left.Box", "Int", "Object");
  instance("Box__T_Int__4", "Right.Box", "Int", "Object");
  // IntBox has no type arguments of its own. It is a Box<Int> only because its super-class is the
  // mangled instance.
  Reflection_registerType((key + "IntBox").c_str(), nullptr, 0, (key + "Box__T_Int__1").c_str());
  // A class that implements an instance of a generic interface.
  definition("Holder");
  Reflection_registerType((key + "IntHolder").c_str(), nullptr, 0, "Object");
  // The ancestor is given in its written form with arguments, not as a mangled name, so Holder<T>
  // and Holder<zolv.String> have to be decided from that text.
  Reflection_registerTypeAncestor((key + "IntHolder").c_str(), (key + "Holder<zolv.Int>").c_str());
  void *holder = Zolv_allocObject((key + "IntHolder").c_str());
  void *intBoxChild = Zolv_allocObject((key + "IntBox").c_str());
  struct Case {
    const void *value;
    std::string type;
    bool instance;
  };
  // Box__T_Int__1, Box__T_Int__3 and Box__T_Int__4 share everything but the final number, yet
  // belong to Box, Left.Box and Right.Box, so matching on the part before the number would mix
  // them up. An unrelated package, as in geo.Box<Int>, does not prevent a match here, but an outer
  // class, as in Left.Box<Int>, does.
  const Case cases[] = {
      {intBox, key + "Box__T_Int__1", true},
      {intBox, key + "Box__T_String__2", false},
      {intBox, key + "Box<zolv.Int>", true},
      {intBox, "Box<Int>", true},
      {intBox, "Box<String>", false},
      {intBox, key + "Box<T>", true},
      {intBox, key + "Box<U>", false},
      {intBox, key + "Box<zolv.Object>", true},
      {intBox, key + "Box__T_Int__3", false},
      {intBox, "Left.Box<Int>", false},
      {intBox, "geo.Box<Int>", true},
      {leftBox, key + "Box__T_Int__3", true},
      {leftBox, key + "Box__T_Int__4", false},
      {leftBox, "Left.Box<Int>", true},
      {leftBox, "Right.Box<Int>", false},
      {leftBox, key + "Box__T_Int__1", false},
      {intBoxChild, key + "Box__T_Int__1", true},
      {intBoxChild, "Box<Int>", true},
      {intBoxChild, key + "Box__T_String__2", false},
      {holder, key + "Holder<T>", true},
      {holder, key + "Holder<zolv.Int>", true},
      {holder, key + "Holder<zolv.String>", false},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case &c : cases) {
      EXPECT_EQ(Zolv_isInstanceOf(c.value, c.type.c_str()), c.instance ? 1 : 0) << c.type << " round " << round;
    }
  }
  // A cast that succeeds returns the very same pointer; one that fails returns null and records a
  // ClassCastException, which the teardown clears.
  EXPECT_EQ(Zolv_checkedCast(intBox, (key + "Box__T_Int__1").c_str()), intBox);
  EXPECT_EQ(Zolv_checkedCast(intBox, (key + "Box__T_String__2").c_str()), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ClassCastException");
}

// A nested class is an instance of its own outer class's nested class only,
// however loosely its simple name would match another's.
TEST_F(InstanceTestsTest, NestedClassesOfOtherOuterClassesDiffer) {
  const std::string key = "app" + uniqueName("") + "$";
  Reflection_registerType((key + "Left.Tag").c_str(), nullptr, 0, "Object");
  // Both nested classes display as "Tag", so only the outer class in the full name can tell them
  // apart.
  Reflection_registerTypeDisplay((key + "Left.Tag").c_str(), "Tag", (key + "Left.Tag").c_str());
  Reflection_registerType((key + "Right.Tag").c_str(), nullptr, 0, "Object");
  Reflection_registerTypeDisplay((key + "Right.Tag").c_str(), "Tag", (key + "Right.Tag").c_str());
  // Marked reaches Left.Tag in two ways, by its keyed super-class and by the short ancestor name.
  // Neither may let Right.Tag through, although both end in Tag.
  Reflection_registerType((key + "Marked").c_str(), nullptr, 0, (key + "Left.Tag").c_str());
  Reflection_registerTypeAncestor((key + "Marked").c_str(), "Left.Tag");
  void *left = Zolv_allocObject((key + "Left.Tag").c_str());
  void *marked = Zolv_allocObject((key + "Marked").c_str());
  struct Case {
    const void *value;
    std::string type;
    bool instance;
  };
  // The bare name Tag matches either class, but once a qualifier is given it must fit: Right.Tag
  // and geo.Tag are both refused for a Left.Tag.
  const Case cases[] = {
      {left, "Left.Tag", true},        {left, key + "Left.Tag", true}, {left, "Right.Tag", false},
      {left, key + "Right.Tag", false}, {left, "Tag", true},           {marked, "Left.Tag", true},
      {marked, "Right.Tag", false},     {marked, "Tag", true},         {left, "geo.Tag", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Zolv_isInstanceOf(c.value, c.type.c_str()), c.instance ? 1 : 0) << c.type;
  }
}

// The object a handler makes for an error raised by name, whose class no
// loaded unit registered, is an instance of each class of its chain.
TEST_F(InstanceTestsTest, AnErrorOfAnUnloadedRaisedClassIsAnInstanceOfItsChain) {
  struct Case {
    const char *className;
    const char *type;
    bool instance;
  };
  // The rows walk one chain upwards, from ConnectException through SocketException and IOException
  // to Exception and Object, and then try its neighbours. UnknownHostException shares IOException
  // but not SocketException, so the two branches must stay apart. A same simple name in another
  // package, other.SocketException, does not match.
  const Case cases[] = {
      {"zolv.net.ConnectException", "zolv.net.ConnectException", true},
      {"zolv.net.ConnectException", "zolv.net.SocketException", true},
      {"zolv.net.ConnectException", "zolv.io.IOException", true},
      {"zolv.net.ConnectException", "Exception", true},
      {"zolv.net.ConnectException", "zolv.Exception", true},
      {"zolv.net.ConnectException", "Object", true},
      {"zolv.net.ConnectException", "zolv.net.BindException", false},
      {"zolv.net.ConnectException", "zolv.net.UnknownHostException", false},
      {"zolv.net.ConnectException", "other.SocketException", false},
      {"zolv.net.UnknownHostException", "zolv.io.IOException", true},
      {"zolv.net.UnknownHostException", "zolv.net.SocketException", false},
      {"zolv.databases.sql.SQLFeatureNotSupportedException", "zolv.databases.sql.SQLException", true},
      {"KeyException", "UncheckedException", true},
      {"KeyException", "zolv.UncheckedException", true},
      {"KeyException", "ValueException", false},
      {"NullReferenceException", "NullException", true},
  };
  for (const Case &c : cases) {
    // The class name is not registered by this test before the allocation, so the chain cannot
    // come from a registration made here.
    void *error = Zolv_allocObject(c.className);
    EXPECT_EQ(Zolv_isInstanceOf(error, c.type), c.instance ? 1 : 0) << c.className << " / " << c.type;
    EXPECT_EQ(isInstanceOfUncached(error, c.type), c.instance) << c.className << " / " << c.type << " (uncached)";
  }
}

TEST_F(InstanceTestsTest, ARegistrationMakesTheThreadCacheStale) {
  const std::string late = uniqueName("app.Late");
  const std::string parent = uniqueName("app.Parent");
  Reflection_registerType(late.c_str(), nullptr, 0, nullptr);
  void *value = Zolv_allocObject(late.c_str());
  // This question is asked before the parent is known, so that a negative answer can be remembered
  // for this class and type name.
  EXPECT_EQ(Zolv_isInstanceOf(value, parent.c_str()), 0);
  // Registering the same name again now adds the parent. The same object and the same question
  // must give 1; an entry surviving from the first call would still give 0.
  Reflection_registerType(late.c_str(), nullptr, 0, parent.c_str());
  EXPECT_EQ(Zolv_isInstanceOf(value, parent.c_str()), 1);
  // A plain class name may be cached. Names with type arguments, mangled instance names and
  // function types are refused by this check; for List<Int> the answer depends on the elements,
  // which can change without any registration.
  EXPECT_TRUE(isInstanceOfCacheable(parent));
  EXPECT_FALSE(isInstanceOfCacheable("List<Int>"));
  EXPECT_FALSE(isInstanceOfCacheable("Box__T_Int"));
  EXPECT_FALSE(isInstanceOfCacheable("(A) -> B"));
  // The slot must stay below 512 whatever hash the name yields, here for one sample pair.
  EXPECT_LT(instanceOfCacheSlot(7, parent), 512u);
}

TEST_F(InstanceTestsTest, ChecksCastsAndTypesTheListsTheyCast) {
  // The message names the value's class without its package and repeats the target as the caller
  // wrote it, hence "Int -> String" here and "null -> zolv.Int" further down.
  void *number = boxed("Int", 5);
  EXPECT_EQ(Zolv_checkedCast(number, "String"), nullptr);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "ClassCastException");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Invalid cast: Int -> String");
  Zolv_clearLastErrorState();
  EXPECT_EQ(Zolv_checkedCast(nullptr, "zolv.Int"), nullptr);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Invalid cast: null -> zolv.Int");
  Zolv_clearLastErrorState();
  // Null cast to Int is an error, but null cast to an ordinary class is allowed. Both return null,
  // so the pending-error state is the only way for a caller to tell them apart.
  EXPECT_EQ(Zolv_checkedCast(nullptr, "app.Point"), nullptr);
  EXPECT_EQ(Zolv_hasPendingError(), 0);
  EXPECT_EQ(Zolv_checkedCast(number, ""), number);

  void *ints = list("ArrayList", {boxed("Int", 1)});
  EXPECT_EQ(Zolv_checkedCast(ints, "ArrayList<Int>"), ints);
  // The cast did more than check: the list has taken Int as its element type, and its reported
  // type name now includes the argument.
  EXPECT_EQ(listStorageIn(asRuntimeObject(ints))->elementTypeName, internName("Int"));
  EXPECT_EQ(Zolv_isInstanceOf(ints, "ArrayList<String>"), 0);
  EXPECT_STREQ(Zolv_objectTypeName(ints), "zolv.collections.ArrayList<zolv.Int>");

  // A value cast to its own class; names that begin as its name does are others.
  void *point = Zolv_allocObject("app.Point");
  EXPECT_EQ(Zolv_checkedCast(point, "app.Point"), point);
  // One name is a letter shorter, one a letter longer and one has an array suffix, so a comparison
  // that stops at the shorter length would wrongly accept them. The error is cleared in each round
  // so that each message belongs to its own cast.
  for (const char *other : {"app.Poin", "app.PointX", "app.Point[]"}) {
    EXPECT_EQ(Zolv_checkedCast(point, other), nullptr) << other;
    EXPECT_EQ(std::string(Zolv_lastErrorMessage()), std::string("Invalid cast: app.Point -> ") + other);
    Zolv_clearLastErrorState();
  }
  // A generic list cast to its own class name still adopts its element type,
  // with a plain own-class cast just before it.
  void *typed = Zolv_allocObject("ArrayList<Int>");
  // The element type is set to Object on purpose, so that finding Int afterwards proves the cast
  // wrote it. If a cast to the object's own class name merely returned early, Object would remain.
  listStorageOf(typed)->elementTypeName = internName("Object");
  EXPECT_EQ(Zolv_checkedCast(point, "app.Point"), point);
  EXPECT_EQ(Zolv_checkedCast(typed, "ArrayList<Int>"), typed);
  EXPECT_EQ(listStorageIn(asRuntimeObject(typed))->elementTypeName, internName("Int"));
}

TEST_F(InstanceTestsTest, ASynchronisedListContainingItselfIsTestedOnASnapshot) {
  void *self = Zolv_allocObject("ArrayListSync");
  // The list's only element is itself, so each layer of the type asked for leads back to the same
  // object. The nested type is expected to match although no Int is stored, while String as the
  // element type is refused.
  listStorageOf(self)->pushBack(self);
  // Each element test reaches the same list again: with the mutex held this
  // would wait on itself.
  EXPECT_EQ(Zolv_isInstanceOf(self, "ArrayListSync<ArrayListSync<ArrayListSync<Int>>>"), 1);
  EXPECT_EQ(Zolv_isInstanceOf(self, "ArrayListSync<String>"), 0);
}

TEST_F(InstanceTestsTest, OwnerTypesAndMapKeyTypes) {
  // The owner check ignores type arguments, so pkg.Box<Int> belongs to pkg.Box, but it needs the
  // whole name: the prefix pkg.Bo does not match. A null value matches no owner.
  void *box = Zolv_allocObject("pkg.Box<Int>");
  EXPECT_EQ(Zolv_runtimeOwnerTypeMatches(box, "pkg.Box", "Box"), 1);
  EXPECT_EQ(Zolv_runtimeOwnerTypeMatches(box, "pkg.Bo", "pkg.Bo"), 0);
  EXPECT_EQ(Zolv_runtimeOwnerTypeMatches(nullptr, "pkg.Box", nullptr), 0);

  // The key type falls back to String when nothing tells otherwise, as for null or an empty
  // untyped map. Type arguments in the map's name decide even without entries.
  EXPECT_EQ(mapKeyTypeNameOf(nullptr), "String");
  EXPECT_EQ(mapKeyTypeNameOf(Zolv_allocObject("HashMap<Int, String>")), "Int");
  void *untyped = Zolv_allocObject("HashMap");
  EXPECT_EQ(mapKeyTypeNameOf(untyped), "String");
  // With no type arguments to go by, the stored key decides: after adding the key 3, the same map
  // answers Int instead of String.
  libraryServices().putMapEntry(untyped, boxed("Int", 3), text("v"));
  EXPECT_EQ(mapKeyTypeNameOf(untyped), "Int");
}

} // namespace
} // namespace zolv::runtime
