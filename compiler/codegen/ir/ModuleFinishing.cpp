/*
 * Renders a module to text and completes that text so that LLVM can resolve the runtime symbols it
 * calls. The three finishing entry points share finishRendered, which registers GC roots,
 * validates and renders; the string then goes to appendRuntimeDeclarations. That function scans
 * the finished text, not the module's records, so helper definitions have to be appended before
 * its scan. One pass learns which symbols occur, another collects what is defined or declared, and
 * a third parses the calls; the missing declarations then go in as one block at module level.
 */
#include "compiler/codegen/ir/ModuleFinishing.h"

#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/SharedHelpers.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

namespace zolv::compiler {

namespace finishing {

// Covers codes 9 to 13, so it also strips the carriage return left on a line whose break is \r\n.
constexpr bool isTrimBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::size_t skipLineBlanks(std::string_view text, std::size_t position, std::size_t end) {
  while (position < end && zir::isLineBlank(text[position])) ++position;
  return position;
}

std::size_t tokenEnd(std::string_view text, std::size_t position, std::size_t end) {
  while (position < end && !zir::isLineBlank(text[position])) ++position;
  return position;
}

// Calls every line of the text as (begin, end) positions.
template <class Visit>
void forEachLine(std::string_view text, Visit &&visit) {
  std::size_t begin = 0;
  // The test is <= so that empty text, and the empty rest after a final break, still get a visit:
  // "a\n" gives (0, 1) and (2, 2).
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    visit(begin, end);
    if (end == text.size()) break;
    begin = end + 1;
  }
}

std::string finishRendered(zir::Module &module) {
  // Registration runs before validation so that the records it inserts and edits are checked too.
  module.registerGcRoots();
  const std::vector<std::string> messages = module.validate();
  if (!messages.empty()) throw std::runtime_error("Invalid ZIR module: " + messages.front());
  // The runtime declarations and the shared helpers' definitions add about
  // 1% to a large unit's text.
  return module.render(module.renderedSize() / 32);
}

// Callees awaiting a declaration, by family: list 0 "__zolv_ctor_", 1 "__zolv_m_", "zolv_" and
// "Zolv_", 2 "__zolv_propget_", 3 "__zolv_propset_". Entries are views into the scanned text, so
// that text must stay unmodified until the block has been built from them.
struct PendingRuntimeDeclarations {
  struct Entry {
    std::string_view name;
    std::string_view returnType;
  };
  std::vector<Entry> lists[4];
  SymbolNameSet keys[4];
  std::string key;  // reused

