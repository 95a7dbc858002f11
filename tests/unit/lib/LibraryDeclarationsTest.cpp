// The standard library's sources: every file loads through the class loader
// and parses, with the declaration checks, as the compile pipeline parses a
// unit; every native member is a name of the host runtime symbol table with
// the IR types the runtime implements it under, every native of a declared
// class is declared, and the fields the runtime reads by name exist with the
// storage it expects.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/NativeFields.h"
#include "tests/support/BuiltinNativeMethodRows.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zolv::compiler;

// ---- The host runtime symbol table ------------------------------------------------------

struct HostSymbol {
  std::string returnType;
  std::string parameterTypes;  // both empty: the table gives no types
};

const std::map<std::string, HostSymbol> &hostSymbols() {
  static const std::map<std::string, HostSymbol> table = {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) \
  {#Name, {ReturnType, ParameterTypes}},
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) {#Name, {ReturnType, ParameterTypes}},
#include "compiler/base/HostSymbols.def"
  };
  return table;
}

// ---- IR types of declared language types ------------------------------------------------

std::string simpleTypeOf(const std::string &type) {
  std::string base = type.substr(0, type.find('<'));
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(dot + 1);
}

// The IR type a value of the type travels as.
std::string irTypeOf(const std::string &type) {
  const std::string name = simpleTypeOf(type);
  if (name.empty() || name == "Void") return "void";
  if (name == "Double" || name == "Float") return "double";
  if (name == "Boolean") return "i1";
  static const std::set<std::string> integers = {"Char", "CodeUnit", "Byte", "SByte", "Short",
                                                 "UShort", "Int", "UInt", "Long", "ULong"};
  if (integers.count(name) != 0) return "i64";
  return "i8*";
}

std::string declaredParameterType(const FunctionParam &parameter) {
  const std::string type = irTypeOf(parameter.type);
  if (parameter.passingMode == FunctionParam::Out) return type == "i8*" ? "i8**" : "<out " + type + ">";
  return type == "i1" ? "i1 zeroext" : type;
}

// ---- The library as parsed --------------------------------------------------------------

struct ParsedFile {
  std::string relativePath;  // under lib/
  std::string error;         // "line:column: message", empty when it parsed
  std::shared_ptr<FileNode> root;
};

