// Importing object metadata into a Context: what each record declares, the
// records that are skipped, and corrupt metadata, which declares nothing and
// leaves the class to be read from its source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/MetadataImport.h"
#include "tests/support/ContextDeclarationDump.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"
#include "tests/unit/compiler/sources/classloader/ObjectFixtures.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::hexText;
using testing::LoaderFixtureTree;
using testing::MetaParameter;
using testing::MetaText;
using testing::parameterField;

// p/Thing.zv on the class path; its source declares a field only reading sees.
class MetadataImportTest : public ::testing::Test {
protected:
  // Runs before each test. The configured root is src, so p/Thing.zv is found there as p.Thing,
  // and source_ names both the file an object is written for and the file whose metadata is
  // imported.
  void SetUp() override {
    tree_.write("src/p/Thing.zv", "package p\npublic class Thing:\n    fromSource as Int\n");
    tree_.configure({"src"});
    source_ = tree_ / "src/p/Thing.zv";
  }
  // Writes the object, then imports it into a fresh root.
  bool import(const MetaText &metadata, std::shared_ptr<Context> &root) {
    // Tests may call this after an earlier object for the same source was looked at, so the
    // resolution caches are dropped before the new one is written.
    ClassLoader::resetResolutionCaches();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns bool. A failed write is reported here, and the import still runs.
    EXPECT_TRUE(testing::writeSourceObject(source_, metadata.text()));
    root = std::make_shared<Context>(nullptr);
    return importObjectMetadata(source_, root);
  }
  // The records the tests build on: package p and class Thing. record() returns a reference to the
  // temporary, so std::move takes its text over instead of copying it. Callers append further
  // records to the result.
  static MetaText thing() {
    return std::move(MetaText().record("PKG", {hexText("p")}).record("CLS", {hexText("Thing"), "", "32", "", hexText("Thing")}));
  }

  LoaderFixtureTree tree_;
  fs::path source_;
};

