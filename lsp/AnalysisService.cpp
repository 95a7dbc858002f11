#include "lsp/AnalysisService.h"

#include "lsp/BodyEdits.h"
#include "lsp/Documents.h"

#include "compiler/base/Settings.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/base/Token.h"
#include "compiler/base/Utf8.h"
#include "compiler/codegen/statements/DefinitionReuse.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/jit/ToolCompile.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/syntax/Tokenizer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>
#include <utility>

namespace zolv::lsp {

namespace fs = std::filesystem;

namespace {

// The form two roots are compared in: lexically normal, "/" separated.
std::string rootKey(const fs::path &root) { return compiler::lexicallyNormal(root).generic_string(); }

fs::path normalisedRoot(const fs::path &root) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(root, error);
  if (!error) return result;
  error.clear();
  result = fs::absolute(root, error);
  if (!error) return result;
  return compiler::lexicallyNormal(root);
}

// The tokenizer may read a dotted name as one identifier: "a." and "a..b"
// name no package.
bool hasEmptySegment(std::string_view name) {
  return name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos;
}

bool isSkippedToken(const compiler::TokenPtr &token) {
  return token->type == compiler::TokenTypes::COMMENT || token->type == compiler::TokenTypes::LINE_RETURN;
}

// After files changed behind the compiler's back: every cache of the class
// loader and of the source layer starts again (the loader's process-wide
// class maps, the class-path index, file texts, statuses and listings), and
// the thread's generic method specialisations, made from the old texts, and
// the records of generic instances, which name the old texts' parameters.
void resetSourceCaches() {
  compiler::ClassLoader::resetSharedSourceMaps();
  compiler::ClassLoader::resetGenericInstanceRecords();
  compiler::ClassLoader::resetThreadCaches();
  compiler::ClassLoader::resetResolutionCaches();
  compiler::resetGenericMethodCaches();
}

} // namespace

bool declaresTypeOrPackage(std::string_view line) {
  // Words (modifiers, annotations) up to the keyword; anything else first is
  // no declaration.
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    if (end < line.size() && line[end] == '@') ++end;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_')) ++end;
    if (end == at) return false;
    const std::string_view word = line.substr(at, end - at);
    if (word == "package" || word == "class" || word == "interface" || word == "enum" || word == "annotation") {
      return true;
    }
    if (end < line.size() && line[end] != ' ' && line[end] != '\t') return false;
    at = end;
  }
}

std::string declarationHeaders(std::string_view text) {
  std::string headers;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (declaresTypeOrPackage(line)) {
      headers.append(line);
      headers += '\n';
    }
    start = end + 1;
  }
  return headers;
}

std::unique_ptr<AnalysisService> createAnalysisService() { return std::make_unique<AnalysisService>(); }

std::string memberCandidateKeyPrefix(const compiler::Context &context) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(&context)) + "\n";
}

void AnalysisService::setWorkspaceRoots(const std::vector<std::string> &roots) {
  workspaceRootTexts = roots;
  workspaceRoots.clear();
  knownPackages.clear();
  packagesStale = true;
  std::vector<fs::path> paths;
  paths.reserve(roots.size());
  for (const std::string &root : roots) paths.emplace_back(root);
  addRoots(paths);
}

void AnalysisService::addWorkspaceRoot(const fs::path &root) {
  if (root.empty()) return;
  fs::path normalised = normalisedRoot(root);
  const std::string key = rootKey(normalised);
  for (const fs::path &known : workspaceRoots) {
    if (rootKey(known) == key) return;
  }
  workspaceRoots.push_back(std::move(normalised));
  packagesStale = true;
}

void AnalysisService::addRoots(const std::vector<fs::path> &roots) {
  bool classPathGrew = false;
  for (const fs::path &root : roots) {
    addWorkspaceRoot(root);
    if (!root.empty() && compiler::settings().addClassPathRoot(root.string())) classPathGrew = true;
  }
  if (!classPathGrew) return;
  compiler::ClassLoader::resetThreadCaches();
  // A class may now be found elsewhere: no kept analysis stands, not even
  // the one of a document whose cursor line alone changed.
  positionContexts.clear();
  documentTrees.clear();
  memberCandidates.clear();
  ++analysisGeneration;
}

void AnalysisService::updateDocumentRoots(const std::string &path, const std::string &text) {
  std::vector<fs::path> candidates;
  candidates.reserve(workspaceRootTexts.size() + 1);
  for (const std::string &root : workspaceRootTexts) candidates.emplace_back(root);
  const std::string package = declaredPackageOf(path, text);
  if (!package.empty()) {
    fs::path sourceRoot = compiler::packageSourceRoot(path, package);
    if (!sourceRoot.empty()) candidates.push_back(std::move(sourceRoot));
  }
  addRoots(candidates);
}

