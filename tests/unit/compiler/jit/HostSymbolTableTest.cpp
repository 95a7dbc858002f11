// The host runtime symbol table: its names, families, shared bindings, the
// lookups built from it, the IR types it carries and the stubs of natives
// this build lacks.
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "compiler/jit/RuntimeEntryPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// Scans the table linearly and returns a reference into it, so a test can read the binding and
// address that the lookup functions don't expose together. An unknown name records a non-fatal
// failure and yields an empty static entry. The reference therefore stays valid and the calling
// test runs on.
const HostSymbolEntry &entryNamed(std::string_view name) {
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
    if (name == entry.name) return entry;
  }
  ADD_FAILURE() << "no table entry " << name;
  static const HostSymbolEntry none{};
  return none;
}

// Sorts each table name under one prefix and compares the tallies with the expected counts, so an
// added, dropped or misspelled entry shows up as a family whose number is off.
TEST(HostSymbolTable, HoldsEachNameOnceInItsFamilies) {
  // The family and class prefixes with their sizes; "" is the C library.
  struct Family {
    const char *prefix;
    // Number of entries for which this is the longest matching prefix, not of all names that begin
    // with it: the 193 of "Zolv_" leave out the 23 that go to "Zolv_gc".
    int count;
  };
  // The counts add up to the 1287 entries asserted below, so adding a native means raising both
  // its family's count and that total. Order doesn't matter, because the longest match decides.
  const Family families[] = {
      {"Zolv_gc", 23}, {"Zolv_", 193}, {"Reflection_", 40}, {"TypeLoader_", 77}, {"zolv_Application_", 15},
      {"zolv_ClassLoader_", 7}, {"zolv_SystemClassLoader_", 2}, {"zolv_logging_LogSource_", 6}, {"zolv_String_", 9}, {"zolv_StringBuilder_", 3}, {"zolv_StringBuilderSync_", 3},
      {"zolv_reflection_TypeLoader_", 89}, {"zolv_reflection_Attribute_", 1}, {"zolv_reflection_Property_", 2},
      {"zolv_reflection_Method_", 2}, {"zolv_reflection_Constructor_", 1}, {"zolv_Type_", 1}, {"zolv_Object_", 4},
      {"zolv_Byte_", 12}, {"zolv_SByte_", 12}, {"zolv_Short_", 12}, {"zolv_UShort_", 12}, {"zolv_Int_", 12},
      {"zolv_UInt_", 12}, {"zolv_Long_", 12}, {"zolv_ULong_", 12}, {"zolv_Float_", 12}, {"zolv_Double_", 12},
      {"zolv_Boolean_", 9}, {"zolv_CodeUnit_", 13}, {"zolv_Char_", 13}, {"zolv_collections_Array_", 31},
      {"zolv_collections_ArrayList_", 73}, {"zolv_collections_ArrayListSync_", 5},
      {"zolv_collections_Generator_", 1}, {"zolv_collections_ImmutableList_", 8}, {"zolv_collections_Tuple_", 5},
      {"zolv_collections_Map_", 28}, {"zolv_collections_HashSet_", 12}, {"zolv_data_internal_QueryRuntime_", 11},
      {"zolv_data_internal_LocalQueryRows_", 14},
      {"zolv_data_internal_EntityRelationshipRuntime_", 5}, {"zolv_math_Math_", 30}, {"zolv_math_NDArray_", 82},
      {"zolv_math_Random_", 4}, {"zolv_io_FileReader_", 2}, {"zolv_io_toml_TOML_", 1}, {"zolv_io_FileWriter_", 7},
      {"zolv_io_FileInputStream_", 5}, {"zolv_io_FileOutputStream_", 3}, {"zolv_io_Files_", 2},
      {"zolv_io_Path_", 30}, {"zolv_data_internal_DocumentIndexStore_", 1}, {"zolv_io_ConsoleTextWriter_", 1},
      {"zolv_unittest_TestConsoleReporter_", 1}, {"zolv_io_ConsoleTextReader_", 2}, {"zolv_io_FolderPath_", 4},
      {"zolv_io_FilePath_", 1}, {"zolv_io_json_JSON_", 3}, {"zolv_io_archives_ZipArchiver_", 2},
      {"zolv_io_archives_TarArchiver_", 2}, {"zolv_io_archives_TgzArchiver_", 2}, {"zolv_regex_RegEx_", 11},
      {"zolv_regex_RegExMatcher_", 5}, {"zolv_net_InetAddress_", 1}, {"zolv_net_InetSocketAddress_", 1},
      {"zolv_net_Socket_", 10}, {"zolv_net_HttpClient_", 2}, {"zolv_net_ServerSocket_", 6},
      {"zolv_net_ssl_SSLSocket_", 11}, {"zolv_cryptography_NativeCrypto_", 18},
      {"zolv_databases_sql_odbc_OdbcNative_", 55}, {"zolv_threading_Thread_", 10}, {"zolv_threading_", 1},
      {"zolv_threading_Mutex_", 2}, {"zolv_threading_Semaphore_", 3}, {"zolv_process_Process_", 4},
      {"zolv_process_PseudoTerminal_", 6}, {"zolv_gui_terminal_Terminal_", 4}, {"zolv_binding_BindingRef_", 4},
      {"zolv_binding_Binding_", 3}, {"zolv_Terminal_", 4}, {"zolv_events_EventSupport_", 4},
      {"zolv_reflection_InvocationSupport_", 1}, {"zolv_llm_LLMChatSession_", 1}, {"zolv_llm_ToolRegistry_", 21},
      {"zolv_gui_windows_Window_", 13}, {"zolv_gui_windows_dialogs_NativeFileDialog_", 1},
      {"zolv_gui_windows_Font_", 1}, {"zolv_gui_windows_Widget_", 2}, {"zolv_gui_windows_LightBox_", 1},
      {"zolv_gui_windows_Timer_", 2}, {"zolv_gui_windows_Painter_", 19}, {"zolv_gui_images_SvgImage_", 1},
      {"zolv_gui_images_RasterImage_", 3}, {"zolv_time_DateTime_", 9}, {"zolv_time_TimeZone_", 1},
      {"__zolv_propget_", 24}, {"__zolv_propset_", 1}, {"services_", 3}, {"", 7},
  };
  const auto table = hostRuntimeSymbols();
  // Fatal, since per-family tallies would only add noise once the total is wrong.
  ASSERT_EQ(table.size(), 1287u);
  std::set<std::string> names;
  std::map<std::string, int> counted;
  for (const HostSymbolEntry &entry : table) {
    const std::string name = entry.name;
    // insert reports false for a name already in the set, which is how a duplicate is caught.
    // Lookups go by name alone, so a second entry under one name would be ambiguous.
    EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    // A name belongs to the longest listed prefix it begins with.
    const Family *owner = nullptr;
    for (const Family &family : families) {
      // A later family replaces the current owner only with a strictly longer prefix. For a name
      // such as "zolv_threading_Mutex_x", "zolv_threading_" (15 characters) gives way to
      // "zolv_threading_Mutex_" (21), whichever is listed first.
      if (name.starts_with(family.prefix) && (!owner || std::string_view(family.prefix).size() >
                                                            std::string_view(owner->prefix).size())) {
        owner = &family;
      }
    }
    // owner can't be null here: the empty prefix matches any name. It also collects names that fit
    // no other family, so a mistyped prefix pushes that count above 7.
    ++counted[owner->prefix];
  }
  // Indexing the map creates a zero for a family that no entry fell into, so an empty family fails
  // against its expected count instead of being passed over.
  for (const Family &family : families) EXPECT_EQ(counted[family.prefix], family.count) << family.prefix;
  // These seven are the names expected under the empty prefix. They must be bound to the C
  // library's own functions, not to a runtime native or a stub.
  const std::set<std::string> library = {"malloc", "printf", "fflush", "puts", "atoll", "atof", "pow"};
  for (const HostSymbolEntry &entry : table) {
    if (!library.contains(entry.name)) continue;
    EXPECT_EQ(entry.binding, HostSymbolBinding::library) << entry.name;
  }
}

