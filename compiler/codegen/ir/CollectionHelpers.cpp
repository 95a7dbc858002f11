// Wrapper definitions for referenced members of specialised list and map
// instances: each forwards to the shared collection native.
#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/context/CollectionClasses.h"

#include <set>

namespace zolv::compiler {

namespace collectionhelpers {

// Both lists are pasted into the IR text as they stand, so arguments has to repeat the types and
// names given in parameters.
struct Wrapper {
  std::string_view marker;
  std::string_view returnType;
  std::string_view parameters;  // the wrapper's parameter list
  std::string_view native;      // the shared native it calls
  std::string_view arguments;   // the call's argument list
};

// In the order markers are tried ("_sortNew" before "_sort").
constexpr Wrapper kListWrappers[] = {
    {"_operator_in", "i1", "i8* %list, i8* %value", "zolv_collections_ArrayList_operator_in", "i8* %list, i8* %value"},
    {"_count", "i64", "i8* %list, i8* %value", "zolv_collections_ArrayList_count", "i8* %list, i8* %value"},
    {"_join", "i8*", "i8* %list, i8* %separator", "zolv_collections_ArrayList_join", "i8* %list, i8* %separator"},
    {"_toString", "i8*", "i8* %list", "zolv_collections_ArrayList_toString", "i8* %list"},
    {"_sortNew", "i8*", "i8* %list", "zolv_collections_ArrayList_sortNew", "i8* %list"},
    {"_sort", "void", "i8* %list", "zolv_collections_ArrayList_sort", "i8* %list"},
    {"_clear", "void", "i8* %list", "zolv_collections_ArrayList_clear", "i8* %list"},
};

// Order matters here as well: "_operator_index" contains "_operator_in", so with the rows swapped
// an index lookup would get the wrapper that returns i1 instead of i8*.
constexpr Wrapper kMapWrappers[] = {
    {"_operator_index", "i8*", "i8* %dict, i8* %key", "zolv_collections_Map_operator_index", "i8* %dict, i8* %key"},
    {"_operator_in", "i1", "i8* %dict, i8* %key", "zolv_collections_Map_operator_in", "i8* %dict, i8* %key"},
};

// Builds the whole function as text. For the "_count" row and a name N the result is define i64
// @N(i8* %list, i8* %value) with one entry block that calls the native into %res and returns it.
std::string definitionOf(const Wrapper &wrapper, std::string_view name) {
  std::string text;
  text.append("define ").append(wrapper.returnType).append(" @").append(name).append("(");
  text.append(wrapper.parameters).append(") {\nentry:\n");
  if (wrapper.returnType == "void") {
    text.append("  call void @").append(wrapper.native).append("(").append(wrapper.arguments).append(")\n");
    text.append("  ret void\n");
  } else {
    text.append("  %res = call ").append(wrapper.returnType).append(" @").append(wrapper.native);
    text.append("(").append(wrapper.arguments).append(")\n");
    text.append("  ret ").append(wrapper.returnType).append(" %res\n");
  }
  text.append("}\n");
  return text;
}

template <std::size_t N>
const Wrapper *wrapperFor(const Wrapper (&wrappers)[N], std::string_view name) {
  // The marker may stand anywhere in the name and the first row that matches wins; a null result
  // makes the callers leave the name alone.
  for (const Wrapper &wrapper : wrappers)
    if (name.find(wrapper.marker) != std::string_view::npos) return &wrapper;
  return nullptr;
}

// The names referenced under the prefixes, sorted (the emission order has no
// meaning; sorting keeps the output stable).
std::set<std::string> referencedHelperNames(std::string_view text, const std::vector<std::string> &prefixes) {
  std::set<std::string> names;
  for (const std::string &prefix : prefixes) {
    std::size_t position = text.find(prefix);
    while (position != std::string_view::npos) {
      // The prefix starts with '@', which is skipped. In the text "@A__T_Int_count(i8* %x)" the
      // name is "A__T_Int_count"; a name that runs to the end of the text without a delimiter is
      // not taken.
      const std::size_t delimiter = text.find_first_of("( \n", position);
      if (delimiter == std::string_view::npos) break;
      if (delimiter > position + 1) names.emplace(text.substr(position + 1, delimiter - position - 1));
      position = text.find(prefix, delimiter);
    }
  }
  return names;
}

}  // namespace collectionhelpers

// Yields two prefixes for each concrete class of the kind: a qualified name a.b.C gives
// "@__zolv_m_a_b_C__T_" and "@a_b_C__T_".
std::vector<std::string> collectionHelperSymbolPrefixes(int kind) {
  std::vector<std::string> prefixes;
  for (const BuiltinCollectionClass &row : builtinCollectionClasses()) {
    if (static_cast<int>(row.kind) != kind || !row.concrete) continue;
    const BuiltinCollectionClass *found = findBuiltinCollectionClass(row.qualifiedName);
    if (found == nullptr) continue;
    std::string stem(found->qualifiedName);
    for (char &c : stem)
      if (c == '.') c = '_';
    // The "__T_" part limits the search to specialised instances. The shared natives the wrappers
    // call, such as zolv_collections_ArrayList_count, lack it and so never get a wrapper that
    // calls itself.
    stem += "__T_";
    prefixes.push_back("@__zolv_m_" + stem);
    prefixes.push_back("@" + stem);
  }
  return prefixes;
}

bool hasFunctionDefinition(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    if (const std::size_t define = line.find("define"); define != std::string_view::npos) {
      const std::size_t at = line.find('@', define);
      // Only the first '@' after the keyword is compared. A prefix match is not enough: for the
      // name X_sort the line of X_sortNew passes this test and fails the one for '(' below.
      if (at != std::string_view::npos && line.substr(at + 1, name.size()) == name) {
        std::size_t after = at + 1 + name.size();
        while (after < line.size() && zir::isLineBlank(line[after])) ++after;
        if (after < line.size() && line[after] == '(') return true;
      }
    }
    begin = end + 1;
  }
  return false;
}