  // Drops repeats and keeps the order of first use. With keyedByType the key is "i8*@name", so the
  // return type is part of what makes an entry new; otherwise the name alone decides.
  void add(int list, std::string_view name, std::string_view returnType, bool keyedByType) {
    key.clear();
    if (keyedByType) key.append(returnType).append("@");
    key.append(name);
    if (keys[list].contains(key)) return;
    keys[list].insert(key);
    lists[list].push_back(Entry{name, returnType});
  }
  bool empty() const { return lists[0].empty() && lists[1].empty() && lists[2].empty() && lists[3].empty(); }
};

constexpr std::string_view kIntrinsicDeclarations[] = {
    "declare i8* @llvm.thread.pointer.p0()", "declare double @llvm.sqrt.f64(double)",
    "declare double @llvm.floor.f64(double)", "declare double @llvm.ceil.f64(double)",
    "declare double @llvm.trunc.f64(double)", "declare double @llvm.round.f64(double)",
    "declare i8* @llvm.addressofreturnaddress.p0()", "declare i64 @llvm.read_register.i64(metadata)"};

// The callee families whose undeclared callees get declarations.
constexpr std::string_view kCalleeFamilies[] = {"@__zolv_ctor_", "@__zolv_m_",       "@zolv_",
                                                "@Zolv_",        "@__zolv_propget_", "@__zolv_propset_"};

// A runtime global that code names: its name, the head of its declaration
// and the declaration's line.
struct RuntimeGlobal {
  std::string_view name;
  std::string_view declared;
  std::string_view line;
};
constexpr RuntimeGlobal kRuntimeGlobals[] = {
    {"@Zolv_pendingWordOffset", "@Zolv_pendingWordOffset = external constant",
     "@Zolv_pendingWordOffset = external constant i64\n"},
    {"@Zolv_registryGeneration", "@Zolv_registryGeneration = external global",
     "@Zolv_registryGeneration = external global i64\n"},
    {"@Zolv_siteAllocationOffsets", "@Zolv_siteAllocationOffsets = external constant",
     "@Zolv_siteAllocationOffsets = external constant [3 x i64]\n"},
    {"@Zolv_gcEpochCounter", "@Zolv_gcEpochCounter = external global", "@Zolv_gcEpochCounter = external global i64\n"},
    {"@Zolv_runtimeThreadsStarted", "@Zolv_runtimeThreadsStarted = external global",
     "@Zolv_runtimeThreadsStarted = external global i8\n"},
    {"@Zolv_stringBuilderTrustedBlocks", "@Zolv_stringBuilderTrustedBlocks = external global",
     "@Zolv_stringBuilderTrustedBlocks = external global [2 x i8*]\n"},
};

// Length of the pattern and found arrays, 6 + 2 * 6 + 8 = 26: families at 0 to 5, global names at
// 6 to 11, their declaration heads at 12 to 17, intrinsics at 18 to 25. appendRuntimeDeclarations
// fills and reads the slots in that order, so a further table needs changes in both places.
constexpr std::size_t kRuntimeSymbolPatterns =
    std::size(kCalleeFamilies) + 2 * std::size(kRuntimeGlobals) + std::size(kIntrinsicDeclarations);

// "@name(" of a declaration line.
std::string_view calleeOf(std::string_view declaration) {
  // Expects an '@' and a '(' after it. "declare double @llvm.sqrt.f64(double)" gives
  // "@llvm.sqrt.f64("; the kept parenthesis stops a longer name with the same start from matching.
  const std::size_t at = declaration.find('@');
  return declaration.substr(at, declaration.find('(', at) + 1 - at);
}

// Whether a "declare" line names the intrinsic ("@name(").
bool declaresIntrinsic(std::string_view text, std::string_view name) {
  // Goes on past occurrences that are calls, since these may come before the declaration. An
  // occurrence counts when its own line, leading blanks aside, starts with "declare ".
  for (std::size_t at = zir::findText(text, name); at != std::string_view::npos; at = zir::findText(text, name, at + 1)) {
    const std::size_t lineStart = text.rfind('\n', at);
    const std::size_t begin = skipLineBlanks(text, lineStart == std::string_view::npos ? 0 : lineStart + 1, at);
    if (text.substr(begin, at - begin).starts_with("declare ")) return true;
  }
  return false;
}

}  // namespace finishing

std::span<const std::string_view> intrinsicDeclarationLines() { return finishing::kIntrinsicDeclarations; }

std::string finishModuleText(zir::Module &module) {
  std::string text = finishing::finishRendered(module);
  // The wrappers forward to natives by name, so they go in before the scan for undeclared callees.
  appendMapHelperDefinitions(text);
  appendArrayListHelperDefinitions(text);
  appendRuntimeDeclarations(text);
  return text;
}

std::string finishModuleTextForCompile(zir::Module &module) {
  std::string text = finishing::finishRendered(module);
  appendRuntimeDeclarations(text);
  return text;
}

void normalizeModuleText(std::string &text) {
  zir::Module module = zir::Module::fromText(text);
  std::string finished = finishing::finishRendered(module);
  appendRuntimeDeclarations(finished);
  text = std::move(finished);
}

// Names are copied into the set, so it stays valid when the text changes. Both this and
// parseCallLine take names through readSymbolName, which makes the two comparable.
SymbolNameSet collectDefinedSymbolNames(std::string_view text) {
  SymbolNameSet names;
  finishing::forEachLine(text, [&](std::size_t begin, std::size_t end) {
    const std::size_t start = finishing::skipLineBlanks(text, begin, end);
    const std::string_view rest = text.substr(start, end - start);
    if (!rest.starts_with("declare ") && !rest.starts_with("define ")) return;
    const std::size_t at = rest.find('@');
    if (at == std::string_view::npos) return;
    const std::string_view name = zir::readSymbolName(rest, at);
    if (!name.empty()) names.emplace(name);
  });
  return names;
}