// Collects groups of names that must resolve to one address, then checks both directions: names
// within a group agree, and no two groups meet at the same address.
TEST(HostSymbolTable, SharedBindingsShareOneFunction) {
  // Each group names one function; the TypeLoader_ twins of the generic
  // argument queries are two functions.
  std::vector<std::vector<std::string>> groups = {
      {"zolv_Application_print", "Zolv_traceTest", "zolv_net_HttpClient__cancelNative"},
      {"zolv_math_NDArray_operator_plus", "zolv_math_NDArray__addNative"},
      {"zolv_math_NDArray_operator_minus", "zolv_math_NDArray__subNative"},
      {"zolv_math_NDArray_operator_mul", "zolv_math_NDArray__mulNative"},
      {"zolv_math_NDArray_operator_div", "zolv_math_NDArray__divNative"},
      {"zolv_io_Path_name", "__zolv_propget_zolv_io_Path_name"},
      {"zolv_io_Path_extension", "__zolv_propget_zolv_io_Path_extension"},
      {"zolv_io_Path__exists", "__zolv_propget_zolv_io_Path_exists"},
      {"zolv_io_Path__isSymlink", "__zolv_propget_zolv_io_Path_isSymlink"},
      {"zolv_io_Path__isAbsolute", "__zolv_propget_zolv_io_Path_isAbsolute"},
      {"zolv_io_Path__isNormalized", "__zolv_propget_zolv_io_Path_isNormalized"},
      {"zolv_llm_ToolRegistry__invokeMethod", "zolv_llm_ToolRegistry_invokeMethod"},
      {"zolv_llm_ToolRegistry__storeHandle", "zolv_llm_ToolRegistry_storeHandle"},
      {"zolv_llm_ToolRegistry__invokeHandle", "zolv_llm_ToolRegistry_invokeHandle"},
      {"zolv_io_FileWriter__truncatePath", "zolv_io_FileOutputStream__truncatePath"},
      {"zolv_io_FileWriter__appendPath", "zolv_io_FileOutputStream__appendTextPath"},
      {"zolv_collections_Array_operator_eq", "zolv_collections_Map_operator_eq",
       "zolv_data_internal_QueryRuntime_valuesEqual"},
      {"zolv_collections_Array_operator_ne", "zolv_collections_Map_operator_ne"},
      {"zolv_collections_Map_operator_index_eq", "zolv_collections_Map__set"},
      {"Zolv_gcHidePointerAsKey", "Zolv_gcRevealPointerFromKey"},
      {"Zolv_intToCodeUnit", "zolv_CodeUnit_toInt"},
      {"zolv_Application_sum__dup2", "zolv_Application_sum__dup3"},
      {"zolv_io_Path_resolve", "zolv_io_Path_resolve__dup2", "zolv_io_Path_resolve__dup3"},
      {"zolv_io_FilePath_touch", "zolv_io_Path_touch"},
      {"zolv_io_FileWriter__writePath", "zolv_io_json_JSON__writePathNative"},
      {"zolv_io_Path__isRegular", "__zolv_propget_zolv_io_Path_isRegular"},
      {"zolv_io_Path__isDirectory", "__zolv_propget_zolv_io_Path_isDirectory"},
      {"zolv_io_Path__lastModified", "__zolv_propget_zolv_io_Path_lastModified"},
      {"zolv_io_Path__size", "__zolv_propget_zolv_io_Path_size"},
      {"zolv_Byte_ctor", "zolv_SByte_ctor", "zolv_Short_ctor", "zolv_UShort_ctor", "zolv_Int_ctor", "zolv_UInt_ctor",
       "zolv_Long_ctor", "zolv_ULong_ctor", "zolv_CodeUnit_ctor", "zolv_Char_ctor"},
      {"zolv_Byte_toString", "zolv_SByte_toString", "zolv_Short_toString", "zolv_UShort_toString",
       "zolv_Int_toString", "zolv_Long_toString"},
      {"zolv_Float_toString", "zolv_Double_toString"},
  };
  // Adds one pair per function, joining the public name to its native spelling: "sqrt" gives
  // zolv_math_NDArray_sqrt and zolv_math_NDArray__sqrtNative.
  for (const char *f : {"sqrt", "cbrt", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
                        "exp", "exp2", "expm1", "log", "log10", "log2", "log1p", "pow", "hypot", "fmod", "round",
                        "floor", "ceil", "trunc", "degrees", "radians"}) {
    groups.push_back({std::string("zolv_math_NDArray_") + f, std::string("zolv_math_NDArray__") + f + "Native"});
  }
  // The members carry their own leading underscore, so the joined names have two in a row, as in
  // zolv_Terminal__readEvent.
  for (const char *m : {"_beginInputMode", "_endInputMode", "_writeRaw", "_readEvent"}) {
    groups.push_back({std::string("zolv_gui_terminal_Terminal_") + m, std::string("zolv_Terminal_") + m});
  }
  std::set<std::string> typeLoaderTwins;
  // The twins are derived from the table instead of being listed, so a new TypeLoader_ entry is at
  // once required to have a zolv_reflection_TypeLoader_ partner with the same address.
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
    const std::string name = entry.name;
    if (!name.starts_with("TypeLoader_")) continue;
    const std::string member = name.substr(std::string_view("TypeLoader_").size());
    // Recorded before the two exceptions are filtered out, so the set covers the whole family and
    // its size can be compared with the 77 of the family table. Only 75 of them become groups.
    typeLoaderTwins.insert(member);
    if (member != "getTypeGenericArgumentCount" && member != "getTypeGenericArgumentName") {
      groups.push_back({name, "zolv_reflection_TypeLoader_" + member});
    }
  }
  EXPECT_EQ(typeLoaderTwins.size(), 77u);

  // Maps each function already claimed to the first name of its group, so a clash can be reported
  // with both names.
  std::map<void *, std::string> groupOfAddress;
  for (const auto &group : groups) {
    // The first name stands for the group. It has to resolve before the others are compared, or a
    // group of unknown names would match on null.
    void *const address = lookupHostRuntimeSymbol(group.front().c_str());
    ASSERT_NE(address, nullptr) << group.front();
    for (const std::string &name : group) EXPECT_EQ(lookupHostRuntimeSymbol(name.c_str()), address) << name;
    // Different groups are different functions.
    const auto [it, fresh] = groupOfAddress.emplace(address, group.front());
    // emplace leaves an existing key alone, so fresh is false when an earlier group holds this
    // address. Names that come to share a function must be merged into one group, not listed as a
    // second one.
    EXPECT_TRUE(fresh) << group.front() << " shares a function with " << it->second;
  }
  // The tool registry's method metadata is the reflection queries' own.
  for (const char *member : {"getMethodCount", "getMethodName", "getMethodReturnType", "getMethodAnnotationCount",
                             "getMethodAnnotationName", "getMethodParameterCount", "getMethodParameterName",
                             "getMethodParameterType", "getMethodParameterAnnotationCount",
                             "getMethodParameterAnnotationName"}) {
    // Compared directly instead of through groups, where a second group on an address already
    // claimed would fail the check above.
    EXPECT_EQ(lookupHostRuntimeSymbol((std::string("zolv_llm_ToolRegistry_") + member).c_str()),
              lookupHostRuntimeSymbol((std::string("zolv_reflection_TypeLoader_") + member).c_str()))
        << member;
  }
  for (const char *member : {"getTypeGenericArgumentCount", "getTypeGenericArgumentName"}) {
    // These are the two members skipped when the twin groups were built. Their two spellings must
    // stay separate functions, so binding both to one is a failure.
    EXPECT_NE(lookupHostRuntimeSymbol((std::string("TypeLoader_") + member).c_str()),
              lookupHostRuntimeSymbol((std::string("zolv_reflection_TypeLoader_") + member).c_str()))
        << member;
  }
  // The runtime may share further functions where its conversions are
  // identical; the finished table has 974 distinct ones.
  std::set<void *> distinct;
  // Stubs and placeholders count too, since the set takes the address of every entry whatever its
  // binding.
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) distinct.insert(entry.address);
  std::size_t shared = 0;
  // A group of n names needs one function, so it accounts for n - 1 repeated addresses: the ten
  // constructors from zolv_Byte_ctor to zolv_Char_ctor add 9.
  for (const auto &group : groups) shared += group.size() - 1;
  EXPECT_LE(distinct.size(), 1267u - shared);
  EXPECT_GE(distinct.size(), 974u);
}

