// Module finishing: turns a written zir::Module (or a module text) into the
// text LLVM parses: GC roots registered, the module validated and rendered,
// collection helper wrappers defined, and one "declare" line added for every
// callee of the six generated-symbol families ("__zolv_ctor_", "__zolv_m_",
// "zolv_", "Zolv_", "__zolv_propget_", "__zolv_propset_") that the text calls
// but neither defines nor declares.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

namespace zir {
class Module;
}

// For the unit-to-text service, snippets and the REPL: with helper wrappers.
// Throws std::runtime_error "Invalid ZIR module: " + the first fault.
std::string finishModuleText(zir::Module &module);
// For the compile pipeline: without helper wrappers.
std::string finishModuleTextForCompile(zir::Module &module);
// A module held as text, finished like finishModuleTextForCompile in place;
// the text is unchanged when finishing throws.
void normalizeModuleText(std::string &text);

// Adds the missing runtime declarations, as one block after the first empty
// line outside a function body (in front of the text when there is none).
void appendRuntimeDeclarations(std::string &text);
// The declaration lines of the LLVM intrinsics generated code calls (the
// thread pointer, the Math members that are intrinsics); appendRuntimeDeclarations
// adds those a module uses without declaring them.
std::span<const std::string_view> intrinsicDeclarationLines();
struct SymbolNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using SymbolNameSet = std::unordered_set<std::string, SymbolNameHash, std::equal_to<>>;

// The symbols that "declare " and "define " lines name.
SymbolNameSet collectDefinedSymbolNames(std::string_view text);

struct CallLineInfo {
  bool isInvoke = false;
  std::string_view returnType;
  std::string_view callee;
};
// Recognises the call ("call"/"invoke", optional "tail"/"musttail"/"notail")
// on text[begin, end).
bool parseCallLine(std::string_view text, std::size_t begin, std::size_t end, CallLineInfo &info);

// ---- Collection helper definitions ------------------------------------------------------
// Wrappers for referenced members of specialised list and map instances that
// forward to the shared natives.
void appendArrayListHelperDefinitions(std::string &text);
void appendMapHelperDefinitions(std::string &text);
// "@__zolv_m_" + M and "@" + M per concrete class of the family (kind 2 list,
// 3 map), M the class's qualified name with '_' for '.' and "__T_" appended.
std::vector<std::string> collectionHelperSymbolPrefixes(int kind);
bool hasFunctionDefinition(std::string_view text, std::string_view name);
bool replaceDeclarationLine(std::string &text, std::string_view name, std::string_view replacement);

// Position just after the first empty line of the text that lies outside a
// function body; npos when there is none.
std::size_t moduleLevelInsertionPoint(std::string_view text);

}  // namespace zolv::compiler