// A line such as "  %r = tail call i8* @zolv_f(i8* %a)" yields returnType "i8*" and callee
// "zolv_f", both views into text. Fields are filled as parsing advances, so info has meaning only
// after a true result.
bool parseCallLine(std::string_view text, std::size_t begin, std::size_t end, CallLineInfo &info) {
  using finishing::isTrimBlank;
  using finishing::skipLineBlanks;
  using finishing::tokenEnd;
  while (begin < end && isTrimBlank(text[begin])) ++begin;
  while (end > begin && isTrimBlank(text[end - 1])) --end;
  if (begin == end) return false;

  std::size_t position = begin;
  if (text[position] == '%') {
    if (position + 1 < end && text[position + 1] == '"') {
      if (end - position < 3) return false;
      // A quoted name may hold blanks or '=', so its closing quote is looked up instead. The
      // search runs over the whole text, and a quote beyond this line has to be rejected.
      const std::size_t quote = text.find('"', position + 2);
      if (quote == std::string_view::npos || quote >= end) return false;
      position = quote + 1;
    } else {
      while (position < end && !zir::isLineBlank(text[position]) && text[position] != '=') ++position;
    }
    position = skipLineBlanks(text, position, end);
    if (position >= end || text[position] != '=') return false;
    ++position;
  }

  position = skipLineBlanks(text, position, end);
  std::size_t wordEnd = tokenEnd(text, position, end);
  std::string_view word = text.substr(position, wordEnd - position);
  if (word == "tail" || word == "musttail" || word == "notail") {
    position = skipLineBlanks(text, wordEnd, end);
    wordEnd = tokenEnd(text, position, end);
    word = text.substr(position, wordEnd - position);
  }
  if (word == "call") info.isInvoke = false;
  else if (word == "invoke") info.isInvoke = true;
  else return false;

  position = skipLineBlanks(text, wordEnd, end);
  if (position >= end) return false;
  const std::size_t typeEnd = tokenEnd(text, position, end);
  if (typeEnd >= end) return false;
  info.returnType = text.substr(position, typeEnd - position);

  const std::size_t at = text.find('@', typeEnd);
  if (at == std::string_view::npos || at >= end) return false;
  // Cutting at end keeps the name inside this line, while starting at 0 keeps the index valid.
  const std::string_view callee = zir::readSymbolName(text.substr(0, end), at);
  if (callee.empty()) return false;
  info.callee = callee;
  return true;
}

std::size_t moduleLevelInsertionPoint(std::string_view text) {
  std::size_t found = std::string_view::npos;
  bool insideFunction = false;
  finishing::forEachLine(text, [&](std::size_t begin, std::size_t end) {
    if (found != std::string_view::npos) return;
    const std::string_view line = text.substr(begin, end - begin);
    const std::size_t start = finishing::skipLineBlanks(line, 0, line.size());
    const std::string_view rest = line.substr(start);
    // The character after "define" is checked so that a longer word beginning with it does not
    // open a function.
    if (rest.starts_with("define") && (rest.size() == 6 || zir::isIrBlank(rest[6]) || rest[6] == '(')) {
      insideFunction = true;
    } else if (insideFunction && rest == "}") {
      insideFunction = false;
    } else if (!insideFunction && line.empty() && end < text.size()) {
      // An empty line: the break of the line before it and its own break.
      if (begin > 0) found = end + 1;
    }
  });
  return found;
}