TEST(HostSymbolTable, LookupsAnswerByExactName) {
  struct Case {
    const char *name;
    bool known;
  };
  // The unknown names are near misses: wrong case, a trailing space, a bare prefix, an extra
  // suffix, and a C library function that the table doesn't list. A lookup that trimmed, folded
  // case or matched prefixes would fail on them.
  const Case cases[] = {
      {"pow", true},
      {"malloc", true},
      {"TypeLoader_getTypeCount", true},
      {"zolv_reflection_TypeLoader_getTypeCount", true},
      {"__zolv_propset_zolv_gui_terminal_Terminal_size", true},
      {"services_FileCollector__collectFast", true},
      {"zolv_gcalloc", false},
      {"Zolv_gcAlloc ", false},
      {"Zolv_", false},
      {"TypeLoader_getMethodAnnotationCountAt", false},
      {"free", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isHostRuntimeSymbol(c.name), c.known) << c.name;
    // Both queries must give the same verdict, so a known name also has to carry a usable address.
    EXPECT_EQ(lookupHostRuntimeSymbol(c.name) != nullptr, c.known) << c.name;
  }
  // Null and empty names are answered with null, so a caller need not test for them before the
  // lookup.
  EXPECT_EQ(lookupHostRuntimeSymbol(nullptr), nullptr);
  EXPECT_EQ(lookupHostRuntimeSymbol(""), nullptr);
  EXPECT_FALSE(isHostRuntimeSymbol(""));
  // Comparing with the address this test binary sees shows that the entry is the process's own
  // malloc and not a wrapper, so memory from generated code and from the host comes from one
  // allocator.
  EXPECT_EQ(lookupHostRuntimeSymbol("malloc"), reinterpret_cast<void *>(&::malloc));
  EXPECT_EQ(lookupHostRuntimeSymbol("puts"), reinterpret_cast<void *>(&::puts));
  using Pow = double (*)(double, double);
  // cmath may overload pow for other floating types, so the cast selects the double version before
  // its address is taken.
  EXPECT_EQ(lookupHostRuntimeSymbol("pow"), reinterpret_cast<void *>(static_cast<Pow>(&::pow)));
}

