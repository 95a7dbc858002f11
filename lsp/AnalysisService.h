// The language server's one way into the compiler: the editor's texts kept
// in the in-memory source registry, the workspace roots and the source roots
// of documents on the class path, the per-document caches of later analyses,
// and the diagnostics of a document.
#pragma once

#include "lsp/CompletionCandidate.h"

#include "compiler/jit/ToolCompile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {
struct CompilerDiagnostic;
class Context;
class FileNode;
class Token;
class Tokenizer;
} // namespace zolv::compiler

namespace zolv::lsp {

struct CompletionResult;
struct ImportTarget;

// The last text analysed for a position in a document (the document with its
// cursor line patched), its tree and the Context of the cursor line.
struct PositionContextEntry {
  std::string analysedText;
  std::shared_ptr<compiler::FileNode> tree;    // may be null
  std::shared_ptr<compiler::Context> context;  // may be null
};

// A document's text as last parsed whole, and its tree.
struct DocumentTreeEntry {
  std::string text;
  std::shared_ptr<compiler::FileNode> tree;
};

// One diagnostic of a document, its range in client positions (lines from 0,
// UTF-16 units); (0, 0) to (0, 1) when its place is not in the document.
struct DocumentDiagnostic {
  bool isError = true;
  std::string code;  // the error type name
  std::string message;
  std::int32_t startLine = 0;
  std::int32_t startCharacter = 0;
  std::int32_t endLine = 0;
  std::int32_t endCharacter = 1;
};

// The diagnostics of a document's text as they were last computed, and the
// analysis generation they were computed under.
struct DocumentDiagnosticsEntry {
  std::string text;
  std::uint64_t generation = 0;
  std::vector<DocumentDiagnostic> diagnostics;
};

// The last analysis of a document that found no fault: its text, the
// declaration fingerprint of that text, the analysis generation and the
// count of the document's own text changes it was made under.
struct CleanAnalysisEntry {
  std::string text;
  std::uint64_t fingerprint = 0;
  std::uint64_t generation = 0;
  std::uint64_t ownTextChanges = 0;
};

// Where a declaration lies: the file, and the range of its name in client
// positions (lines from 0, UTF-16 units). An empty path is no location.
struct DefinitionLocation {
  std::string path;
  std::int32_t startLine = 0;
  std::int32_t startCharacter = 0;
  std::int32_t endLine = 0;
  std::int32_t endCharacter = 0;
};

class AnalysisService {
public:
  // Keyed by document path, byte for byte.
  std::unordered_map<std::string, PositionContextEntry> positionContexts;
  std::unordered_map<std::string, DocumentTreeEntry> documentTrees;
  // The sorted member candidates of one receiver, keyed by the cursor
  // Context's id, the receiver type, "static" or "instance" and the current
  // class; emptied whenever a new text is analysed, and when a new text is
  // registered but for the lists of the changed document's own position
  // analysis, which stays.
  std::unordered_map<std::string, std::vector<CompletionCandidate>> memberCandidates;
  // How many completions memberCandidates answered, and how many collected a list.
  std::uint64_t memberCandidateHits = 0;
  std::uint64_t memberCandidateCollections = 0;
  // How many position analyses were answered by positionContexts, and how
  // many parsed the patched document.
  std::uint64_t positionContextHits = 0;
  std::uint64_t positionContextParses = 0;
  // Set by each analysis that parsed or compiled a document: the memory it
  // freed is still the process's until the heap is released (the server
  // does that once no message waits).
  bool heapReleaseDue = false;
  // The roots of the last initialisation as given, duplicates included.
  std::vector<std::string> workspaceRootTexts;
  // Normalised roots, no two alike; they also gain the source roots of documents.
  std::vector<std::filesystem::path> workspaceRoots;
  std::vector<std::string> knownPackages;
  bool packagesStale = true;
  // Raised whenever what an analysis reads may have changed: a document's
  // text as the compiler sees it, a file on disk, the class path. Keyed by
  // document path, diagnosticsCache answers again while a document's text
  // and this number are what they were.
  std::uint64_t analysisGeneration = 1;
  std::unordered_map<std::string, DocumentDiagnosticsEntry> diagnosticsCache;
  // Keyed by document path: what the last parses of its IR text showed, so
  // that an edit's diagnostics parse the definitions it changed, not all.
  std::unordered_map<std::string, compiler::IrCheckMemory> irCheckMemories;
  // Keyed by document path: its last analysis without a fault, and how often
  // its text has changed. While everything else an analysis reads stayed
  // (the generation moved by the document's own changes alone), the next
  // analysis leaves out the IR of every function and method that compiled
  // then, when the edit changed only bodies that other definitions do not
  // read (linesOfUnchangedDefinitions) and the declarations, once typed, are
  // those of that analysis.
  std::unordered_map<std::string, CleanAnalysisEntry> cleanAnalyses;
  std::unordered_map<std::string, std::uint64_t> ownTextChanges;
  // How many analyses left definitions out, and how many definitions.
  std::uint64_t reusingAnalyses = 0;
  std::uint64_t definitionsLeftOut = 0;

