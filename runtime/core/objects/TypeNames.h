// Runtime type names: the text functions that cut type names apart and the
// normalisation that turns the forms a type reaches the runtime in (with or
// without its package, blanks around it, the alias "Bool", source-form or
// mangled generics) into the qualified form the registry knows.
//
// The normalised-name cache is thread-local (128 entries); an entry is valid
// for one registry generation and the cache is bypassed while a registration
// batch is open or types changed in one.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime {

// The 23 simple names of package "zolv" and the 20 of "zolv.collections";
// the one table behind normalisation, packages and the display full names of
// Type objects.
inline constexpr std::array<std::string_view, 23> kBuiltinValueTypeNames = {
    "Void",   "Boolean", "Byte",   "SByte",          "Short",       "UShort",           "Int",
    "UInt",   "Long",    "ULong",  "Float",          "Double",      "CodeUnit",         "Char",
    "String", "Type",    "Object", "AbstractNumber", "AbstractInt", "AbstractSignedInt", "AbstractUnsignedInt",
    "AbstractFloat", "Enum"};
inline constexpr std::array<std::string_view, 20> kBuiltinCollectionTypeNames = {
    "Array", "ArraySync",  "ArrayList",     "ArrayListSync", "Collection", "Generator",      "HashMap",
    "HashMapSync", "HashSet", "HashSetSync", "IList",        "ImmutableList", "LinkedList", "LinkedListSync",
    "List",  "Map",        "SortedMap",     "SortedMapSync", "Set",        "Tuple"};
inline constexpr std::string_view kValuePackage = "zolv";
inline constexpr std::string_view kCollectionPackage = "zolv.collections";

bool isBuiltinValueTypeName(std::string_view simpleName);
bool isBuiltinCollectionTypeName(std::string_view simpleName);

// Trims space, tab, CR and LF from both ends.
std::string_view trimTypeNameBlanks(std::string_view text);

// Trimmed; exactly "Bool" becomes "Boolean", "zolv.Bool" becomes "zolv.Boolean".
std::string runtimeCanonicalTypeName(std::string_view text);
// The canonical form of a generic type name: the base, then the arguments
// canonicalised and joined by ", " between '<' and '>'; empty when the name
// has no argument list.
std::string canonicalGenericTypeName(std::string_view text);
// The part before the first '<', trimmed.
std::string baseTypeName(std::string_view text);
// The part between the last '.' before the first '<' and that '<'.
std::string_view runtimeSimpleTypeNameView(std::string_view text);
std::string runtimeSimpleTypeName(std::string_view text);
// A script class's name as the program wrote it: the file key before the
// last '$' dropped ("tool$AppError" -> "AppError", "tool$Outer.Inner" ->
// "Outer.Inner"); any other name as it is.
std::string_view withoutFileKey(std::string_view name);
// The simple name as messages show it: a script class's file key
// ("shapes$Square") drops its file part.
std::string runtimeDisplayTypeName(std::string_view text);
// Every file key dropped from a type text, wherever it stands: the name run
// before each '$' goes with it ("app$Shape" -> "Shape",
// "zolv.collections.List<app$Shape>" -> "zolv.collections.List<Shape>",
// "pkg.tool$Outer.Inner" -> "pkg.Outer.Inner"); packages stay.
std::string withoutFileKeys(std::string_view text);
// A type as run-time messages name it, as the program writes it: file keys
// dropped, a generated instance as its class with its arguments in simple
// names ("HashMap__T_String_Int__55e2..." -> "HashMap<String, Int>"), any
// other name as it is. Reads the registry for instance names.
std::string shownRuntimeTypeName(std::string_view text);
// Trimmed of spaces and tabs, cut at the first '<', then after the last '.'.
std::string trimmedSimpleTypeName(std::string_view text);
// Commas outside angle brackets split; pieces trimmed; the last piece is kept
// only when non-empty.
std::vector<std::string> splitGenericArgumentList(std::string_view text);

std::string qualifyMangledGenericName(std::string_view text);
std::string packageOfSimpleTypeName(std::string_view simpleName);
std::string normalizeRuntimeTypeName(std::string_view name);
std::string normalizeRuntimeTypeNameCached(std::string_view name);

// The two display forms of a type name that Type objects carry: the simple
// form (generic arguments kept, "Boolean" shown as "Bool") and the full form
// (qualified, "zolv.Bool"; registered source forms preferred).
std::string displaySimpleTypeName(std::string_view text);
std::string displayFullTypeName(std::string_view text);

} // namespace zolv::runtime
