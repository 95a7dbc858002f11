// The in-memory source registry: texts that readers see before, and instead
// of, the file of the same canonical key (interactive chunks, eval snippets,
// open editor documents, generated generic sources), and publication of
// generated sources to disk.
//
// A text is persistent, or thread-scoped: registered while the registering
// thread was inside a generated-source scope, and then visible only to threads
// that are themselves inside such a scope.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {

struct SourceContents;

// One registered text.
struct InMemorySource {
  std::shared_ptr<const SourceContents> contents;
  bool publishedToDisk = false;  // the same text was just written to the file by publishGeneratedSource
  bool threadScoped = false;     // visible only to threads inside a generated-source scope
  // The source text generation (sourceTextGeneration) once this text was
  // registered; registering the same text again keeps it.
  std::uint64_t textGeneration = 0;
  // When this text was registered, on the fine file clock (latestFileTime);
  // registering the same text again keeps it. A file written later does not
  // carry an earlier time than this, unless the coarse clock lags behind.
  std::int64_t registeredTime = 0;
};

// The calling thread's generated-source scope depth (0 on a new thread). The
// diagnostics-only compilation raises it on entry and lowers it on every exit;
// the scope is active while it is above zero.
std::int32_t &generatedSourceScopeDepth();
bool isGeneratedSourceScopeActive();

// Registers or replaces the text of the path's key; ignored for an empty path.
void registerInMemorySource(std::string_view path, const std::string &text, bool publishedToDisk,
                            bool threadScoped);
// A persistent text.
void registerInMemorySourceText(std::string_view path, const std::string &text);
// A thread-scoped text; false, registering nothing, outside a generated-source scope.
bool registerScopedInMemorySource(std::string_view path, const std::string &text);

// The text registered for the path if it is visible to the calling thread.
std::shared_ptr<const SourceContents> findInMemorySource(std::string_view path);
// The whole record (text and flags) if it is visible to the calling thread.
std::optional<InMemorySource> findInMemorySourceRecord(std::string_view path);
// Copies a visible text into text and answers true; false leaves text alone.
bool readInMemorySource(std::string_view path, std::string &text);

// Forgets the path's text; the directory index and metadata cache of the key
// are told either way.
void removeInMemorySource(std::string_view path);

// Forgets every text for whose key and record the predicate answers true,
// under the registry's lock (the predicate must not call back into the
// registry); the source manager and directory index forget those keys after.
void removeInMemorySourcesIf(const std::function<bool(const std::string &key, const InMemorySource &)> &predicate);

// Writes a generated source through a temporary sibling file and registers the
// same text in memory; inside a generated-source scope only registers it,
// thread-scoped. On failure answers false, with the message in *error when given.
bool publishGeneratedSource(std::string_view path, const std::string &text, std::string *error = nullptr);

} // namespace zolv::compiler
