// Compiling a document for tools: the whole front end and the IR generation
// of one source text, with LLVM's parser as the last check, and nothing
// emitted or run. The language server reads failures as diagnostic records;
// the compile native calls the check directly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

class Context;
struct DefinitionReuse;

// One failure of a document.
struct CompilerDiagnostic {
  std::int32_t severity = 1;  // always 1 (error)
  std::string errorType;      // "SyntaxError", "TypeError", an explicit type name or "CompilerError"
  std::string message;
  std::string path;           // display path; may be empty
  std::int32_t line = 0;      // 1-based; 0 when unknown
  std::int32_t column = 0;    // 1-based; 0 when unknown
  std::string nearText;       // the token's text; empty when unknown
};

// What earlier successful parses of a document's IR text showed: each
// function definition's text (as a digest) and the global names it uses. A
// definition parsed once parses the same in every module that defines those
// names, as long as the module declares no named types, attribute groups,
// numbered metadata, numbered globals, aliases, address spaces or block
// addresses (a text that does is parsed whole). So a text whose other parts
// (globals, declarations) parse with only its new definitions in full and
// the known ones reduced to declarations parses whole as well.
class IrCheckMemory {
public:
  // The definitions of the last text that parsed.
  std::size_t knownDefinitions() const { return definitions_.size(); }
  // How many checks were answered from the reduced text, and how many
  // parsed the text whole.
  std::uint64_t reducedChecks = 0;
  std::uint64_t wholeChecks = 0;

  // True when the text is known to parse: its reduced form parsed. False
  // when the text must be parsed whole (nothing known, a definition names
  // something the text does not define, a construct outside the rule above,
  // or the reduced text failed: the whole text's parse gives the error).
  bool parsesAsKnown(std::string_view irText);
  // After the whole text parsed: its definitions are the known ones.
  void rememberParsed(std::string_view irText);
  void forget() { definitions_.clear(); }

  struct Known {
    std::array<std::uint64_t, 2> digest{};
    std::vector<std::string> names;  // the global names the definition uses, sorted
  };

private:
  std::unordered_map<std::string, Known> definitions_;
};

// Definitions a tool's compile may leave out (DefinitionReuse of
// compiler/codegen/statements), offered with the declaration fingerprint
// they compiled under: they are left out only when the document, parsed and
// typed, has that fingerprint. The compile reports the fingerprint it found.
struct DefinitionReuseOffer {
  DefinitionReuse *reuse = nullptr;  // null: every definition is written
  std::uint64_t knownFingerprint = 0;
  bool typed = false;                // set once the document is parsed and typed
  std::uint64_t fingerprint = 0;     // its declarationFingerprint then
  bool applied = false;              // the reuse was in force
};

// Compiles text as the document at documentPath (under a new child of
// parentContext when one is given) up to LLVM's parse of the finished IR
// text. Throws CompilerException for compiler errors, std::runtime_error
// "Invalid ZIR module: ..." for an inconsistent module and std::runtime_error
// with LLVM's rendered diagnostic when LLVM rejects the text. documentPath
// stays registered as an in-memory source holding text.
// With a memory, LLVM's parse may be answered from it (the same outcome:
// a text the memory cannot vouch for is parsed whole).
// With an offer, definitions may be left out as it says (the text then only
// checks the rest).
void compileUnitToIrText(const std::string &documentPath, const std::string &text,
                         const std::shared_ptr<Context> &parentContext, IrCheckMemory *memory = nullptr,
                         DefinitionReuseOffer *offer = nullptr);

// compileUnitToIrText inside the thread's generated-source scope (generic
// instances made for the document stay in memory): no record when the
// document compiles, else the one failure. Exceptions not derived from
// std::exception pass through.
std::vector<CompilerDiagnostic> collectCompilerDiagnostics(const std::string &documentPath, const std::string &text,
                                                           const std::shared_ptr<Context> &parentContext,
                                                           IrCheckMemory *memory = nullptr,
                                                           DefinitionReuseOffer *offer = nullptr);

// The parse of finished IR text as compileUnitToIrText's last step: it
// throws what the whole text's parse throws, and returns when it parses.
void checkIrText(const std::string &irText, IrCheckMemory *memory);

} // namespace zolv::compiler