std::vector<std::string> libraryFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root(ZOLV_LIBRARY_DIR);
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root / "zolv")) {
    if (entry.is_regular_file() && entry.path().extension() == ".zv") {
      files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string readLibraryFile(const std::string &relative) {
  std::ifstream in(std::filesystem::path(ZOLV_LIBRARY_DIR) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void useThisLibrary() { zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR); }

std::string describe(const CompilerException &error) {
  return std::to_string(error.line()) + ":" + std::to_string(error.column()) + ": " + error.message();
}

// Parses the file as the compile pipeline parses a unit: into a root of its
// own, its types loading through the class loader, the declaration checks
// running as each declaration is read.
std::string parseLibraryFile(ParsedFile &file) {
  useThisLibrary();
  const std::string path = (std::filesystem::path(ZOLV_LIBRARY_DIR) / file.relativePath).string();
  try {
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(readLibraryFile(file.relativePath)),
                                                     path));
    parser.generateTree();
    file.root = std::dynamic_pointer_cast<FileNode>(parser.root);
    return {};
  } catch (const CompilerException &error) {
    return describe(error);
  } catch (const std::exception &error) {
    return error.what();
  }
}

// The class a library file declares, by the file's place under lib/.
std::string classNameOfFile(const std::string &relativePath) {
  std::string name = relativePath.substr(0, relativePath.size() - 3);
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

// Loads the file's class into a fresh root through the class loader.
std::string loadLibraryClass(const std::string &relativePath) {
  useThisLibrary();
  const std::string name = classNameOfFile(relativePath);
  try {
    const auto root = std::make_shared<Context>(nullptr);
    if (!ClassLoader::ensureClassLoaded(name, root, nullptr)) return "class " + name + " not found";
    if (!root->isKnownType(name)) return "class " + name + " not declared after loading";
    return {};
  } catch (const CompilerException &error) {
    return describe(error);
  } catch (const std::exception &error) {
    return error.what();
  }
}

// Every file, each parsed on its own.
const std::vector<ParsedFile> &parsedLibrary() {
  static const std::vector<ParsedFile> parsed = [] {
    std::vector<ParsedFile> files;
    for (const std::string &path : libraryFiles()) {
      ParsedFile file;
      file.relativePath = path;
      file.error = parseLibraryFile(file);
      files.push_back(file);
    }
    return files;
  }();
  return parsed;
}

// A stage that this build does not have yet stops a parse with a message
// ending so; the checks after that point have not run.
bool stoppedAtMissingStage(const std::string &error) { return error.ends_with("not available in this build"); }

// "path: message" of the first file whose parse stopped at a missing stage;
// empty when every file parsed to its end.
std::string missingStageOfLibrary() {
  for (const ParsedFile &file : parsedLibrary()) {
    if (stoppedAtMissingStage(file.error)) return file.relativePath + ": " + file.error;
  }
  return {};
}

struct LibraryClass {
  std::string package;
  std::string name;  // simple
  std::shared_ptr<ClassNode> node;
};

std::vector<LibraryClass> libraryClasses() {
  std::vector<LibraryClass> classes;
  for (const ParsedFile &file : parsedLibrary()) {
    if (!file.root) continue;
    for (const auto &statement : file.root->children) {
      if (auto type = std::dynamic_pointer_cast<ClassNode>(statement)) {
        classes.push_back({type->package, type->simpleName, type});
      }
    }
  }
  return classes;
}

const LibraryClass *findClass(const std::vector<LibraryClass> &classes, const std::string &qualified) {
  for (const LibraryClass &type : classes) {
    if ((type.package.empty() ? type.name : type.package + "." + type.name) == qualified) return &type;
  }
  return nullptr;
}

// ---- Every file parses ------------------------------------------------------------------

class LibraryFile : public ::testing::TestWithParam<std::string> {};

TEST_P(LibraryFile, LoadsAndPassesTheDeclarationChecks) {
  EXPECT_EQ(loadLibraryClass(GetParam()), "") << GetParam();
  ParsedFile file;
  file.relativePath = GetParam();
  const std::string error = parseLibraryFile(file);
  if (stoppedAtMissingStage(error)) GTEST_SKIP() << error;
  EXPECT_EQ(error, "") << GetParam();
}

std::string testNameOfPath(const ::testing::TestParamInfo<std::string> &info) {
  std::string name = info.param.substr(0, info.param.size() - 3);
  for (char &c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryFile, ::testing::ValuesIn(libraryFiles()), testNameOfPath);

// ---- Natives and the host table ---------------------------------------------------------

// The natives of the collection families, by family, declared name and
// number of parameters.
struct CollectionNative {
  const char *family;
  const char *member;  // a constructor row names the class
  const char *symbol;
  int arity;
  bool isConstructor;
};

const std::vector<CollectionNative> &collectionNatives() {
  static const std::vector<CollectionNative> rows = [] {
    std::vector<CollectionNative> collections;
    for (const auto &row : zolv::testing_support::kBuiltinNativeMethodRows) {
      if (std::string_view(row.symbol).starts_with("zolv_collections_")) {
        collections.push_back({row.family, row.member, row.symbol, row.arity, row.isConstructor});
      }
    }
    return collections;
  }();
  return rows;
}

// The runtime family that serves a collection class; empty for the
// interfaces and for classes outside the families.
std::string collectionFamily(const std::string &simpleName) {
  static const std::map<std::string, std::string> families = {
      {"Array", "Array"},         {"ArraySync", "Array"},         {"ArrayList", "ArrayList"},
      {"Generator", "ArrayList"}, {"ArrayListSync", "ArrayList"}, {"LinkedList", "ArrayList"},
      {"LinkedListSync", "ArrayList"}, {"ImmutableList", "ImmutableList"}, {"HashMap", "Map"},
      {"SortedMap", "Map"},       {"HashMapSync", "Map"},         {"SortedMapSync", "Map"},
      {"HashSet", "HashSet"},     {"HashSetSync", "HashSet"},     {"Tuple", "Tuple"}};
  const auto found = families.find(simpleName);
  return found == families.end() ? std::string() : found->second;
}

// One native member as the library declares it.
struct DeclaredNative {
  std::string owner;   // qualified class name
  std::string symbol;  // empty when no rule names it
  std::string returnType;
  std::string parameterTypes;
  std::string where;  // for messages
};

std::string ownerPrefix(const LibraryClass &type) {
  std::string prefix = type.package;
  std::replace(prefix.begin(), prefix.end(), '.', '_');
  return prefix.empty() ? prefix : prefix + "_";
}

bool hasWord(const std::vector<std::string> &modifiers, const char *word) {
  return std::find(modifiers.begin(), modifiers.end(), word) != modifiers.end();
}

std::vector<DeclaredNative> declaredNatives(const std::vector<LibraryClass> &classes) {
  std::vector<DeclaredNative> natives;
  for (const LibraryClass &type : classes) {
    const std::string qualified = type.package + "." + type.name;
    const std::string family = type.package == "zolv.collections" ? collectionFamily(type.name) : std::string();
    const std::string base = ownerPrefix(type) + type.name;
    std::map<std::string, int> overloads;  // name (or "" for constructors) -> count so far
    for (const auto &member : type.node->children) {
      if (auto method = std::dynamic_pointer_cast<MethodNode>(member)) {
        const std::string key = method->isConstructor ? std::string() : method->text;
        const int index = ++overloads[key];
        if (!hasWord(method->modifiers, "native")) continue;
        DeclaredNative native{qualified, {}, {}, {}, qualified + "." + method->text};
        const bool isStatic = hasWord(method->modifiers, "static");
        if (!family.empty()) {
          for (const CollectionNative &row : collectionNatives()) {
            if (family == row.family && method->text == row.member && method->isConstructor == row.isConstructor &&
                static_cast<int>(method->parameters.size()) == row.arity) {
              native.symbol = row.symbol;
              break;
            }
          }
        } else {
          // An operator is named by its word ("operator+" is "operator_plus").
          const std::string duplicate = index >= 2 ? "__dup" + std::to_string(index) : std::string();
          native.symbol = base + "_" + (method->isConstructor ? std::string("ctor") : operatorMethodName(method->text)) +
                          duplicate;
        }
        native.returnType = method->isConstructor ? std::string("void") : irTypeOf(method->returnType);
        if (native.returnType == "i1") native.returnType = "zeroext i1";
        std::vector<std::string> parameters;
        if (!isStatic) parameters.push_back("i8*");
        for (const FunctionParam &parameter : method->parameters) parameters.push_back(declaredParameterType(parameter));
        for (std::size_t i = 0; i < parameters.size(); ++i) {
          native.parameterTypes += (i == 0 ? "" : ", ") + parameters[i];
        }
        natives.push_back(native);
      } else if (auto property = std::dynamic_pointer_cast<PropertyNode>(member)) {
        if (!hasWord(property->modifiers, "native")) continue;
        DeclaredNative native{qualified, {}, irTypeOf(property->type), {}, qualified + "." + property->text};
        // A collection's size is read through its family's size native.
        if (!family.empty() && property->text == "size") {
          native.symbol = "zolv_collections_" + family + "_size";
          native.parameterTypes = "i8*";
        } else if (family.empty()) {
          native.symbol = "__zolv_propget_" + base + "_" + property->text;
          if (!hasWord(property->modifiers, "static")) native.parameterTypes = "i8*";
          // A native property whose assignment the runtime refuses has a
          // setter native too (typed where generated code declares it).
          const std::string setter = "__zolv_propset_" + base + "_" + property->text;
          if (hostSymbols().count(setter) != 0) {
            natives.push_back(DeclaredNative{qualified, setter, "void", {}, qualified + "." + property->text + " ="});
          }
        }
        natives.push_back(native);
      }
    }
  }
  return natives;
}

TEST(LibraryNatives, EveryNativeIsAHostSymbolWithItsIrTypes) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  // print is bound to a function that does nothing (generated code prints
  // through the runtime's own print entries): its table types are not a
  // declaration's.
  static const std::set<std::string> typesNotCompared = {"zolv_Application_print"};
  const auto natives = declaredNatives(libraryClasses());
  ASSERT_GT(natives.size(), 300u);
  for (const DeclaredNative &native : natives) {
    SCOPED_TRACE(native.where);
    ASSERT_FALSE(native.symbol.empty()) << "no native symbol names " << native.where;
    const auto found = hostSymbols().find(native.symbol);
    ASSERT_NE(found, hostSymbols().end()) << native.symbol << " is not a host symbol";
    const HostSymbol &host = found->second;
    if ((host.returnType.empty() && host.parameterTypes.empty()) || typesNotCompared.count(native.symbol) != 0) {
      continue;
    }
    EXPECT_EQ(native.returnType + " (" + native.parameterTypes + ")",
              host.returnType + " (" + host.parameterTypes + ")")
        << native.symbol;
  }
}

// Every host native of a class the library declares is declared by it: the
// overload runs (value-class constructors, sum) in full, and every row of the
// collection families.
TEST(LibraryNatives, EveryHostNativeOfADeclaredClassIsDeclared) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  const auto classes = libraryClasses();
  std::set<std::string> declared;
  for (const DeclaredNative &native : declaredNatives(classes)) declared.insert(native.symbol);
  std::vector<std::string> prefixes;
  for (const LibraryClass &type : classes) {
    if (type.package == "zolv.collections") continue;
    const std::string base = ownerPrefix(type) + type.name;
    prefixes.push_back(base + "_");
    prefixes.push_back("__zolv_propget_" + base + "_");
    prefixes.push_back("__zolv_propset_" + base + "_");
  }
  // Natives that pass a raw double buffer, which no declaration can type:
  // only generated code calls them.
  static const std::set<std::string> onlyGeneratedCodeCalls = {"zolv_math_NDArray_randomDoubleBufferNative",
                                                               "zolv_math_NDArray_fromDoubleBufferFastNative"};
  std::vector<std::string> missing;
  for (const auto &[name, host] : hostSymbols()) {
    if (onlyGeneratedCodeCalls.count(name) != 0) continue;
    for (const std::string &prefix : prefixes) {
      if (name.rfind(prefix, 0) == 0 && declared.count(name) == 0) missing.push_back(name);
    }
  }
  for (const CollectionNative &row : collectionNatives()) {
    if (declared.count(row.symbol) == 0) missing.push_back(row.symbol);
  }
  EXPECT_EQ(missing, std::vector<std::string>());
  // The runs the table holds in full, counted from the table's own names.
  for (const char *run : {"zolv_Int_ctor", "zolv_UInt_ctor", "zolv_Float_ctor", "zolv_Boolean_ctor",
                          "zolv_Char_ctor", "zolv_CodeUnit_ctor", "zolv_Application_sum"}) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(declared.count(run) != 0);
    for (int index = 2; hostSymbols().count(std::string(run) + "__dup" + std::to_string(index)) != 0; ++index) {
      EXPECT_TRUE(declared.count(std::string(run) + "__dup" + std::to_string(index)) != 0) << index;
    }
  }
}