void AnalysisService::syncDocument(const std::string &path, const std::string &text) {
  updateDocumentRoots(path, text);
  const auto registered = compiler::findInMemorySource(path);
  if (registered && registered->text == text) return;
  // A package line or a type's header line that changed moves the document's
  // classes to other names, or to none: the class loader's maps of where each
  // class lives, and what it declares, are of the old text.
  const std::string before = declarationHeaders(registered ? registered->text : readFileText(path));
  if (before != declarationHeaders(text)) {
    resetSourceCaches();
  } else {
    // The generic method specialisations are found again by owner, name and
    // type arguments, and their copies cut from the text at the lines the
    // declarations had: any edit may have moved or rewritten the document's
    // generic methods, its imports, or the classes a copy was typed with.
    compiler::resetGenericMethodCaches();
  }
  compiler::ClassLoader::resetResolutionCaches();
  compiler::registerInMemorySourceText(path, text);
  ++ownTextChanges[path];
  // Any other document's trees and Contexts may have read this one, and its
  // own whole tree is of its old text. Its position analysis read a patched
  // copy, compared byte for byte with the copy the next request makes, and
  // the other documents as they still are: it stays, and with it the member
  // lists collected in its Context.
  keepOnlyPositionAnalysisOf(path);
  documentTrees.clear();
  ++analysisGeneration;
}

void AnalysisService::keepOnlyPositionAnalysisOf(const std::string &path) {
  const auto own = positionContexts.find(path);
  if (own == positionContexts.end() || !own->second.context) {
    positionContexts.clear();
    memberCandidates.clear();
    return;
  }
  PositionContextEntry kept = std::move(own->second);
  positionContexts.clear();
  // A member list's key starts with the id of the Context it was collected
  // in; the kept entry holds that Context, so the id names no other.
  const std::string prefix = memberCandidateKeyPrefix(*kept.context);
  std::erase_if(memberCandidates, [&](const auto &entry) { return !entry.first.starts_with(prefix); });
  positionContexts.emplace(path, std::move(kept));
}

void AnalysisService::closeDocument(const std::string &path) {
  memberCandidates.clear();
  positionContexts.clear();
  documentTrees.clear();
  diagnosticsCache.erase(path);
  irCheckMemories.erase(path);
  cleanAnalyses.erase(path);
  compiler::removeInMemorySource(path);
  ++analysisGeneration;
}

bool AnalysisService::refreshChangedSources() {
  // Texts in memory (the client's documents) stand for their files; the
  // standard library and the generated sources of the caches change only
  // through this process, which reports its own writes.
  const std::vector<std::string> changed =
      compiler::SourceManager::instance().keysChangedOnDisk([](const std::string &key) {
        return compiler::isCacheStableSource(std::string_view(key)) || compiler::findInMemorySource(key) != nullptr;
      });
  if (changed.empty()) return false;
  resetSourceCaches();
  positionContexts.clear();
  documentTrees.clear();
  memberCandidates.clear();
  ++analysisGeneration;
  return true;
}

void AnalysisService::forgetChangedFiles(const std::vector<std::string> &paths) {
  // A document the client holds is read from memory, saved or not.
  const bool anyOnDisk = std::any_of(paths.begin(), paths.end(), [](const std::string &path) {
    return !path.empty() && compiler::findInMemorySource(path) == nullptr;
  });
  if (!anyOnDisk) return;
  resetSourceCaches();
  positionContexts.clear();
  documentTrees.clear();
  memberCandidates.clear();
  ++analysisGeneration;
}

std::string readPackageDeclaration(compiler::Tokenizer &tokenizer) {
  using compiler::TokenTypes;
  compiler::TokenPtr token = tokenizer.nextToken();
  while (token && isSkippedToken(token)) token = tokenizer.nextToken();
  if (!token || token->type != TokenTypes::KEYWORD || token->text != "package") return {};
  token = tokenizer.nextToken();
  if (!token || token->type != TokenTypes::IDENTIFIER) return {};
  std::string name = token->text;
  for (;;) {
    const compiler::TokenPtr next = tokenizer.peekToken();
    if (!next || next->type != TokenTypes::OPERATOR || next->text != ".") return hasEmptySegment(name) ? "" : name;
    tokenizer.nextToken();
    token = tokenizer.nextToken();
    if (!token || token->type != TokenTypes::IDENTIFIER) return {};
    name += '.';
    name += token->text;
  }
}

std::string declaredPackageOf(const std::string &path, const std::string &text) {
  try {
    compiler::Tokenizer tokenizer(std::make_shared<const std::string>(text), path);
    return readPackageDeclaration(tokenizer);
  } catch (const std::exception &) {
    return {};
  }
}

std::uint32_t utf16LengthOfPrefix(const char *bytes, std::size_t length, std::size_t count) {
  const std::string_view prefix(bytes, std::min(count, length));
  const std::size_t whole = utf8::lengthWithoutCutSequence(prefix);
  return static_cast<std::uint32_t>(utf8::utf16Length(prefix.substr(0, whole)) + (prefix.size() - whole));
}

