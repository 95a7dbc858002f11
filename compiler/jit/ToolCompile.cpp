// compileUnitToIrText and collectCompilerDiagnostics.
#include "compiler/jit/ToolCompile.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/DefinitionReuse.h"
#include "compiler/context/Context.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/NativeBoolBridge.h"
#include "compiler/jit/ObjectEmission.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/xxhash.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

namespace zolv::compiler {

namespace tool_compile_detail {

// The thread's generated-source scope, entered for one diagnostic run and
// left on every way out.
struct GeneratedSourceScope {
  GeneratedSourceScope() { ++generatedSourceScopeDepth(); }
  ~GeneratedSourceScope() { --generatedSourceScopeDepth(); }
  GeneratedSourceScope(const GeneratedSourceScope &) = delete;
  GeneratedSourceScope &operator=(const GeneratedSourceScope &) = delete;
};

CompilerDiagnostic diagnosticOf(const CompilerException &error) {
  CompilerDiagnostic record;
  if (error.kind() == CompilerException::SyntaxErrorKind) {
    record.errorType = "SyntaxError";
  } else if (error.kind() == CompilerException::TypeErrorKind) {
    record.errorType = "TypeError";
  } else {
    record.errorType = error.errorTypeName().empty() ? std::string("CompilerError") : error.errorTypeName();
  }
  record.message = error.message().empty() ? std::string(error.what()) : error.message();
  if (error.hasPosition()) {
    record.path = error.displayPath();
    record.line = error.line();
    record.column = error.column();
    record.nearText = error.shownNearText();
    return record;
  }
  // Without a position: the first frame that names a file and a line.
  for (const CompilerException::Frame &frame : error.frames()) {
    if (frame.displayPath.empty() || frame.line <= 0) continue;
    record.path = frame.displayPath;
    record.line = frame.line;
    record.column = frame.column;
    break;
  }
  return record;
}

// ---- The IR text's parts ---------------------------------------------------------------

// One function definition of an IR text: from its "define" line to the
// line "}" that closes it.
struct DefinitionPart {
  std::string_view name;
  std::string_view text;  // the lines, each with its line feed
};

// The text cut into lines outside definitions and definitions, in order.
// False when the text has a shape the reduced check does not vouch for.
struct IrTextParts {
  std::vector<std::string_view> pieces;  // a definition's piece is its text
  std::vector<std::size_t> definitionPieces;
  std::vector<DefinitionPart> definitions;
  std::unordered_set<std::string_view> definedNames;  // by the globals, declarations and definitions
};

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '$' ||
         c == '.' || c == '_';
}

// The global name at text[at] (just after an "@"): a plain name, or a quoted
// one without escapes; empty when it is neither (a numbered global included).
std::string_view globalNameAt(std::string_view text, std::size_t at, std::size_t &end) {
  end = at;
  if (at >= text.size()) return {};
  if (text[at] == '"') {
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view quoted = text.substr(at, close + 1 - at);
    if (quoted.find('\\') != std::string_view::npos) return {};
    end = close + 1;
    return quoted;
  }
  if (text[at] >= '0' && text[at] <= '9') return {};
  while (end < text.size() && isNameByte(text[end])) ++end;
  return text.substr(at, end - at);
}

// Every global name the text uses, sorted, each once; false when one is not
// a plain or quoted name.
bool namesUsedBy(std::string_view text, std::vector<std::string> &names) {
  names.clear();
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t end = 0;
    const std::string_view name = globalNameAt(text, at + 1, end);
    if (name.empty()) return false;
    names.emplace_back(name);
    at = end - 1;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return true;
}

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool splitIrText(std::string_view text, IrTextParts &parts) {
  // Constructs whose meaning reaches across the module's parts.
  // (A skipping search: the words' first letters are everywhere in IR text.)
  for (std::string_view word : {"blockaddress", "addrspace", " alias ", " ifunc "}) {
    if (std::search(text.begin(), text.end(), std::boyer_moore_horspool_searcher(word.begin(), word.end())) !=
        text.end())
      return false;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lineEnd = text.find('\n', at);
    lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    const std::string_view line = text.substr(at, lineEnd - at);
    if (!startsWith(line, "define ")) {
      // Named types, metadata, summaries, attribute groups and module-level
      // assembly are the module's, not one definition's.
      for (std::string_view head : {"%", "!", "^", "#", "attributes ", "module ", "uselistorder"}) {
        if (startsWith(line, head)) return false;
      }
      parts.pieces.push_back(line);
      if (startsWith(line, "@")) {
        std::size_t end = 0;
        const std::string_view name = globalNameAt(line, 1, end);
        if (name.empty()) return false;
        parts.definedNames.insert(name);
      } else if (startsWith(line, "declare ")) {
        const std::size_t sign = line.find('@');
        std::size_t end = 0;
        const std::string_view name = sign == std::string_view::npos ? std::string_view() : globalNameAt(line, sign + 1, end);
        if (name.empty()) return false;
        parts.definedNames.insert(name);
      }
      at = lineEnd;
      continue;
    }
    // A definition: its header ends in "{", its last line is "}".
    std::string_view header = line;
    while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.remove_suffix(1);
    if (header.empty() || header.back() != '{' || header.find(" comdat") != std::string_view::npos) return false;
    const std::size_t sign = header.find('@');
    std::size_t nameEnd = 0;
    const std::string_view name = sign == std::string_view::npos ? std::string_view() : globalNameAt(header, sign + 1, nameEnd);
    if (name.empty() || !parts.definedNames.insert(name).second) return false;
    std::size_t search = at;
    std::size_t end = 0;
    for (;;) {
      const std::size_t feed = text.find("\n}", search);
      if (feed == std::string_view::npos) return false;
      const std::size_t after = feed + 2;
      if (after == text.size() || text[after] == '\n') {
        end = after == text.size() ? after : after + 1;
        break;
      }
      search = feed + 1;
    }
    parts.definitionPieces.push_back(parts.pieces.size());
    parts.pieces.push_back(text.substr(at, end - at));
    parts.definitions.push_back(DefinitionPart{name, text.substr(at, end - at)});
    at = end;
  }
  return true;
}

std::array<std::uint64_t, 2> digestOf(std::string_view text) {
  const llvm::XXH128_hash_t hash = llvm::xxh3_128bits(
      llvm::ArrayRef<std::uint8_t>(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
  return {hash.low64, hash.high64};
}

} // namespace tool_compile_detail

bool IrCheckMemory::parsesAsKnown(std::string_view irText) {
  using namespace tool_compile_detail;
  if (definitions_.empty()) return false;
  IrTextParts parts;
  if (!splitIrText(irText, parts)) return false;
  // Which definitions are known; the others are parsed in full.
  std::vector<bool> known(parts.definitions.size(), false);
  std::vector<std::array<std::uint64_t, 2>> digests(parts.definitions.size());
  for (std::size_t i = 0; i < parts.definitions.size(); ++i) {
    const DefinitionPart &definition = parts.definitions[i];
    digests[i] = digestOf(definition.text);
    const auto found = definitions_.find(std::string(definition.name));
    if (found == definitions_.end() || found->second.digest != digests[i]) continue;
    // A known definition parses again where every name it uses is defined.
    for (const std::string &name : found->second.names) {
      if (parts.definedNames.count(name) == 0) return false;
    }
    known[i] = true;
  }
  // The reduced text: the known definitions as declarations.
  std::string reduced;
  reduced.reserve(irText.size() / 8);
  std::size_t nextDefinition = 0;
  for (std::size_t piece = 0; piece < parts.pieces.size(); ++piece) {
    if (nextDefinition < parts.definitionPieces.size() && parts.definitionPieces[nextDefinition] == piece) {
      const std::size_t i = nextDefinition++;
      if (known[i]) {
        reduced += "declare void @";
        reduced += parts.definitions[i].name;
        reduced += "()\n";
        continue;
      }
    }
    reduced += parts.pieces[piece];
  }
  {
    llvm::LLVMContext context;
    try {
      (void)parseGeneratedIr(reduced, context);
    } catch (const std::exception &) {
      return false;
    }
  }
  // Every definition of this text is now known.
  std::unordered_map<std::string, Known> next;
  next.reserve(parts.definitions.size());
  for (std::size_t i = 0; i < parts.definitions.size(); ++i) {
    const std::string name(parts.definitions[i].name);
    if (known[i]) {
      next.emplace(name, std::move(definitions_[name]));
      continue;
    }
    Known entry;
    entry.digest = digests[i];
    if (!namesUsedBy(parts.definitions[i].text, entry.names)) {
      definitions_.clear();
      ++reducedChecks;
      return true;
    }
    next.emplace(name, std::move(entry));
  }
  definitions_ = std::move(next);
  ++reducedChecks;
  return true;
}

void IrCheckMemory::rememberParsed(std::string_view irText) {
  using namespace tool_compile_detail;
  ++wholeChecks;
  definitions_.clear();
  IrTextParts parts;
  if (!splitIrText(irText, parts)) return;
  std::unordered_map<std::string, Known> next;
  next.reserve(parts.definitions.size());
  for (const DefinitionPart &definition : parts.definitions) {
    Known entry;
    entry.digest = digestOf(definition.text);
    if (!namesUsedBy(definition.text, entry.names)) return;
    next.emplace(std::string(definition.name), std::move(entry));
  }
  definitions_ = std::move(next);
}

void checkIrText(const std::string &irText, IrCheckMemory *memory) {
  if (memory != nullptr && memory->parsesAsKnown(irText)) return;
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> parsed = parseGeneratedIr(irText, llvmContext);
  bridgeNativeBoolAbi(*parsed);
  if (memory != nullptr) memory->rememberParsed(irText);
}

void compileUnitToIrText(const std::string &documentPath, const std::string &text,
                         const std::shared_ptr<Context> &parentContext, IrCheckMemory *memory,
                         DefinitionReuseOffer *offer) {
  // Target, string constants, the document's text for every reader.
  initializeNativeTargetOnce();
  currentStringConstantPool().clear();
  registerInMemorySourceText(documentPath, text);

  // Tokens and tree, under a child of the parent context when given.
  auto tokenizer = makeTokenizerFromText(std::make_shared<const std::string>(text), documentPath);
  std::unique_ptr<TreeGenerator> parser;
  if (parentContext) {
    auto context = std::make_shared<Context>(parentContext);
    context->setSourcePath(documentPath);
    parser = std::make_unique<TreeGenerator>(documentPath, tokenizer, context, /*derive=*/false);
  } else {
    parser = std::make_unique<TreeGenerator>(documentPath, tokenizer);
  }
  parser->generateTree();
  const auto file = std::dynamic_pointer_cast<FileNode>(parser->root);
  if (!file) throw std::runtime_error("The parser produced no file node for " + documentPath);

  // The definitions known to compile under the same declarations.
  DefinitionReuse *reuse = nullptr;
  if (offer != nullptr) {
    offer->fingerprint = declarationFingerprint(file->children, file->context);
    offer->typed = true;
    offer->applied = offer->reuse != nullptr && offer->fingerprint == offer->knownFingerprint;
    if (offer->applied) reuse = offer->reuse;
  }

  // The module text, validated while it is finished.
  zir::Module module;
  {
    const DefinitionReuseScope reuseScope(reuse);
    zir::ModuleOutputStream stream(module);
    writeUnitIrText(*file, stream);
    stream.finish();
  }
  const std::string irText = finishModuleText(module);

  // LLVM's parser as the last check; its diagnostic is the error.
  checkIrText(irText, memory);
}

std::vector<CompilerDiagnostic> collectCompilerDiagnostics(const std::string &documentPath, const std::string &text,
                                                           const std::shared_ptr<Context> &parentContext,
                                                           IrCheckMemory *memory, DefinitionReuseOffer *offer) {
  using namespace tool_compile_detail;
  std::vector<CompilerDiagnostic> diagnostics;
  const GeneratedSourceScope scope;
  try {
    compileUnitToIrText(documentPath, text, parentContext, memory, offer);
  } catch (const CompilerException &error) {
    diagnostics.push_back(diagnosticOf(error));
  } catch (const std::exception &error) {
    CompilerDiagnostic record;
    record.errorType = "CompilerError";
    const char *what = error.what();
    record.message = what != nullptr ? std::string(what) : std::string("Unknown compiler error");
    record.path = documentPath;
    diagnostics.push_back(std::move(record));
  }
  return diagnostics;
}

} // namespace zolv::compiler