// The threading package's function isWorkerContext has no source form (a
// file-level function takes no modifiers and is named as written, a member
// native is named after its class), so no library file declares it: every
// module declares the runtime's function itself, and the table binds it.
TEST(LibraryNatives, IsWorkerContextIsDeclaredByEveryModule) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  static const std::set<std::string> everyModule = {
#define ZOLV_RUNTIME_DECLARATION(Name, Scope) \
  std::string(#Scope) == "AllModules" ? std::string(#Name) : std::string(),
#include "compiler/codegen/module/RuntimeDeclarations.def"
  };
  EXPECT_EQ(everyModule.count("zolv_threading_isWorkerContext"), 1u);
  const auto found = hostSymbols().find("zolv_threading_isWorkerContext");
  ASSERT_NE(found, hostSymbols().end());
  EXPECT_EQ(found->second.returnType + " (" + found->second.parameterTypes + ")", "zeroext i1 ()");
  for (const DeclaredNative &native : declaredNatives(libraryClasses())) {
    EXPECT_NE(native.symbol, "zolv_threading_isWorkerContext") << native.where;
  }
}

// The constructor overloads of the value classes take, in declaration order,
// the argument kind that the native of that number converts.
TEST(LibraryNatives, ValueClassConstructorsTakeTheKindOfTheirNative) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  struct Case {
    const char *type;
    const char *kinds;  // one letter per overload from the second: d double, s String, i signed, u unsigned,
                        // n any integer, b Boolean, c Char
  };
  const Case cases[] = {
      {"Int", "ddsiuiuibi"},  {"Long", "ddsiuiuibi"}, {"ULong", "ddsiuiuibu"}, {"UInt", "nnnnddsnbn"},
      {"Double", "idsuiudibc"}, {"Float", "idsuiudibc"}, {"Boolean", "snnnnddb"},  {"Char", "nnnnnn"},
      {"CodeUnit", "nnnnnc"},
  };
  const auto classes = libraryClasses();
  const std::set<std::string> signedTypes = {"SByte", "Short", "Int", "Long"};
  const std::set<std::string> unsignedTypes = {"Byte", "UShort", "UInt", "ULong"};
  for (const Case &row : cases) {
    SCOPED_TRACE(row.type);
    const LibraryClass *type = findClass(classes, std::string("zolv.") + row.type);
    ASSERT_NE(type, nullptr);
    std::string kinds;
    for (const auto &member : type->node->children) {
      const auto method = std::dynamic_pointer_cast<MethodNode>(member);
      if (!method || !method->isConstructor || method->parameters.empty()) continue;
      const std::string name = simpleTypeOf(method->parameters.front().type);
      kinds += name == "Double" || name == "Float" ? 'd'
               : name == "String"                  ? 's'
               : name == "Boolean"                 ? 'b'
               : name == "Char"                    ? 'c'
               : signedTypes.count(name) != 0      ? 'i'
               : unsignedTypes.count(name) != 0    ? 'u'
                                                   : '?';
    }
    ASSERT_EQ(kinds.size(), std::string(row.kinds).size()) << kinds;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const char expected = row.kinds[i];
      EXPECT_TRUE(expected == 'n' ? (kinds[i] == 'i' || kinds[i] == 'u') : kinds[i] == expected)
          << "__dup" << i + 2 << ": " << kinds[i];
    }
  }
}