// The shared placeholders are called here through their own types (no
// parameters): generated code passes the declared arguments, which the
// calling convention leaves unread.
TEST(HostSymbolTable, HostProvidedFunctionsBehave) {
  using Nothing = void (*)();
  using Answer = std::int32_t (*)();
  const auto traceTest = reinterpret_cast<Nothing>(lookupHostRuntimeSymbol("Zolv_traceTest"));
  ASSERT_NE(traceTest, nullptr);
  // Nothing is returned to compare; the check is that the call comes back normally.
  traceTest();
  const auto available = reinterpret_cast<Answer>(lookupHostRuntimeSymbol("Zolv_gcIsAvailable"));
  ASSERT_NE(available, nullptr);
  EXPECT_EQ(available(), 1);
  // The binding kind is checked beside the result, so a native that happened to answer 1 would not
  // pass for the built-in placeholder.
  EXPECT_EQ(entryNamed("Zolv_gcIsAvailable").binding, HostSymbolBinding::returnsTrue);
  // This name shares its function with Zolv_traceTest, called above, so the same empty body serves
  // both.
  EXPECT_EQ(entryNamed("zolv_net_HttpClient__cancelNative").binding, HostSymbolBinding::nothing);
}

// Every declaration the table types is valid IR for LLVM's own assembler, and
// the types of a few are exactly the runtime's.
TEST(HostSymbolTable, DeclarationTypesAreValidIr) {
  // The process id keeps test processes running in parallel from overwriting each other's file.
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("host-declarations-" + std::to_string(::getpid()) + ".ll");
  std::map<std::string, std::string> lines;
  {
    // The enclosing block closes the stream, and so flushes it, before the assembler reads the
    // file.
    std::ofstream out(file);
    for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
      // An empty return type marks an entry that carries no IR declaration. That holds for 516 of
      // the 1287 entries, which leaves the 771 counted below.
      if (*entry.returnType == '\0') continue;
      // Attributes are joined with a space only when present, so printf ends at its closing
      // parenthesis. Extensions such as zeroext belong to the return type string and come before
      // the name.
      std::string line = std::string("declare ") + entry.returnType + " @" + entry.name + "(" + entry.parameterTypes +
                         ")" + (*entry.attributes ? std::string(" ") + entry.attributes : std::string());
      out << line << "\n";
      lines[entry.name] = line;
    }
  }
  // Checked before the exact comparisons, because indexing the map with an absent name would add
  // an entry and change its size.
  EXPECT_EQ(lines.size(), 771u);
  // Compared character by character, spacing included: "i32 *" and "i8*" are both valid IR, but
  // each must appear just as the table spells it.
  const std::map<std::string, std::string> expected = {
      {"zolv_Application_print", "declare void @zolv_Application_print(i32 *, i32 *, i32 *, i32 *) nounwind"},
      {"Zolv_pendingErrorFlagAddress", "declare i32* @Zolv_pendingErrorFlagAddress() nounwind readnone willreturn speculatable"},
      {"printf", "declare i32 @printf(i8*, ...)"},
      {"puts", "declare i32 @puts(i8* nocapture) nounwind"},
      {"Zolv_enterCall", "declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)"},
      {"Zolv_captureResourceCleanupError",
       "declare void @Zolv_captureResourceCleanupError(i8**, i8**, i8**, i8**, i1*, i32)"},
      {"zolv_collections_Array_rawSize", "declare i64 @zolv_collections_Array_rawSize(i8*) nounwind readonly cold"},
      {"zolv_collections_Map_tryGet", "declare zeroext i1 @zolv_collections_Map_tryGet(i8*, i8*, i8**)"},
      {"Reflection_registerConstructorDescriptor",
       "declare void @Reflection_registerConstructorDescriptor(i8*, i32, i32, i32, i8*, i8*, i8*) nounwind"},
  };
  for (const auto &[name, line] : expected) EXPECT_EQ(lines[name], line) << name;
  // Only acceptance matters, so the bitcode is discarded. The declarations use typed pointers such
  // as i8*, which the configured llvm-as has to understand.
  const std::string command = std::string(ZOLV_TEST_LLVM_TOOLS) + "/llvm-as -o /dev/null " + file.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // The assembler check is non-fatal, so the file is removed even when the declarations are
  // rejected.
  std::filesystem::remove(file);
}