  // Replaces the workspace roots; every non-empty one joins the class path.
  void setWorkspaceRoots(const std::vector<std::string> &roots);
  // Appends the normalised path unless a root of the same normal form is there.
  void addWorkspaceRoot(const std::filesystem::path &root);
  // addWorkspaceRoot and the class path for each; the class loader's thread
  // caches are reset once when the class path grew.
  void addRoots(const std::vector<std::filesystem::path> &roots);
  // The workspace roots and the source root the document's package implies.
  void updateDocumentRoots(const std::string &path, const std::string &text);
  // Makes the text the document's in-memory source; when it differed, the
  // resolution caches and the document's cached analyses are dropped.
  void syncDocument(const std::string &path, const std::string &text);
  // After the document's text changed: every cached analysis but the
  // document's own position analysis (and the member lists of its Context)
  // is forgotten.
  void keepOnlyPositionAnalysisOf(const std::string &path);
  // Forgets the document's analyses and its in-memory source.
  void closeDocument(const std::string &path);
  // Before an analysis: the source files (not the standard library's, not
  // the texts held in memory) that another process changed, created or
  // removed since the compiler's caches read them are read again, and every
  // analysis built on them is dropped; true when there was such a file.
  bool refreshChangedSources();
  // The files the client reports created, changed or deleted (watched-file
  // events): unless each is a document held in memory, the compiler's
  // source caches and every analysis start again.
  void forgetChangedFiles(const std::vector<std::string> &paths);

  // The Context in force on the cursor line (start and end are its byte
  // offsets): the document parsed with the line replaced by a placeholder
  // statement, or inside a query's clause block by a complete clause (then
  // fromQuery is set). Null when there is none; a parse that fails twice throws.
  std::shared_ptr<compiler::Context> positionContext(const std::string &path, const std::string &text,
                                                     std::size_t lineStart, std::size_t lineEnd,
                                                     bool *fromQuery = nullptr);
  // The text parsed whole as the file at path, reused while the text is unchanged.
  std::shared_ptr<compiler::FileNode> documentTree(const std::string &path, const std::string &text);
  // The declaration of the identifier at the position; an empty path when
  // none is found or the search fails.
  DefinitionLocation findDefinition(const std::string &path, const std::string &text, std::int32_t line,
                                    std::int32_t character);

  // The next segments of the known packages under the import line's path.
  CompletionResult packageCompletions(const ImportTarget &target);
  // knownPackages, scanned again from the standard library and the
  // workspace roots when the roots changed.
  const std::vector<std::string> &listKnownPackages();

  // The document's compile failures (none or one), placed in its text.
  std::vector<DocumentDiagnostic> documentDiagnostics(const std::string &path, const std::string &text);
};

std::unique_ptr<AnalysisService> createAnalysisService();

// The start of every memberCandidates key of lists collected in the Context.
std::string memberCandidateKeyPrefix(const compiler::Context &context);

// The dotted name of a "package" declaration at the start of a source
// (comments and line breaks before it passed over), or empty.
std::string readPackageDeclaration(compiler::Tokenizer &tokenizer);
// readPackageDeclaration of the text; empty when the text does not tokenize.
std::string declaredPackageOf(const std::string &path, const std::string &text);
// Whether the line declares the package or a type (class, interface, enum,
// annotation): only words, modifiers and annotations, before the keyword.
bool declaresTypeOrPackage(std::string_view line);
// The lines of the text that declare its package and its types, as written,
// each ended by a line feed.
std::string declarationHeaders(std::string_view text);

// UTF-16 units of the first min(count, length) bytes of UTF-8 text, as a
// client decodes them (each ill-formed part is one U+FFFD); a sequence that
// the count cuts off counts one unit a byte.
std::uint32_t utf16LengthOfPrefix(const char *bytes, std::size_t length, std::size_t count);

// Places a compiler position (line and byte column from 1, the text of the
// token at the fault) in the text; a line that does not exist keeps the
// diagnostic's range.
void placeDiagnosticRange(DocumentDiagnostic &diagnostic, std::string_view text, std::int32_t line,
                          std::int32_t column, std::string_view nearText);

// The diagnostic of one compiler record for the document at path with text:
// placed in the text when the record names the document (or no file), else
// at the document's start with the other file's place before its message.
DocumentDiagnostic diagnosticFromRecord(const compiler::CompilerDiagnostic &record, const std::string &path,
                                        std::string_view text);

} // namespace zolv::lsp
