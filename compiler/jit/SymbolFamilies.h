// The families of "__zolv_" symbols: the reserved prefixes that mark facts
// about an object (manifest, metadata, registration and test functions, the
// symbol form of manifest records), program symbols, the owner class of a
// member symbol, and the objects of generic method bundles. Pure functions,
// safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The twelve reserved prefixes, in the order the program-symbol test tries them.
inline constexpr std::array<std::string_view, 12> reservedZolvSymbolPrefixes = {
    "__zolv_artifact_", "__zolv_api__",       "__zolv_dep__",           "__zolv_depapi__",
    "__zolv_jitdep__",  "__zolv_jitrequired__", "__zolv_jitinitdep__",  "__zolv_logmin__",
    "__zolv_meta_blob_", "__zolv_register_types_", "__zolv_run_tests_", "__zolv_test_",
};

// The member symbol prefixes, in the order the owner decoding tries them.
inline constexpr std::array<std::string_view, 4> memberSymbolPrefixes = {"__zolv_ctor_", "__zolv_m_",
                                                                         "__zolv_propget_", "__zolv_propset_"};

// True exactly for program symbols: "__zolv_" names of no reserved family.
bool classifyZolvSymbol(std::string_view symbolName);

// The class that owns a member symbol; both empty when the name is no
// member symbol, names a member of a generic instance ("__T_") or has no
// segment beginning with an upper-case ASCII letter.
struct MemberSymbolOwner {
  std::string qualifiedName; // package segments and class joined by '.'
  std::string simpleName;
};
MemberSymbolOwner decodeMemberSymbolOwner(std::string_view symbolName);

// Whether a method symbol ("__zolv_m_" + class + "_" + name, a later
// overload with "__dup" + N after it) is one of a method named `name`.
bool isMethodSymbolOf(std::string_view symbol, std::string_view name);

// True when the file stem of the object path contains "__GM_" or "__gm_".
bool isGenericMethodObjectPath(const std::string &objectPath);

} // namespace zolv::compiler