// The reflection queries that answer a count, flags or an arity answer -1 for
// unknown: declared Int, never a text.
TEST(LibraryNatives, TypeLoaderCountsFlagsAndAritiesAreInt) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  const auto classes = libraryClasses();
  const LibraryClass *loader = findClass(classes, "zolv.reflection.TypeLoader");
  ASSERT_NE(loader, nullptr);
  int numeric = 0;
  for (const auto &member : loader->node->children) {
    const auto method = std::dynamic_pointer_cast<MethodNode>(member);
    if (!method || method->isConstructor) continue;
    const std::string &name = method->text;
    const bool isNumeric = name.find("Count") != std::string::npos || name.ends_with("Flags") ||
                           name.ends_with("Arity");
    numeric += isNumeric ? 1 : 0;
    EXPECT_EQ(simpleTypeOf(method->returnType), isNumeric ? "Int" : "String") << name;
  }
  EXPECT_EQ(numeric, 35);
}

// ---- What other units see --------------------------------------------------------------

std::string irTypesOf(const std::vector<std::string> &types, const std::vector<char> &modes) {
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    text += (i == 0 ? "" : ", ") + irTypeOf(types[i]) + (i < modes.size() && modes[i] == FunctionParam::Out ? "*" : "");
  }
  return text;
}

