// The families of "__zolv_" symbols: program symbols against the reserved
// prefixes, owners of member symbols, generic-method objects.
#include "compiler/jit/SymbolFamilies.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

TEST(SymbolFamilies, ProgramSymbolsAreTheUnreservedZolvNames) {
  struct Case {
    const char *name;
    bool program;
  };
  // A program symbol begins with "__zolv_", in exactly this case, and with none of the reserved
  // prefixes. Those count with their final underscore, so a name that merely starts with the same
  // letters stays a program symbol.
  const Case cases[] = {
      {"__zolv_", true},
      {"__zolv_m_Point_x", true},
      {"__zolv_f_helper", true},
      {"__zolv_artifact", true},           // the prefix less its final underscore
      {"__zolv_testing", true},            // "__zolv_test" followed by a letter
      {"__zolv_artifact_", false},         // a prefix itself
      {"__zolv_artifact_0123456789abcdef", false},
      {"__zolv_api__x__hash__1", false},
      {"__zolv_dep__2f61", false},
      {"__zolv_depapi__2f61__hash__1", false},
      {"__zolv_jitdep__2f61", false},
      {"__zolv_jitrequired__2f61", false},
      {"__zolv_jitinitdep__2f61", false},
      {"__zolv_logmin__WARNING", false},
      {"__zolv_meta_blob_main", false},
      {"__zolv_register_types_main", false},
      {"__zolv_run_tests_main", false},
      {"__zolv_test_anything", false},
      {"__ZOLV_m_Point_x", false},
      {"zolv_m_Point_x", false},
      {"__zolv", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(classifyZolvSymbol(c.name), c.program) << c.name;
}

TEST(SymbolFamilies, MemberSymbolOwners) {
  struct Case {
    const char *symbol;
    const char *qualified;
    const char *simple;
  };
  // After the member prefix, the owner runs up to and including the first part that begins with a
  // capital, and underscores become dots: "a_b_C_d_E" stops at C and gives "a.b.C". An empty part
  // is kept, hence "a..B". Without a capitalised part, with another prefix or with type arguments
  // after the class name, both names are empty, so callers must be ready for an unknown owner.
  const Case cases[] = {
      {"__zolv_m_zolv_collections_ArrayList_add", "zolv.collections.ArrayList", "ArrayList"},
      {"__zolv_ctor_Point_new", "Point", "Point"},
      {"__zolv_propget_app_Shape_area", "app.Shape", "Shape"},
      {"__zolv_propset_a_b_C_d_E", "a.b.C", "C"},
      {"__zolv_m_all_lower_case", "", ""},
      {"__zolv_m_zolv_List__T_Int_add", "", ""},
      {"__zolv_f_Helper_x", "", ""},
      {"__zolv_m_", "", ""},
      {"__zolv_m_a__B_x", "a..B", "B"},
      {"not_a_member", "", ""},
  };
  for (const Case &c : cases) {
    const MemberSymbolOwner owner = decodeMemberSymbolOwner(c.symbol);
    EXPECT_EQ(owner.qualifiedName, c.qualified) << c.symbol;
    EXPECT_EQ(owner.simpleName, c.simple) << c.symbol;
  }
}

TEST(SymbolFamilies, GenericMethodObjectsByTheirStem) {
  struct Case {
    const char *path;
    bool generic;
  };
  // Only the file name counts, so the mark in a directory name has no effect. It is "__GM_" or
  // "__gm_" with its underscores; mixed case is not accepted.
  const Case cases[] = {
      {"/c/app/List__GM_sort.o", true},
      {"/c/app/sort__gm_.o", true},
      {"/c/x__GM_y/plain.o", false},
      {"/c/app/__GM_.o", true},
      {"/c/app/GM.o", false},
      {"/c/app/__Gm_x.o", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isGenericMethodObjectPath(c.path), c.generic) << c.path;
}

} // namespace
} // namespace zolv::compiler
