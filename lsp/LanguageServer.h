// The server object: reads one framed JSON-RPC message after another, hands
// each to the handler of its method, answers every request that carries an
// id, and decides when the server stops and with which exit code.
#pragma once

#include "lsp/AnalysisService.h"
#include "lsp/Documents.h"

#include <llvm/Support/JSON.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zolv::lsp {

class Transport;

namespace server_messages {
inline constexpr std::string_view serverName = "Zolv Language Server";
inline constexpr std::string_view tokenRefused = "Language server client did not send the access token";
} // namespace server_messages

class LanguageServer {
public:
  // requiredToken, when not empty, must come as initializationOptions.token
  // of an "initialize" request that is the connection's first message.
  LanguageServer(Transport &transport, std::string serverVersion, std::string requiredToken = {});
  ~LanguageServer();
  LanguageServer(const LanguageServer &) = delete;
  LanguageServer &operator=(const LanguageServer &) = delete;

  // The message loop; the process exit code: 0 after "shutdown" and "exit"
  // and at the end of the input, 1 for "exit" without "shutdown", for a
  // framing fault and for a refused token.
  int run();

  // The initialize result, after the workspace roots of params are applied.
  llvm::json::Value handleInitialize(const llvm::json::Object *params);
  void applyWorkspaceRoots(const llvm::json::Object *params);

  void handleDidOpen(const llvm::json::Object *params);
  void handleDidChange(const llvm::json::Object *params);
  void handleDidClose(const llvm::json::Object *params);
  // Files created, changed or deleted outside the client's documents.
  void handleDidChangeWatchedFiles(const llvm::json::Object *params);
  llvm::json::Value handleDiagnostic(const llvm::json::Object *params);
  // The completion list; an empty one for anything that cannot be completed.
  llvm::json::Value handleCompletion(const llvm::json::Object *params);
  // The declaration's location, or null.
  llvm::json::Value handleDefinition(const llvm::json::Object *params);

  // The document of the URI; a URI never opened is read from its file first
  // (only a regular file of a local file URI), and stays until its didClose.
  OpenDocument &documentForUri(const std::string &uri);
  // Before every analysis: a document only asked about is read from its
  // file again, every document's text is what the compiler reads, and files
  // changed on disk since they were read are read again.
  void prepareAnalysis();

  // Pushed diagnostics (a client that declared no "textDocument.diagnostic"
  // capability): the documents a change touched are published once the
  // client has been quiet for publishDelay; the others the client holds
  // follow, one at a time while no message waits. While documents are held,
  // the files on disk are looked at every diskCheckInterval of quiet.
  static constexpr std::chrono::milliseconds publishDelay{200};
  static constexpr std::chrono::milliseconds heapReleaseDelay{250};
  static constexpr std::chrono::milliseconds diskCheckInterval{1000};
  // How long until the next piece of such work is due; negative when none is.
  std::int64_t millisecondsUntilDueWork() const;
  // Does the next piece of work that is due, if any.
  void runDueWork();
  // Publishes the document's diagnostics unless the client has them already.
  void publishDiagnostics(const std::string &uri);

  Transport &transport;
  std::unique_ptr<AnalysisService> analysis;
  std::unordered_map<std::string, OpenDocument> documents;
  bool shutdownRequested = false;
  bool pushDiagnostics = false;
  bool registerWatchedFiles = false;  // the client registers file watchers when asked

private:
  enum class Outcome { Continue, ExitAfterShutdown, ExitWithoutShutdown };
  using Clock = std::chrono::steady_clock;
  Outcome handleMessage(const std::string &body);
  Outcome dispatch(std::string_view method, const llvm::json::Object *params, const llvm::json::Value *id);
  bool isAuthorisedFirstMessage(const std::string &body) const;
  // After a message or due work: the heap the analyses freed goes back to
  // the system when the client has been quiet for heapReleaseDelay.
  void scheduleHeapRelease();
  // Milliseconds until that release; -1 when none is due.
  std::int64_t millisecondsUntilHeapRelease() const;
  void readClientCapabilities(const llvm::json::Object *params);
  void sendWatchedFilesRegistration();
  // Marks the document, or every document the client holds, for
  // publication once the client has been quiet for publishDelay.
  void schedulePublication(const std::string &changedUri);
  void scheduleAllPublications();

  std::string serverVersion_;
  std::string requiredToken_;
  bool capabilitiesRead_ = false;
  // Documents changed since their last publication, and when the quiet
  // that publishes them ends.
  std::unordered_set<std::string> changedDocuments_;
  Clock::time_point publishAt_{};
  // Documents waiting for publication, in order, each once.
  std::deque<std::string> publishQueue_;
  Clock::time_point nextDiskCheck_{};
  Clock::time_point heapReleaseAt_{};
  // The last diagnostics sent for each URI, as sent.
  std::unordered_map<std::string, std::string> publishedDiagnostics_;
};

// Byte-for-byte equality in time that depends on the lengths only.
bool tokensMatch(std::string_view given, std::string_view expected);

} // namespace zolv::lsp