std::string irTypesOf(const std::vector<FunctionParam> &parameters) {
  std::vector<std::string> types;
  std::vector<char> modes;
  for (const FunctionParam &parameter : parameters) {
    types.push_back(parameter.type);
    modes.push_back(static_cast<char>(parameter.passingMode));
  }
  return irTypesOf(types, modes);
}

// Other units call a library class through what the class loader declares
// for it, so each constructor and method must get there the overload number
// (the "__dup" suffix of its symbol), IR types and flags that the file's own
// parse gives it, the number counted in declaration order. An enum's
// members are made by the parser and only reached from the enum's own file.
TEST(LibraryLoading, TheLoaderDeclaresEveryOverloadAsTheFileDoes) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  const auto classes = libraryClasses();
  ASSERT_GT(classes.size(), 90u);
  for (const LibraryClass &type : classes) {
    if (simpleTypeOf(type.node->parentName) == "Enum") continue;
    const std::string qualified = type.package + "." + type.name;
    SCOPED_TRACE(qualified);
    const auto root = std::make_shared<Context>(nullptr);
    ASSERT_TRUE(ClassLoader::ensureClassLoaded(qualified, root, nullptr));
    std::map<std::string, std::uint64_t> counted;  // "" for constructors
    for (const auto &member : type.node->children) {
      const auto method = std::dynamic_pointer_cast<MethodNode>(member);
      if (!method) continue;
      // A generic method is a template, specialised where it is called: it
      // has no overload of its own.
      if (!method->genericParameters.empty()) continue;
      const std::string key = method->isConstructor ? std::string() : method->text;
      const std::uint64_t index = ++counted[key];
      SCOPED_TRACE((method->isConstructor ? std::string("constructor") : method->text) + " #" + std::to_string(index));
      EXPECT_EQ(method->duplicateIndex, index);
      if (method->isConstructor) {
        const auto &loaded = root->constructorOverloads(qualified);
        const auto found = std::find_if(loaded.begin(), loaded.end(),
                                        [index](const ConstructorOverload &o) { return o.overloadIndex == index; });
        ASSERT_NE(found, loaded.end());
        EXPECT_EQ(irTypesOf(found->parameterTypes, found->passingModes), irTypesOf(method->parameters));
        continue;
      }
      const auto loaded = root->methodOverloads(qualified, method->text);
      const auto found = std::find_if(loaded.begin(), loaded.end(),
                                      [index](const MethodOverload &o) { return o.overloadIndex == index; });
      ASSERT_NE(found, loaded.end());
      EXPECT_EQ(irTypesOf(found->parameterTypes, found->passingModes), irTypesOf(method->parameters));
      EXPECT_EQ(irTypeOf(found->returnType), irTypeOf(method->returnType));
      EXPECT_EQ(found->isNative, hasWord(method->modifiers, "native"));
      EXPECT_EQ(found->isStatic, hasWord(method->modifiers, "static"));
    }
    for (const auto &[name, count] : counted) {
      EXPECT_EQ(name.empty() ? root->constructorOverloads(qualified).size() : root->methodOverloads(qualified, name).size(),
                count)
          << (name.empty() ? "constructors" : name);
    }
  }
}