void appendRuntimeDeclarations(std::string &text) {
  // The shared helpers first: their bodies call the runtime too.
  bindFreshConstructorEntries(text);
  appendSharedHelperDefinitions(text);
  // What the text names is looked for in one walk: the callee families,
  // then the runtime globals (as named and as declared), then the
  // intrinsics' callees.
  std::array<std::string_view, finishing::kRuntimeSymbolPatterns> patterns{};
  std::size_t count = 0;
  for (std::string_view family : finishing::kCalleeFamilies) patterns[count++] = family;
  for (const finishing::RuntimeGlobal &global : finishing::kRuntimeGlobals) patterns[count++] = global.name;
  for (const finishing::RuntimeGlobal &global : finishing::kRuntimeGlobals) patterns[count++] = global.declared;
  for (std::string_view declaration : finishing::kIntrinsicDeclarations)
    patterns[count++] = finishing::calleeOf(declaration);
  std::array<bool, finishing::kRuntimeSymbolPatterns> found{};
  zir::findSymbolTexts(text, patterns, found);
  const auto familyFound = std::span(found).first(std::size(finishing::kCalleeFamilies));
  if (std::find(familyFound.begin(), familyFound.end(), true) == familyFound.end()) return;

  // Taken after the helpers were appended, so their own definitions count as defined.
  const SymbolNameSet defined = collectDefinedSymbolNames(text);
  finishing::PendingRuntimeDeclarations pending;
  const std::string_view view = text;
  finishing::forEachLine(view, [&](std::size_t begin, std::size_t end) {
    // A call names its callee with '@': lines without one are skipped cheaply.
    if (std::char_traits<char>::find(view.data() + begin, end - begin, '@') == nullptr) return;
    CallLineInfo call;
    if (!parseCallLine(view, begin, end, call) || defined.contains(call.callee)) return;
    const std::string_view name = call.callee;
    if (!call.isInvoke && call.returnType == "void" && name.starts_with("__zolv_ctor_")) {
      pending.add(0, name, call.returnType, false);
    } else if (name.starts_with("__zolv_m_") || name.starts_with("zolv_") || name.starts_with("Zolv_")) {
      pending.add(1, name, call.returnType, true);
    } else if (name.starts_with("__zolv_propget_")) {
      pending.add(2, name, call.returnType, true);
    } else if (call.returnType == "void" && name.starts_with("__zolv_propset_")) {
      pending.add(3, name, call.returnType, false);
    }
  });
  // The pending word's offset, the registry's generation, the construction
  // sites' offsets and collector epoch, and the intrinsics, when code uses
  // them undeclared.
  std::string block;
  // The index walks the slots in the order they were filled: 6 to 11 in the loop, where found[at +
  // 6] tells whether the same global is declared, then past 12 to 17 to reach the intrinsics at
  // 18.
  std::size_t at = std::size(finishing::kCalleeFamilies);
  const std::size_t globals = std::size(finishing::kRuntimeGlobals);
  for (std::size_t i = 0; i < globals; ++i, ++at)
    if (found[at] && !found[at + globals]) block.append(finishing::kRuntimeGlobals[i].line);
  at += globals;
  for (std::string_view declaration : finishing::kIntrinsicDeclarations) {
    const std::string_view callee = finishing::calleeOf(declaration);
    // The index advances even for an intrinsic that does not occur, because at++ is evaluated
    // first. A found slot tells that the name occurs, not how, hence the separate look for a
    // "declare" line.
    if (found[at++] && !finishing::declaresIntrinsic(text, callee)) block.append(declaration).push_back('\n');
  }
  if (pending.empty() && block.empty()) return;
  for (const auto &entry : pending.lists[0]) block.append("declare void @").append(entry.name).append("(i8*, ...)\n");
  for (int list : {1, 2})
    for (const auto &entry : pending.lists[list])
      block.append("declare ").append(entry.returnType).append(" @").append(entry.name).append("(...)\n");
  for (const auto &entry : pending.lists[3]) block.append("declare void @").append(entry.name).append("(...)\n");
  block.push_back('\n');

  // The insertion shifts the text and may reallocate it, which ends the use of the views in
  // pending; block already holds copies.
  const std::size_t position = moduleLevelInsertionPoint(text);
  text.insert(position == std::string::npos ? 0 : position, block);
}

}  // namespace zolv::compiler