void placeDiagnosticRange(DocumentDiagnostic &diagnostic, std::string_view text, std::int32_t line,
                          std::int32_t column, std::string_view nearText) {
  // The start of the line, when it exists.
  std::size_t lineStart = 0;
  std::int32_t lineIndex = 0;
  if (line > 0) {
    lineIndex = line - 1;
    for (std::int32_t passed = 0; passed < lineIndex; ++passed) {
      const std::size_t feed = text.find('\n', lineStart);
      if (feed == std::string_view::npos) return;
      lineStart = feed + 1;
    }
  }
  // Its bytes, without a carriage return that ends it.
  std::size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  if (lineEnd > lineStart && text[lineEnd - 1] == '\r') --lineEnd;
  const char *lineBytes = text.data() + lineStart;
  const std::size_t lineLength = lineEnd - lineStart;
  // The first line of the token at the fault, at least one unit wide.
  diagnostic.startLine = lineIndex;
  diagnostic.endLine = lineIndex;
  std::size_t start = std::min<std::size_t>(column >= 1 ? static_cast<std::size_t>(column - 1) : 0, lineLength);
  std::size_t width = 1;
  if (!nearText.empty()) {
    width = std::min(nearText.find_first_of("\r\n"), nearText.size());
    if (width == 0) width = 1;
  }
  // Both ends fall between characters: a range that ended inside one (a byte
  // of a character's encoding, half of a UTF-16 pair) is no place a client
  // can show.
  std::size_t end = std::min(start + width, lineLength);
  while (start > 0 && utf8::isContinuationByte(static_cast<unsigned char>(lineBytes[start]))) --start;
  while (end < lineLength && utf8::isContinuationByte(static_cast<unsigned char>(lineBytes[end]))) ++end;
  diagnostic.startCharacter = static_cast<std::int32_t>(utf16LengthOfPrefix(lineBytes, lineLength, start));
  diagnostic.endCharacter = static_cast<std::int32_t>(utf16LengthOfPrefix(lineBytes, lineLength, end));
  if (diagnostic.endCharacter <= diagnostic.startCharacter) diagnostic.endCharacter = diagnostic.startCharacter + 1;
}

namespace {

// Whether a diagnostic's path names the document itself.
bool namesDocument(const std::string &recordPath, const std::string &documentPath) {
  return recordPath.empty() || recordPath == documentPath || recordPath == compiler::displaySourcePath(documentPath) ||
         compiler::lexicallyNormalText(recordPath) == compiler::lexicallyNormalText(documentPath);
}

} // namespace

DocumentDiagnostic diagnosticFromRecord(const compiler::CompilerDiagnostic &record, const std::string &path,
                                        std::string_view text) {
  DocumentDiagnostic diagnostic;
  diagnostic.isError = record.severity == 1;
  diagnostic.code = record.errorType;
  if (namesDocument(record.path, path)) {
    diagnostic.message = record.message;
    placeDiagnosticRange(diagnostic, text, record.line, record.column, record.nearText);
    return diagnostic;
  }
  // A fault in another file (a class the document uses): its place in that
  // file leads the message; the range stays at the document's start.
  diagnostic.message = record.path;
  if (record.line > 0) diagnostic.message += ":" + std::to_string(record.line);
  if (record.line > 0 && record.column > 0) diagnostic.message += ":" + std::to_string(record.column);
  diagnostic.message += ": " + record.message;
  return diagnostic;
}

std::vector<DocumentDiagnostic> AnalysisService::documentDiagnostics(const std::string &path,
                                                                     const std::string &text) {
  syncDocument(path, text);
  // The same text in the same state of everything else: the same answer.
  if (const auto cached = diagnosticsCache.find(path); cached != diagnosticsCache.end() &&
                                                        cached->second.generation == analysisGeneration &&
                                                        cached->second.text == text) {
    return cached->second.diagnostics;
  }
  const std::uint64_t generation = analysisGeneration;
  const std::uint64_t ownChanges = ownTextChanges[path];
  heapReleaseDue = true;
  // The definitions that compiled in the last clean analysis and that the
  // edit since left as they were.
  compiler::DefinitionReuse reuse;
  compiler::DefinitionReuseOffer offer;
  if (const auto clean = cleanAnalyses.find(path);
      clean != cleanAnalyses.end() &&
      generation - clean->second.generation == ownChanges - clean->second.ownTextChanges) {
    reuse.reusableLines = linesOfUnchangedDefinitions(clean->second.text, text);
    if (!reuse.reusableLines.empty()) {
      reuse.sourceName = path;
      offer.reuse = &reuse;
      offer.knownFingerprint = clean->second.fingerprint;
    }
  }
  const std::vector<compiler::CompilerDiagnostic> records =
      compiler::collectCompilerDiagnostics(path, text, nullptr, &irCheckMemories[path], &offer);
  if (offer.applied) {
    ++reusingAnalyses;
    definitionsLeftOut += reuse.leftOut;
  }
  if (records.empty() && offer.typed) {
    cleanAnalyses[path] = CleanAnalysisEntry{text, offer.fingerprint, generation, ownChanges};
  } else {
    cleanAnalyses.erase(path);
  }
  std::vector<DocumentDiagnostic> diagnostics;
  diagnostics.reserve(records.size());
  for (const compiler::CompilerDiagnostic &record : records) diagnostics.push_back(diagnosticFromRecord(record, path, text));
  diagnosticsCache[path] = DocumentDiagnosticsEntry{text, generation, diagnostics};
  return diagnostics;
}

} // namespace zolv::lsp