// ---- What the runtime reads by name -----------------------------------------------------

// The field of the class or of one of its library base classes.
std::shared_ptr<FieldNode> findLibraryField(const std::vector<LibraryClass> &classes, std::string qualified,
                                            const std::string &field) {
  while (const LibraryClass *type = findClass(classes, qualified)) {
    for (const auto &member : type->node->children) {
      auto node = std::dynamic_pointer_cast<FieldNode>(member);
      if (node && node->text == field) return node;
    }
    const std::string parent = type->node->parentName.substr(0, type->node->parentName.find('<'));
    if (parent.empty() || parent == "Object") break;
    // A simple name: the class's own package, else the implicit package zolv.
    qualified = parent.find('.') != std::string::npos         ? parent
                : findClass(classes, type->package + "." + parent) ? type->package + "." + parent
                                                                   : "zolv." + parent;
  }
  return nullptr;
}

TEST(LibraryFields, TheRuntimeFindsTheFieldsItReadsByName) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  struct Case {
    const char *type;
    const char *field;
    const char *irType;
  };
  // The fields the natives read through their keys are the rows of
  // runtime/core/objects/NativeFields.def (the next test); these the runtime
  // reads by other roads (the pending error's message, an enum's state, the
  // callback records, a static field, a match's payload).
  const Case cases[] = {
      {"zolv.Enum", "__zolvEnumStateName", "i8*"},
      {"zolv.Exception", "_message", "i8*"},
      {"zolv.NullReferenceException", "_message", "i8*"},
      {"zolv.io.IOException", "_message", "i8*"},
      {"zolv.reflection.EvalFunctionWrapper", "_paramCount", "i64"},
      {"zolv.reflection.Invocable", "_callbackKind", "i8*"},
      {"zolv.reflection.Invocable", "_functionSymbol", "i8*"},
      {"zolv.reflection.Invocable", "_returnType", "i8*"},
      {"zolv.process.Process", "current", "i8*"},
      {"zolv.regex.MatchResult", "_value", "i8*"},
  };
  const auto classes = libraryClasses();
  for (const Case &row : cases) {
    SCOPED_TRACE(std::string(row.type) + "." + row.field);
    const auto field = findLibraryField(classes, row.type, row.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(irTypeOf(field->type), row.irType) << field->type;
    // The class's own file and other units (through the class loader) find
    // it, also when a base class in another file declares it. A class's
    // members are keyed by its declared, simple name.
    const auto root = std::make_shared<Context>(nullptr);
    ASSERT_TRUE(ClassLoader::ensureClassLoaded(row.type, root, nullptr));
    EXPECT_EQ(irTypeOf(root->findField(simpleTypeOf(row.type), row.field).type), row.irType) << "loaded";
    const auto own = std::find_if(parsedLibrary().begin(), parsedLibrary().end(), [&row](const ParsedFile &file) {
      return classNameOfFile(file.relativePath) == row.type;
    });
    ASSERT_NE(own, parsedLibrary().end());
    ASSERT_NE(own->root, nullptr) << own->error;
    EXPECT_EQ(irTypeOf(own->root->context->findField(simpleTypeOf(row.type), row.field).type), row.irType) << "parsed";
  }
}