TEST_F(MetadataImportTest, ClassRecordsDeclareTypesAndTheirRelations) {
  std::shared_ptr<Context> root;
  MetaText metadata = thing();
  // The fields of a CLS record are name, superclass, flags, generic list and simple name. The last
  // may be left out, as in Four, but with only three fields the record is skipped.
  metadata.record("CLS", {hexText("Shape"), "", "41", "", hexText("Shape")})           // interface, abstract
      .record("CLS", {hexText("Three"), "", "0"})                                    // three fields: skipped
      .record("CLS", {hexText("Four"), hexText("Thing"), "4", ""})                    // final, no file import
      .record("CLS", {hexText("Thing$Hidden"), "", "16", "", hexText("Hidden")})      // file-private
      .record("CLS", {"", "", "0", ""})                                               // empty name: skipped
      .record("IFC", {hexText("Thing"), hexText("Shape")})
      .record("FUTURE", {hexText("Thing")});                                          // unknown tag: skipped
  // The short, unnamed and unknown records must not make the import fail. Skipping is for records
  // like these; a value that cannot be read rejects the whole metadata, as the corrupt cases below
  // show.
  ASSERT_TRUE(import(metadata, root));
  EXPECT_TRUE(root->isInterface("Shape"));
  EXPECT_TRUE(root->isAbstractType("Shape"));
  EXPECT_FALSE(root->isKnownType("Three"));
  EXPECT_TRUE(root->isFinalClass("Four"));
  // The records give the bare names Thing and Shape; both relations come back qualified with the
  // package from the PKG record.
  EXPECT_EQ(root->superClassOf("Four"), "p.Thing");
  EXPECT_EQ(root->interfacesOf("Thing"), (StringList{"p.Shape"}));
  EXPECT_EQ(root->packageOfType("Thing"), "p");
  // Only the file-private class makes its simple name a file import.
  const std::string dump = dumpContextDeclarations(*root);
  EXPECT_NE(dump.find("file import Thing.zv: Hidden -> Thing$Hidden"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(": Four"), std::string::npos) << dump;
  // The file's own package, imports and variables reach a context of the same file.
  EXPECT_EQ(root->packageName(), "p");
}

// The same metadata goes into two contexts, first one that belongs to another file and then a
// fresh root. The classes must arrive in both, the package, import and variable in the second
// only.
TEST_F(MetadataImportTest, AnotherFilesContextGetsTheClassesOnly) {
  MetaText metadata = thing();
  metadata.record("IMP", {hexText("q")}).record("VAR", {hexText("limit"), hexText("Int"), "2", hexText("INT_VALUE"), hexText("7")});
  ASSERT_TRUE(testing::writeSourceObject(source_, metadata.text()));
  // The fixture's import() always makes a fresh root, so the object is written and imported by
  // hand here to use a context that names src/Main.zv as its file.
  auto other = testing::requesterContext(tree_.text("src/Main.zv"), "", {});
  ASSERT_TRUE(importObjectMetadata(source_, other));
  EXPECT_TRUE(other->isKnownType("Thing"));
  EXPECT_EQ(other->packageName(), "");
  NameSet imported;
  other->importedPackages(imported);
  EXPECT_FALSE(imported.contains("q"));
  EXPECT_FALSE(other->isVariableDeclared("limit"));

  // The file's own context: package, "zolv" and the imports, a constant with its value.
  std::shared_ptr<Context> root;
  // Writes the same object again and imports it into a root that was created without naming a
  // file, unlike the context above.
  ASSERT_TRUE(import(metadata, root));
  root->importedPackages(imported);
  EXPECT_TRUE(imported.contains("q"));
  EXPECT_TRUE(imported.contains("zolv"));
  EXPECT_TRUE(root->isConstant("limit"));
  // ASSERT, because the next two checks dereference the pointer. The constant is kept as a token,
  // so its value is the text "7" with a token type and not a number.
  ASSERT_NE(root->constantValue("limit"), nullptr);
  EXPECT_EQ(root->constantValue("limit")->text, "7");
  EXPECT_EQ(root->constantValue("limit")->type, TokenTypes::INT_VALUE);
}

TEST_F(MetadataImportTest, MemberRecordsDeclareWhatTheirFlagsSay) {
  std::shared_ptr<Context> root;
  MetaText metadata = thing();
  // Shape is declared as an interface so that the two PRP records below, which carry the same
  // flags, differ in the kind of their owner.
  metadata.record("CLS", {hexText("Shape"), "", "41", "", hexText("Shape")})
      // Visibility pairs: 192 package, 64 private, 128 protected, 0 public.
      .record("MTH", {hexText("Thing"), hexText("pkg"), hexText("Int"), "192", "1", ""})
      .record("MTH", {hexText("Thing"), hexText("priv"), hexText("Int"), "64", "1", ""})
      .record("MTH", {hexText("Thing"), hexText("prot"), hexText("Int"), "128", "1", ""})
      .record("MTH", {hexText("Thing"), hexText("pub"), hexText("Int"), "0", "1", ""})
      // Parameters: a three-part entry is dropped; four parts take the defaults;
      // b and c positional variadic: the last one's index wins.
      .record("MTH", {hexText("Thing"), hexText("spread"), hexText("Void"), "1", "1",
                      hexText(hexText("x") + ":" + hexText("Int") + ":0|" + hexText("a") + ":" + hexText("Int") + ":0:|" +
                              hexText("b") + ":" + hexText("Int") + ":1::3:0:1|" + hexText("c") + ":" + hexText("Int") +
                              ":1::0:1:0")})
      // Stored properties: a backing field on a class, none on an interface.
      .record("PRP", {hexText("Thing"), hexText("count"), hexText("Int"), "14"})
      .record("PRP", {hexText("Shape"), hexText("size"), hexText("Int"), "14"})
      // A private constant field with its literal.
      .record("FLD", {hexText("Thing"), hexText("MAX"), hexText("Int"), "23", hexText("INT_VALUE"), hexText("9")})
      .record("CTR", {hexText("Thing"), "1", "2", parameterField({{"n", "Int"}})})
      // A generic function record without a parameter list: three untyped parameters.
      .record("GFN", {hexText("pick"), "12", "0", "3"})
      .record("FUN", {hexText("make"), hexText("Thing"), "0", parameterField({{"n", "Int"}})});
  ASSERT_TRUE(import(metadata, root));

  // The flag pairs are not the numbers a Context uses, so each is mapped: 64, private, becomes 3,
  // while 128, protected, becomes 2 and 192, package, becomes 1.
  struct VisibilityCase {
    const char *method;
    std::int32_t visibility;
  } visibilities[] = {{"pkg", 1}, {"priv", 3}, {"prot", 2}, {"pub", 0}};
  for (const VisibilityCase &c : visibilities) {
    const auto overloads = root->methodOverloads("Thing", c.method);
    // Stops the test before overloads[0] is read from an empty list.
    ASSERT_EQ(overloads.size(), 1u) << c.method;
    EXPECT_EQ(overloads[0].visibility, c.visibility) << c.method;
  }
  const auto spread = root->methodOverloads("Thing", "spread");
  ASSERT_EQ(spread.size(), 1u);
  // The entry for x ends after its third part, so it is left out while the rest of the list is
  // still read.
  EXPECT_EQ(spread[0].parameterNames, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(spread[0].isStatic);
  EXPECT_TRUE(spread[0].positionalVariadic);
  // Indexes count the parameters that were kept. Without x, a is 0, b is 1 and c is 2, so c, the
  // later of the two variadics, gives 2 and not 3.
  EXPECT_EQ(spread[0].positionalVariadicIndex, 2);
  // The entry for b ends in 3:0:1, which are flags, named variadic and mode; it gives true here
  // and passing mode 1 below. a stops after its empty default and gets false and 0.
  EXPECT_EQ(spread[0].notnullBits, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(spread[0].passingModes, (std::vector<char>{0, 1, 0}));
  EXPECT_TRUE(spread[0].namedVariadic);
  EXPECT_EQ(spread[0].namedVariadicIndex, 2);

  // The backing field takes the property's name with an underscore in front and is private. The
  // interface's property has the same flags but gets no such field.
  EXPECT_TRUE(root->hasField("Thing", "_count"));
  EXPECT_EQ(root->findField("Thing", "_count").visibility, VisibilityPrivate);
  EXPECT_FALSE(root->hasField("Shape", "_size"));
  // The single flags number 23 must give static, readonly, const and private together.
  const FieldInfo max = root->findField("Thing", "MAX");
  EXPECT_TRUE(max.flag(FieldInfo::Static));
  EXPECT_TRUE(max.flag(FieldInfo::Readonly));
  EXPECT_TRUE(max.flag(FieldInfo::Const));
  EXPECT_EQ(max.visibility, VisibilityPrivate);
  const std::string dump = dumpContextDeclarations(*root);
  EXPECT_NE(dump.find("initializer MAX = 9 INT_VALUE"), std::string::npos) << dump;
  EXPECT_NE(dump.find("constructor (n as Int) private #1"), std::string::npos) << dump;
  // The record's 12 comes back as the line in Thing.zv, and its count of 3 as three parameters
  // shown as underscores.
  EXPECT_NE(dump.find("function record pick(_, _, _) in Thing.zv:12"), std::string::npos) << dump;
  // The return type was written as Thing and is declared under its qualified name, as the
  // superclass and interface names are.
  EXPECT_NE(dump.find("function make(n as Int) -> p.Thing #1"), std::string::npos) << dump;
}

TEST_F(MetadataImportTest, InstanceRecordsReachTheSharedRegistryOnlyWhenComplete) {
  std::shared_ptr<Context> root;
  MetaText metadata = thing();
  // A CGI record holds the instance name, the generic class, its parameter names and the type
  // arguments. The second record leaves the arguments empty, and the third lacks that field
  // altogether.
  metadata.record("CGI", {hexText("Box__T_1"), hexText("p.Box"), testing::stringListField({"T"}),
                          testing::stringListField({"Int"})})
      .record("CGI", {hexText("Box__T_2"), hexText("p.Box"), testing::stringListField({"T"}), ""})
      .record("CGI", {hexText("Box__T_3"), hexText("p.Box"), testing::stringListField({"T"})});
  ASSERT_TRUE(import(metadata, root));
  const auto &own = classLoaderState().genericInstanceRegistry;
  // ASSERT, because at() below throws when the key is absent.
  ASSERT_TRUE(own.contains("Box__T_1"));
  EXPECT_EQ(own.at("Box__T_1"), (GenericInstanceInfo{"p.Box", {"T"}, {"Int"}}));
  // An instance with empty arguments is still entered in the loader's own registry but not in the
  // shared one. The record that is a field short is not entered here at all.
  ASSERT_TRUE(own.contains("Box__T_2"));
  EXPECT_FALSE(own.contains("Box__T_3"));
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  // The shared maps are read under their lock. It is taken after import() has returned, because
  // the import itself writes to this registry, and it is held to the end of the test.
  std::shared_lock lock(shared.lock);
  EXPECT_TRUE(shared.genericInstanceRegistry.contains("Box__T_1"));
  EXPECT_FALSE(shared.genericInstanceRegistry.contains("Box__T_2"));
}

TEST_F(MetadataImportTest, CorruptMetadataDeclaresNothingAndTheSourceIsRead) {
  // A well-formed parameter list, so that in the first case the flags are the only thing wrong.
  const std::string good = parameterField({{"n", "Int"}});
  // Each case breaks one value of a record that is otherwise complete. Passing modes 0 and 1 are
  // accepted in the test above, so 2 and -1 lie just outside on either side. In the token case the
  // sixth of seven comma-separated values is x where a number belongs.
  struct Case {
    const char *name;
    const char *tag;
    std::vector<std::string> fields;
  } cases[] = {
      {"flags not a number", "MTH", {hexText("Thing"), hexText("m"), hexText("Int"), "x1", "1", good}},
      {"flags out of range", "FLD", {hexText("Thing"), hexText("f"), hexText("Int"), "99999999999999999999", "", ""}},
      {"bad hex name", "FLD", {hexText("Thing"), "6g", hexText("Int"), "0", "", ""}},
      {"passing mode 2", "CTR", {hexText("Thing"), "1", "0", hexText(hexText("n") + ":" + hexText("Int") + ":0::0:0:2")}},
      {"passing mode -1", "CTR", {hexText("Thing"), "1", "0", hexText(hexText("n") + ":" + hexText("Int") + ":0::0:0:-1")}},
      {"bad token number", "MTH",
       {hexText("Thing"), hexText("m"), hexText("Int"), "0", "1",
        hexText(hexText("n") + ":" + hexText("Int") + ":0:" + hexText(hexText("INT_VALUE") + "," + hexText("1") + ",0,0,0,x,1"))}},
      {"bad generic list", "CLS", {hexText("Other"), "", "0", "zz"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MetaText metadata = thing();
    // A good record first: nothing of it may be declared.
    metadata.record("FLD", {hexText("Thing"), hexText("fromMetadata"), hexText("Int"), "0", "", ""});
    // record() takes an initializer list, which cannot be made from the case's vector, so the line
    // is put together here in the same form: the tag, then a tab before each field. It comes last,
    // after the good records.
    std::string line = std::string(c.tag);
    for (const std::string &field : c.fields) line += "\t" + field;
    std::shared_ptr<Context> root;
    // Every case replaces the object of the same source, so what was found out about the previous
    // one must be forgotten first.
    ClassLoader::resetResolutionCaches();
    ASSERT_TRUE(testing::writeSourceObject(source_, metadata.text() + line + "\n"));
    root = std::make_shared<Context>(nullptr);
    // The root is dumped before the import and compared with itself afterwards, so the check does
    // not depend on what a fresh Context already contains. import() would leave no chance to do
    // this, since it creates the root and imports in one go.
    const std::string before = dumpContextDeclarations(*root);
    EXPECT_FALSE(importObjectMetadata(source_, root));
    EXPECT_EQ(dumpContextDeclarations(*root), before);
    // Loading the class reads its source, every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A new root for each attempt; in the old one Thing would already be declared and the second
      // load would prove nothing.
      auto loader = std::make_shared<Context>(nullptr);
      ASSERT_TRUE(ClassLoader::ensureClassLoaded("p.Thing", loader, nullptr));
      // Both checks are needed: the first shows that the source was read, the second that the good
      // record ahead of the corrupt one did not slip in with it.
      EXPECT_TRUE(loader->hasField("Thing", "fromSource"));
      EXPECT_FALSE(loader->hasField("Thing", "fromMetadata"));
    }
  }
  // The same object without the corrupt record is imported.
  MetaText metadata = thing();
  // The counterpart to the loop: without it, every case would also pass if the object were never
  // found or never imported.
  metadata.record("FLD", {hexText("Thing"), hexText("fromMetadata"), hexText("Int"), "0", "", ""});
  std::shared_ptr<Context> root;
  ASSERT_TRUE(import(metadata, root));
  auto loader = std::make_shared<Context>(nullptr);
  ASSERT_TRUE(ClassLoader::ensureClassLoaded("p.Thing", loader, nullptr));
  EXPECT_TRUE(loader->hasField("Thing", "fromMetadata"));
  // When the import succeeds the source is not read as well, so its field must be absent.
  EXPECT_FALSE(loader->hasField("Thing", "fromSource"));
}

} // namespace
} // namespace zolv::compiler