// With the runtime's error natives built, a stub raises its error and
// returns 0.
TEST(HostSymbolTable, StubOfAnUnbuiltNativeRaisesItsError) {
  // A stub reports through the runtime's error natives, so this test has no meaning unless
  // Zolv_raise is itself a real native.
  ASSERT_EQ(entryNamed("Zolv_raise").binding, HostSymbolBinding::native);
  const HostSymbolEntry &stub = entryNamed("zolv_Application_compile");
  // Whether this native exists depends on the build. When it is linked in there is no stub to
  // call, so the test is skipped instead of failing.
  if (stub.binding != HostSymbolBinding::stub) GTEST_SKIP() << "the native is built";
  // Called without arguments and read as 64 bits, so the whole integer result must be zero, not
  // just the low part that a narrower return type would use.
  EXPECT_EQ(reinterpret_cast<std::uint64_t (*)()>(stub.address)(), 0u);
  // Has to follow the stub call, which leaves its error pending instead of throwing a C++
  // exception.
  const PendingRuntimeError error = takePendingRuntimeError();
  EXPECT_EQ(error.typeName, "UncheckedException");
  EXPECT_EQ(error.message,
            "native function 'zolv_Application_compile' is not available in this build");
  // A second take finds "None", which shows that the first one cleared the pending error and that
  // nothing is left over for later tests.
  EXPECT_EQ(takePendingRuntimeError().typeName, "None");
}

} // namespace
} // namespace zolv::compiler