// Every field a native reads or writes by name is a row of NativeFields.def,
// and every class the row names declares or inherits the field with the
// row's kind: a field renamed or retyped in the library fails here instead of
// reading as 0 in the native.
std::string irTypeOfNativeKind(zolv::runtime::NativeFieldKind kind) {
  using zolv::runtime::NativeFieldKind;
  switch (kind) {
  case NativeFieldKind::Int: return "i64";
  case NativeFieldKind::Double: return "double";
  case NativeFieldKind::Boolean: return "i1";
  case NativeFieldKind::Text:
  case NativeFieldKind::Reference: return "i8*";
  }
  return "?";
}

TEST(LibraryFields, EveryClassANativeFieldRowNamesDeclaresTheField) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  const auto classes = libraryClasses();
  std::set<std::string> names;
  for (const zolv::runtime::NativeFieldRow &row : zolv::runtime::kNativeFieldRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "a second row of the name";
    std::istringstream classList(row.classes);
    std::string type;
    int count = 0;
    while (classList >> type) {
      SCOPED_TRACE(type);
      ++count;
      // A class of lib/zolv as parsed here, any other (lib/services) as the
      // class loader finds it.
      std::string declared;
      if (const auto field = findLibraryField(classes, type, row.name)) {
        declared = field->type;
      } else {
        const auto root = std::make_shared<Context>(nullptr);
        if (ClassLoader::ensureClassLoaded(type, root, nullptr))
          declared = root->findField(simpleTypeOf(type), row.name).type;
      }
      if (declared.empty()) {
        ADD_FAILURE() << type << " declares no field " << row.name;
        continue;
      }
      EXPECT_EQ(irTypeOf(declared), irTypeOfNativeKind(row.kind)) << declared;
      const bool text = simpleTypeOf(declared) == "String";
      EXPECT_EQ(text, row.kind == zolv::runtime::NativeFieldKind::Text) << declared;
    }
    EXPECT_GT(count, 0) << "a row names no class";
  }
}

// No native names a field of a library class itself: every field a native
// reads or writes with a name written in its source is a key of
// NativeFields.def, except the names below, which are no field that a class
// of the library declares. The GUI also looks no field up by its text.
constexpr const char *kNamesNoLibraryClassDeclares[] = {
    // The payload of a boxed value, a collection's size and an NDArray's
    // record, which the named natives map onto the object itself.
    "_value", "size", "_ndim", "_size", "_shape", "_strides", "_data",
    // The value of an enum constant.
    "value",
    // The components of a tuple the runtime makes.
    "_0", "_1",
    // The fields of a format specification the compiler makes
    // (compiler/base/LambdaSpecNames.h).
    "_hasFormat", "_formatWidth", "_formatPrecision", "_formatZeroPad", "_formatAlign", "_formatType",
    // The message of an error object the runtime makes.
    "message", "_message",
    // Read only when the declared field is absent: no class of the library
    // declares them any more (a TimeZone's hours, a String-like object's
    // buffer), so they read as 0 and null.
    "_offsetHours", "buffer"};

