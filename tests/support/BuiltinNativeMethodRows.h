// The built-in native methods of the collection and matcher classes, typed
// once for the tests that check the compiler's table and the library's
// declarations against them: family, declared name (a constructor row names
// the class), symbol, number of parameters, constructor or not, in search
// order.
#pragma once

namespace zolv::testing_support {

// Describes native methods as constant rows that pair a declared name with the symbol that stands
// for it. Family, member and arity together identify a row, since a name can be overloaded within
// its family. Rows are plain aggregates filled by position, so the order of these fields is part
// of the table's format and a change to it means rewriting the rows.
struct BuiltinNativeMethodRow {
  // Groups related rows and need not equal the class: the constructors of ArraySync and Generator
  // sit under Array and ArrayList. Like the next two fields it is a plain pointer, so == would
  // compare addresses; compare the text, for instance through std::string_view.
  const char *family;
  // Spelled as declared, with operators run together (operatorin) and a leading underscore kept
  // (_tryGet). It is not unique in a family: add and addAll of ArrayList have two rows each.
  const char *member;
  // No fixed rule derives it from the member: operator[] becomes operator_index, operator+ becomes
  // concat, and _reserve loses its underscore. Nor does it identify one row: Array and ArraySync
  // share a constructor symbol, and ArrayList's one-parameter addAll shares its symbol with
  // operator+=.
  const char *symbol;
  // Tells overloads apart: ArrayList add with 1 gives zolv_collections_ArrayList_add, with 2
  // zolv_collections_ArrayList_addAt. Operators do not count alike: ==, != and + have 2 here,
  // while [], in and += have 1.
  int arity;
  // Decides how member is read: as a class name when true, as a method or operator name when
  // false.
  bool isConstructor;
};

// The size comes from the initialiser, so a new row needs no count to be updated, and inline gives
// all including files one shared array. Rows of a family stand together, so a new row belongs
// beside its family rather than at the end. The three leading strings have the same type, so a row
// with two of them swapped still compiles.
inline constexpr BuiltinNativeMethodRow kBuiltinNativeMethodRows[] = {
    {"Array", "Array", "zolv_collections_Array_ctor", 1, true},
    {"Array", "ArraySync", "zolv_collections_Array_ctor", 1, true},
    {"Array", "operator[]", "zolv_collections_Array_operator_index", 1, false},
    {"Array", "operatorin", "zolv_collections_Array_operator_in", 1, false},
    {"Array", "operator==", "zolv_collections_Array_operator_eq", 2, false},
    {"Array", "operator!=", "zolv_collections_Array_operator_ne", 2, false},
    {"Array", "operator+", "zolv_collections_Array_concat", 2, false},
    {"Array", "count", "zolv_collections_Array_count", 1, false},
    {"Array", "indexOf", "zolv_collections_Array_indexOf", 2, false},
    {"Array", "lastIndexOf", "zolv_collections_Array_lastIndexOf", 2, false},
    {"Array", "join", "zolv_collections_Array_join", 1, false},
    {"Array", "sort", "zolv_collections_Array_sort", 0, false},
    {"Array", "sortNew", "zolv_collections_Array_sortNew", 0, false},
    {"Array", "reverse", "zolv_collections_Array_reverse", 0, false},
    {"Array", "reverseNew", "zolv_collections_Array_reverseNew", 0, false},
    {"Array", "toString", "zolv_collections_Array_toString", 0, false},
    {"ArrayList", "add", "zolv_collections_ArrayList_add", 1, false},
    {"ArrayList", "add", "zolv_collections_ArrayList_addAt", 2, false},
    {"ArrayList", "addAll", "zolv_collections_ArrayList_addAll", 1, false},
    {"ArrayList", "addAll", "zolv_collections_ArrayList_addAllAt", 2, false},
    {"ArrayList", "operator+=", "zolv_collections_ArrayList_addAll", 1, false},
    {"ArrayList", "remove", "zolv_collections_ArrayList_remove", 1, false},
    {"ArrayList", "removeAt", "zolv_collections_ArrayList_removeAt", 1, false},
    {"ArrayList", "reserve", "zolv_collections_ArrayList_reserve", 1, false},
    {"ArrayList", "operator[]", "zolv_collections_ArrayList_operator_index", 1, false},
    {"ArrayList", "operatorin", "zolv_collections_ArrayList_operator_in", 1, false},
    {"ArrayList", "count", "zolv_collections_ArrayList_count", 1, false},
    {"ArrayList", "indexOf", "zolv_collections_ArrayList_indexOf", 2, false},
    {"ArrayList", "lastIndexOf", "zolv_collections_ArrayList_lastIndexOf", 2, false},
    {"ArrayList", "clear", "zolv_collections_ArrayList_clear", 0, false},
    {"ArrayList", "join", "zolv_collections_ArrayList_join", 1, false},
    {"ArrayList", "sort", "zolv_collections_ArrayList_sort", 0, false},
    {"ArrayList", "sortNew", "zolv_collections_ArrayList_sortNew", 0, false},
    {"ArrayList", "reverse", "zolv_collections_ArrayList_reverse", 0, false},
    {"ArrayList", "reverseNew", "zolv_collections_ArrayList_reverseNew", 0, false},
    {"ArrayList", "shuffle", "zolv_collections_ArrayList_shuffle", 0, false},
    {"ArrayList", "operator+", "zolv_collections_ArrayList_concat", 2, false},
    {"ArrayList", "toString", "zolv_collections_ArrayList_toString", 0, false},
    {"ArrayList", "Generator", "zolv_collections_Generator_range_ctor", 3, true},
    {"ImmutableList", "ImmutableList", "zolv_collections_ImmutableList_ctor", 1, true},
    {"ImmutableList", "operator[]", "zolv_collections_ImmutableList_operator_index", 1, false},
    {"ImmutableList", "indexOf", "zolv_collections_ImmutableList_indexOf", 2, false},
    {"ImmutableList", "lastIndexOf", "zolv_collections_ImmutableList_lastIndexOf", 2, false},
    {"ImmutableList", "sortNew", "zolv_collections_ImmutableList_sortNew", 0, false},
    {"ImmutableList", "toString", "zolv_collections_ImmutableList_toString", 0, false},
    {"Map", "operator[]", "zolv_collections_Map_operator_index", 1, false},
    {"Map", "_reserve", "zolv_collections_Map_reserve", 1, false},
    {"Map", "_tryGet", "zolv_collections_Map_tryGet", 2, false},
    {"Map", "operatorin", "zolv_collections_Map_operator_in", 1, false},
    {"Map", "containsValue", "zolv_collections_Map_containsValue", 1, false},
    {"Map", "remove", "zolv_collections_Map_remove", 1, false},
    {"Map", "clear", "zolv_collections_Map_clear", 0, false},
    {"Map", "keys", "zolv_collections_Map_keys", 0, false},
    {"Map", "values", "zolv_collections_Map_values", 0, false},
    {"Map", "items", "zolv_collections_Map_items", 0, false},
    {"Map", "toString", "zolv_collections_Map_toString", 0, false},
    {"Tuple", "Tuple", "zolv_collections_Tuple_ctor", 1, true},
    {"Tuple", "operator[]", "zolv_collections_Tuple_operator_index", 1, false},
    {"Tuple", "toString", "zolv_collections_Tuple_toString", 0, false},
    {"HashSet", "count", "zolv_collections_HashSet_count", 1, false},
    {"HashSet", "add", "zolv_collections_HashSet_add", 1, false},
    {"HashSet", "_reserve", "zolv_collections_HashSet_reserve", 1, false},
    {"HashSet", "remove", "zolv_collections_HashSet_remove", 1, false},
    {"HashSet", "clear", "zolv_collections_HashSet_clear", 0, false},
    {"HashSet", "operatorin", "zolv_collections_HashSet_operator_in", 1, false},
    {"HashSet", "_items", "zolv_collections_HashSet_items", 0, false},
    {"HashSet", "toString", "zolv_collections_HashSet_toString", 0, false},
    {"RegExMatcher", "find", "zolv_regex_RegExMatcher_find", 0, false},
    {"RegExMatcher", "group", "zolv_regex_RegExMatcher_group", 1, false},
    {"RegExMatcher", "start", "zolv_regex_RegExMatcher_start", 1, false},
    {"RegExMatcher", "end", "zolv_regex_RegExMatcher_end", 1, false},
    {"RegExMatcher", "reset", "zolv_regex_RegExMatcher_reset", 0, false},
};

} // namespace zolv::testing_support