// Calls contain "@name(" too, so a hit counts only when its line starts with "declare "; otherwise
// the search goes on. The newline after the line stays in place, and false means the text is
// unchanged.
bool replaceDeclarationLine(std::string &text, std::string_view name, std::string_view replacement) {
  std::string needle = "@";
  needle.append(name).append("(");
  std::size_t position = text.find(needle);
  while (position != std::string::npos) {
    const std::size_t previousBreak = text.rfind('\n', position);
    const std::size_t lineStart = previousBreak == std::string::npos ? 0 : previousBreak + 1;
    std::size_t lineEnd = text.find('\n', position);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (text.compare(lineStart, 8, "declare ") == 0) {
      text.replace(lineStart, lineEnd - lineStart, replacement);
      return true;
    }
    position = text.find(needle, position + 1);
  }
  return false;
}

void appendArrayListHelperDefinitions(std::string &text) {
  // The set owns copies of the names, so they stay valid while the loop rewrites the text they
  // were found in.
  const std::set<std::string> names =
      collectionhelpers::referencedHelperNames(text, collectionHelperSymbolPrefixes(static_cast<int>(CollectionKind::List)));
  for (const std::string &name : names) {
    if (hasFunctionDefinition(text, name)) continue;
    const collectionhelpers::Wrapper *wrapper = collectionhelpers::wrapperFor(collectionhelpers::kListWrappers, name);
    if (wrapper == nullptr) continue;
    const std::string definition = collectionhelpers::definitionOf(*wrapper, name);
    // The definition takes the declaration's place because LLVM rejects a module that both
    // declares and defines a function. Without a declaration it goes to the end of the text.
    if (replaceDeclarationLine(text, name, definition)) continue;
    text.append("\n").append(definition).append("\n");
  }
}

void appendMapHelperDefinitions(std::string &text) {
  const std::set<std::string> names =
      collectionhelpers::referencedHelperNames(text, collectionHelperSymbolPrefixes(static_cast<int>(CollectionKind::Map)));
  // Definitions collect here and reach the text after the loop, so each name is tested against the
  // same module text.
  std::string block;
  for (const std::string &name : names) {
    if (hasFunctionDefinition(text, name)) continue;
    const collectionhelpers::Wrapper *wrapper = collectionhelpers::wrapperFor(collectionhelpers::kMapWrappers, name);
    if (wrapper == nullptr) continue;
    block.append(collectionhelpers::definitionOf(*wrapper, name)).append("\n");
  }
  if (!block.empty()) text.append("\n").append(block);
}

}  // namespace zolv::compiler