TEST(LibraryFields, NativesNameNoLibraryFieldButThroughItsKey) {
  const std::filesystem::path root = std::filesystem::path(ZOLV_LIBRARY_DIR).parent_path() / "runtime";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  const std::set<std::string> allowed(std::begin(kNamesNoLibraryClassDeclares), std::end(kNamesNoLibraryClassDeclares));
  const std::regex named(R"re(Zolv_[gs]etField_\w+\s*\([^;]*?,\s*"([^"]*)")re");
  const std::regex byText(R"re(findFieldSlot\w*\s*\()re");
  int files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")) continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (auto it = std::sregex_iterator(source.begin(), source.end(), named); it != std::sregex_iterator(); ++it)
      EXPECT_EQ(allowed.count((*it)[1].str()), 1u) << entry.path() << ": " << it->str();
    const bool gui = entry.path().generic_string().find("/runtime/lib/gui/") != std::string::npos;
    if (gui) EXPECT_FALSE(std::regex_search(source, byText)) << entry.path() << " looks a field up by name";
  }
  EXPECT_GT(files, 200);
}

// Every error type the runtime raises by name (its one table) is a class of
// the library, spelled as the table spells it, whose superclass is the
// table's parent; so a class renamed, moved or given another superclass fails
// here until the table follows.
struct RaisedErrorRow {
  const char *spelling;
  const char *parent;  // empty for the root
};

constexpr RaisedErrorRow kRaisedErrorRows[] = {
#define ZOLV_RAISED_ERROR_ROOT(Id, Spelling) {Spelling, ""},
#define ZOLV_RAISED_ERROR(Id, Spelling, ParentId) {Spelling, nullptr},
#include "runtime/core/frames/RaisedErrors.def"
};

constexpr const char *kRaisedErrorParents[] = {
#define ZOLV_RAISED_ERROR_ROOT(Id, Spelling) "",
#define ZOLV_RAISED_ERROR(Id, Spelling, ParentId) #ParentId,
#include "runtime/core/frames/RaisedErrors.def"
};

constexpr const char *kRaisedErrorIds[] = {
#define ZOLV_RAISED_ERROR_ROOT(Id, Spelling) #Id,
#define ZOLV_RAISED_ERROR(Id, Spelling, ParentId) #Id,
#include "runtime/core/frames/RaisedErrors.def"
};

// The class a raised spelling names: a simple name is a class of package zolv.
std::string raisedClassName(const std::string &spelling) {
  return spelling.find('.') == std::string::npos ? "zolv." + spelling : spelling;
}

TEST(LibraryFields, EveryRaisedErrorIsALibraryClassWithItsParent) {
  if (const std::string stage = missingStageOfLibrary(); !stage.empty()) GTEST_SKIP() << stage;
  const auto classes = libraryClasses();
  ASSERT_EQ(std::size(kRaisedErrorRows), std::size(kRaisedErrorParents));
  std::map<std::string, std::string> spellingOfId;
  for (std::size_t i = 0; i < std::size(kRaisedErrorRows); ++i) spellingOfId[kRaisedErrorIds[i]] = kRaisedErrorRows[i].spelling;
  for (std::size_t i = 0; i < std::size(kRaisedErrorRows); ++i) {
    const std::string spelling = kRaisedErrorRows[i].spelling;
    const std::string qualified = raisedClassName(spelling);
    SCOPED_TRACE(spelling);
    // The constant's name is the class's simple name.
    EXPECT_EQ(simpleTypeOf(qualified), kRaisedErrorIds[i]);
    const LibraryClass *type = findClass(classes, qualified);
    ASSERT_NE(type, nullptr) << qualified << " is no class of the library";
    const std::string parentId = kRaisedErrorParents[i];
    if (parentId.empty()) {
      EXPECT_EQ(type->node->parentName, "Object");
      continue;
    }
    ASSERT_EQ(spellingOfId.count(parentId), 1u) << parentId;
    const std::string parent = raisedClassName(spellingOfId[parentId]);
    // The superclass as the class loader resolves the written one (the
    // classes of package zolv by their simple names).
    const auto root = std::make_shared<Context>(nullptr);
    ASSERT_TRUE(ClassLoader::ensureClassLoaded(qualified, root, nullptr));
    const std::string resolved = root->superClassOf(qualified);
    EXPECT_EQ(raisedClassName(resolved), parent) << "written: " << type->node->parentName;
  }
}

} // namespace
