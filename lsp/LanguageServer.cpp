/*
 * Serves one client over a transport: run reads a message, handleMessage parses it and dispatch
 * hands it to a handler that answers, changes the documents or schedules work. Edits do not
 * compile anything at once; they mark documents, and runDueWork later publishes diagnostics one
 * document at a time while no message waits. Requests for diagnostics, completion and definitions
 * are answered straight away. All of them work on the shared document map and call prepareAnalysis
 * first, so that the analysis service sees the current texts. Clients that pull diagnostics get
 * none of the scheduled work.
 */
#include "lsp/LanguageServer.h"

#include "lsp/Completion.h"
#include "lsp/DocumentationLinks.h"
#include "lsp/JsonRpc.h"
#include "lsp/Transport.h"

#include "platform/Heap.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zolv::lsp {

namespace json = llvm::json;

// The diagnostic objects of a report or a publication.
static json::Array diagnosticItems(const std::vector<DocumentDiagnostic> &diagnostics);

// An empty requiredToken turns authentication off: run checks the first message only when the
// token is not empty.
LanguageServer::LanguageServer(Transport &transport, std::string serverVersion, std::string requiredToken)
    : transport(transport), analysis(createAnalysisService()), serverVersion_(std::move(serverVersion)),
      requiredToken_(std::move(requiredToken)) {}

LanguageServer::~LanguageServer() {
  // The documents go before the analysis service, by explicit order and not by the order of the
  // members.
  documents.clear();
  analysis.reset();
}

// Looks at all positions of the longer text and gathers the differences instead of returning at
// the first one, so the running time does not show how many leading bytes were right. Different
// lengths set a bit at the start, so "ab" does not match "ab" followed by a zero byte.
bool tokensMatch(std::string_view given, std::string_view expected) {
  unsigned difference = given.size() == expected.size() ? 0U : 1U;
  const std::size_t length = std::max(given.size(), expected.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

// Returns the process's exit status: 0 for an exit after shutdown or an ordinary end of input, 1
// for a framing fault, a refused token or an exit without shutdown.
int LanguageServer::run() {
  std::string body;
  std::string fault;
  bool first = true;
  for (;;) {
    // Work that waits for the client to be quiet runs while no message waits.
    // So does handing back the heap that the last analyses freed.
    for (;;) {
      const std::int64_t work = millisecondsUntilDueWork();
      const std::int64_t release = millisecondsUntilHeapRelease();
      // The nearer of two deadlines, where -1 means none: work 300 and release 2000 wait 300, work
      // -1 and release 2000 wait 2000. With both at -1 the loop ends and the read below blocks
      // until a message comes.
      const std::int64_t wait = work < 0 ? release : release < 0 ? work : std::min(work, release);
      if (wait < 0 || transport.waitForInput(wait)) break;
      // The wait ran out without input, so the nearer deadline is due; on a tie the heap goes
      // first. The flag is cleared before the next round, or the release would be due again at
      // once.
      if (release >= 0 && (work < 0 || release <= work)) {
        analysis->heapReleaseDue = false;
        platform::releaseFreeHeap();
        continue;
      }
      runDueWork();
      // The work just done may have been an analysis that freed memory, so the release is put off
      // from now.
      scheduleHeapRelease();
    }
    // The next message; the end of the input ends the server.
    const FrameRead read = readFramedMessage(transport, body, fault);
    // Input that ends before a required token was given is not an ordinary end: it falls through
    // to the refusal below and status 1.
    if (read == FrameRead::EndOfInput && !(first && !requiredToken_.empty())) return 0;
    if (read != FrameRead::Message) {
      std::fprintf(stderr, "%s\n",
                   read == FrameRead::Fault ? fault.c_str() : std::string(server_messages::tokenRefused).c_str());
      return 1;
    }
    // A connection that must authenticate says who it is before anything else.
    if (first && !requiredToken_.empty() && !isAuthorisedFirstMessage(body)) {
      std::fprintf(stderr, "%s\n", std::string(server_messages::tokenRefused).c_str());
      return 1;
    }
    // Set after the check, so exactly one message is tested. That same body is then handled
    // normally, which is how the authorised initialize gets its answer.
    first = false;
    switch (handleMessage(body)) {
    case Outcome::Continue: scheduleHeapRelease(); break;
    case Outcome::ExitAfterShutdown: return 0;
    case Outcome::ExitWithoutShutdown: return 1;
    }
  }
}

void LanguageServer::scheduleHeapRelease() {
  // A whole document's analysis freed its trees and IR text: the pages go
  // back to the system once the client has been quiet a while, so that the
  // release delays no request of a burst.
  if (analysis->heapReleaseDue) heapReleaseAt_ = Clock::now() + heapReleaseDelay;
}

std::int64_t LanguageServer::millisecondsUntilHeapRelease() const {
  if (!analysis->heapReleaseDue) return -1;
  // Rounded up, so that a wait does not end before the deadline; a deadline already past gives 0.
  return std::max<std::int64_t>(
      0, std::chrono::ceil<std::chrono::milliseconds>(heapReleaseAt_ - Clock::now()).count());
}

// Accepts a request named "initialize", with an id, whose initializationOptions hold the token as
// a string. Each missing or wrongly typed step on the way there refuses the message. No answer is
// sent from here; run prints the refusal and ends.
bool LanguageServer::isAuthorisedFirstMessage(const std::string &body) const {
  const std::optional<json::Value> parsed = parseMessageBody(body);
  if (!parsed) return false;
  const json::Object *message = parsed->getAsObject();
  if (message == nullptr || message->get("id") == nullptr) return false;
  const std::optional<llvm::StringRef> method = message->getString("method");
  if (!method || *method != "initialize") return false;
  const json::Object *params = message->getObject("params");
  const json::Object *options = params != nullptr ? params->getObject("initializationOptions") : nullptr;
  const std::optional<llvm::StringRef> token = options != nullptr ? options->getString("token") : std::nullopt;
  return token && tokensMatch(std::string_view(token->data(), token->size()), requiredToken_);
}

LanguageServer::Outcome LanguageServer::handleMessage(const std::string &body) {
  // A JSON object, or the protocol's error.
  const std::optional<json::Value> parsed = parseMessageBody(body);
  if (!parsed) {
    // The id of an unreadable message is unknown, so the answer carries a null id, as JSON-RPC
    // asks.
    sendErrorResponse(transport, nullptr, parseErrorCode, std::string(rpc_messages::invalidJson));
    return Outcome::Continue;
  }
  const json::Object *message = parsed->getAsObject();
  if (message == nullptr) {
    sendErrorResponse(transport, nullptr, invalidRequestCode, std::string(rpc_messages::notAnObject));
    return Outcome::Continue;
  }
  // Without a method (a client's response) nothing is done.
  const std::optional<llvm::StringRef> method = message->getString("method");
  if (!method) return Outcome::Continue;
  // The handler of the method. A failure inside it answers a request
  // with the protocol's internal error and drops a notification; the server
  // goes on.
  const json::Object *params = message->getObject("params");
  // params and id point into parsed, which has to live until the answer is sent. A missing id
  // marks a notification, which gets no answer.
  const json::Value *id = message->get("id");
  try {
    return dispatch(std::string_view(method->data(), method->size()), params, id);
  } catch (const std::exception &) {
  } catch (...) {
  }
  // Both handlers above are empty so that standard and other exceptions end here alike.
  if (id != nullptr) sendErrorResponse(transport, *id, internalErrorCode, std::string(rpc_messages::internalError));
  return Outcome::Continue;
}

// Routes by method name. A request method that comes without an id is skipped, since nobody could
// be answered; an unknown method is an error for a request and silence for a notification.
LanguageServer::Outcome LanguageServer::dispatch(std::string_view method, const json::Object *params,
                                                 const json::Value *id) {
  // The exit status tells the client's side whether shutdown came first.
  if (method == "exit") return shutdownRequested ? Outcome::ExitAfterShutdown : Outcome::ExitWithoutShutdown;
  if (method == "initialize") {
    if (id != nullptr) sendResultResponse(transport, *id, handleInitialize(params));
  } else if (method == "shutdown") {
    // Nothing is published after the answer.
    shutdownRequested = true;
    // Pending work is dropped, and shutdownRequested keeps the schedule functions from adding
    // more.
    changedDocuments_.clear();
    publishQueue_.clear();
    if (id != nullptr) sendResultResponse(transport, *id, nullptr);
  } else if (method == "initialized") {
    // Registration waits for "initialized", because the protocol does not let the server send this
    // request before it has answered initialize.
    if (registerWatchedFiles) sendWatchedFilesRegistration();
  } else if (method == "$/cancelRequest" || method == "$/setTrace" || method == "workspace/didChangeConfiguration") {
    // Nothing to do.
  } else if (method == "workspace/didChangeWatchedFiles") {
    handleDidChangeWatchedFiles(params);
  } else if (method == "textDocument/didOpen") {
    handleDidOpen(params);
  } else if (method == "textDocument/didChange") {
    handleDidChange(params);
  } else if (method == "textDocument/didClose") {
    handleDidClose(params);
  } else if (method == "textDocument/diagnostic") {
    if (id != nullptr) sendResultResponse(transport, *id, handleDiagnostic(params));
  } else if (method == "textDocument/completion") {
    if (id != nullptr) sendResultResponse(transport, *id, handleCompletion(params));
  } else if (method == "textDocument/definition") {
    if (id != nullptr) sendResultResponse(transport, *id, handleDefinition(params));
  } else if (id != nullptr) {
    sendErrorResponse(transport, *id, methodNotFoundCode, std::string(rpc_messages::unsupportedMethod) + std::string(method));
  }
  return Outcome::Continue;
}

// The announced values bind other code: "utf-16" is the unit positionToOffset counts in, and
// change kind 2 means incremental edits, which handleDidChange applies. Roots and capabilities are
// read before the answer is built.
json::Value LanguageServer::handleInitialize(const json::Object *params) {
  applyWorkspaceRoots(params);
  readClientCapabilities(params);
  // The capabilities name only the requests this server answers.
  json::Object capabilities{
      {"positionEncoding", "utf-16"},
      {"textDocumentSync", json::Object{{"openClose", true}, {"change", 2}}},
      {"completionProvider", json::Object{{"resolveProvider", false}, {"triggerCharacters", json::Array{".", ":"}}}},
      {"definitionProvider", true},
      {"diagnosticProvider", json::Object{{"interFileDependencies", true}, {"workspaceDiagnostics", false}}},
  };
  return json::Object{
      {"capabilities", std::move(capabilities)},
      {"serverInfo", json::Object{{"name", std::string(server_messages::serverName)}, {"version", serverVersion_}}},
  };
}

void LanguageServer::readClientCapabilities(const json::Object *params) {
  // A repeated initialize that declares nothing changes nothing.
  if (params == nullptr && capabilitiesRead_) return;
  capabilitiesRead_ = true;
  const json::Object *capabilities = params != nullptr ? params->getObject("capabilities") : nullptr;
  const json::Object *textDocument = capabilities != nullptr ? capabilities->getObject("textDocument") : nullptr;
  // A client that pulls says so; every other one is sent its diagnostics.
  pushDiagnostics = textDocument == nullptr || textDocument->getObject("diagnostic") == nullptr;
  const json::Object *workspace = capabilities != nullptr ? capabilities->getObject("workspace") : nullptr;
  const json::Object *watched = workspace != nullptr ? workspace->getObject("didChangeWatchedFiles") : nullptr;
  // A client without dynamic registration would not accept the request, so the default is false.
  registerWatchedFiles = watched != nullptr && watched->getBoolean("dynamicRegistration").value_or(false);
}

void LanguageServer::sendWatchedFilesRegistration() {
  // The client's answer carries no method and is passed over.
  json::Object watcher{{"globPattern", "**/*.zv"}};
  json::Object registration{{"id", "zolv-watched-sources"},
                            {"method", "workspace/didChangeWatchedFiles"},
                            {"registerOptions", json::Object{{"watchers", json::Array{std::move(watcher)}}}}};
  // The request's id is fixed, as no code here matches the answer to it.
  sendMessage(transport, json::Object{{"id", "zolv-register-watched-sources"},
                                      {"jsonrpc", "2.0"},
                                      {"method", "client/registerCapability"},
                                      {"params", json::Object{{"registrations", json::Array{std::move(registration)}}}}});
}

// rootPath counts when rootUri is missing or not a string, null included. Workspace folders are
// added after that root, even when one repeats it. Without params the roots already set stay.
void LanguageServer::applyWorkspaceRoots(const json::Object *params) {
  if (params == nullptr) return;
  std::vector<std::string> roots;
  if (const std::optional<llvm::StringRef> rootUri = params->getString("rootUri")) {
    roots.push_back(uriToPath(std::string_view(rootUri->data(), rootUri->size())));
  } else if (const std::optional<llvm::StringRef> rootPath = params->getString("rootPath")) {
    roots.push_back(rootPath->str());
  }
  if (const json::Array *folders = params->getArray("workspaceFolders")) {
    for (const json::Value &folder : *folders) {
      const json::Object *entry = folder.getAsObject();
      if (entry == nullptr) continue;
      if (const std::optional<llvm::StringRef> uri = entry->getString("uri")) {
        roots.push_back(uriToPath(std::string_view(uri->data(), uri->size())));
      }
    }
  }
  analysis->setWorkspaceRoots(roots);
}

namespace {

// An integer member that fits a position field (0 to 2^32 - 1).
bool readPositionField(const json::Object &object, llvm::StringRef name, std::uint32_t &out) {
  // The bounds are checked on the 64-bit value, before the cast: 4294967296 is refused and does
  // not wrap to 0.
  const std::optional<std::int64_t> value = object.getInteger(name);
  if (!value || *value < 0 || *value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return false;
  }
  out = static_cast<std::uint32_t>(*value);
  return true;
}

// A failure can leave position with its line already set, so callers must not use it after false.
bool readPosition(const json::Object *object, TextPosition &position) {
  return object != nullptr && readPositionField(*object, "line", position.line) &&
         readPositionField(*object, "character", position.character);
}

std::string textOf(llvm::StringRef text) { return text.str(); }

} // namespace

void LanguageServer::handleDidOpen(const json::Object *params) {
  const json::Object *document = params != nullptr ? params->getObject("textDocument") : nullptr;
  if (document == nullptr) return;
  const std::optional<llvm::StringRef> uri = document->getString("uri");
  const std::optional<llvm::StringRef> text = document->getString("text");
  // Both members are required; an open without text leaves an earlier entry for the URI untouched.
  if (!uri || !text) return;
  OpenDocument entry;
  entry.path = uriToPath(std::string_view(uri->data(), uri->size()));
  entry.text = textOf(*text);
  entry.version = document->getInteger("version").value_or(0);
  entry.heldByClient = true;
  // Replaces whatever the map held, including an entry made when the document was merely asked
  // about. The key is the URI exactly as sent, so two spellings of one file are two documents.
  documents[textOf(*uri)] = std::move(entry);
  // Copies the URI again from the message, which is still alive; entry has been moved from.
  schedulePublication(textOf(*uri));
}

void LanguageServer::handleDidChange(const json::Object *params) {
  // A document and at least one change.
  const json::Object *document = params != nullptr ? params->getObject("textDocument") : nullptr;
  const json::Array *changes = params != nullptr ? params->getArray("contentChanges") : nullptr;
  // An empty list of changes does not count as an edit: version and schedule stay as they are.
  if (document == nullptr || changes == nullptr || changes->empty()) return;
  const std::optional<llvm::StringRef> uri = document->getString("uri");
  if (!uri) return;
  // Each change on the text the ones before it left; one that does
  // not resolve is passed over.
  OpenDocument &entry = documentForUri(textOf(*uri));
  // From here on prepareAnalysis leaves the text alone. Without the flag it would read the file
  // again and lose the edits.
  entry.heldByClient = true;
  for (const json::Value &element : *changes) {
    const json::Object *change = element.getAsObject();
    if (change == nullptr) continue;
    const std::optional<llvm::StringRef> text = change->getString("text");
    if (!text) continue;
    const json::Object *range = change->getObject("range");
    // A change without a range carries the whole new text.
    if (range == nullptr) {
      entry.text = textOf(*text);
      continue;
    }
    TextPosition start;
    TextPosition end;
    if (!readPosition(range->getObject("start"), start) || !readPosition(range->getObject("end"), end)) continue;
    // The result is ignored on purpose of the loop: a refused edit leaves the text unchanged and
    // the next change is tried on it.
    applyRangeEdit(entry.text, start, end, std::string_view(text->data(), text->size()));
  }
  // The client's version, or one more.
  if (const std::optional<std::int64_t> version = document->getInteger("version")) {
    entry.version = *version;
  } else {
    ++entry.version;
  }
  schedulePublication(textOf(*uri));
}

void LanguageServer::handleDidClose(const json::Object *params) {
  const json::Object *document = params != nullptr ? params->getObject("textDocument") : nullptr;
  const std::optional<llvm::StringRef> uri = document != nullptr ? document->getString("uri") : std::nullopt;
  if (!uri) return;
  const auto found = documents.find(textOf(*uri));
  if (found == documents.end()) return;
  // The path is read from the entry, so the service is told before the entry is erased.
  analysis->closeDocument(found->second.path);
  documents.erase(found);
  // The client forgets what was published for it.
  changedDocuments_.erase(textOf(*uri));
  // The URI has to leave both the changed set and the queue, or work for a closed document would
  // stay due.
  std::erase(publishQueue_, textOf(*uri));
  if (const auto published = publishedDiagnostics_.find(textOf(*uri)); published != publishedDiagnostics_.end()) {
    // "[]" is the serialised empty list. A client that was last sent no diagnostics has nothing to
    // clear, so the message below is saved.
    const bool wasEmpty = published->second == "[]";
    publishedDiagnostics_.erase(published);
    if (!wasEmpty && pushDiagnostics && !shutdownRequested) {
      sendMessage(transport, json::Object{{"jsonrpc", "2.0"},
                                          {"method", "textDocument/publishDiagnostics"},
                                          {"params", json::Object{{"uri", textOf(*uri)}, {"diagnostics", json::Array{}}}}});
    }
  }
  // Whatever used its text now reads its file.
  if (pushDiagnostics) scheduleAllPublications();
}

void LanguageServer::handleDidChangeWatchedFiles(const json::Object *params) {
  const json::Array *changes = params != nullptr ? params->getArray("changes") : nullptr;
  if (changes == nullptr) return;
  std::vector<std::string> paths;
  for (const json::Value &element : *changes) {
    const json::Object *change = element.getAsObject();
    const std::optional<llvm::StringRef> uri = change != nullptr ? change->getString("uri") : std::nullopt;
    if (!uri) continue;
    paths.push_back(uriToPath(std::string_view(uri->data(), uri->size())));
  }
  // The paths go to the service in one call, and publication is scheduled after it, so the later
  // analyses start from the forgotten state. Entries without a URI are left out of the list.
  analysis->forgetChangedFiles(paths);
  if (pushDiagnostics) scheduleAllPublications();
}

// Brings the analysis service up to date in three steps: texts of documents not held by the
// client, then all texts, then sources on disk. Handlers must add their document to the map before
// the call, or its text would not be passed on here.
void LanguageServer::prepareAnalysis() {
  // A document only asked about is its file as it is now.
  for (auto &[uri, document] : documents) {
    // A document whose URI is not a local file has no file to read, so it keeps the text it has.
    if (!document.heldByClient && isLocalFileUri(uri)) document.text = readFileText(document.path);
  }
  // Every document's text, whichever document the analysis is for.
  for (const auto &[uri, document] : documents) analysis->syncDocument(document.path, document.text);
  // Files read before and changed since.
  analysis->refreshChangedSources();
}

// Each call moves the deadline, so a burst of typing leads to one round: changes at 0 ms and 100
// ms are published publishDelay after the second. Repeated URIs are kept once in the set.
void LanguageServer::schedulePublication(const std::string &changedUri) {
  if (!pushDiagnostics || shutdownRequested) return;
  changedDocuments_.insert(changedUri);
  publishAt_ = Clock::now() + publishDelay;
}

void LanguageServer::scheduleAllPublications() {
  if (!pushDiagnostics || shutdownRequested) return;
  // Documents merely asked about are left out, because diagnostics are published for held ones
  // alone.
  for (const auto &[uri, document] : documents) {
    if (document.heldByClient) changedDocuments_.insert(uri);
  }
  publishAt_ = Clock::now() + publishDelay;
}

// Gives 0 for work that is due now and -1 for none. The order of the tests mirrors runDueWork:
// changed documents, then the queue, then the check of the disk. Both must stay in step, or run
// would wake up for work that is not done.
std::int64_t LanguageServer::millisecondsUntilDueWork() const {
  if (!pushDiagnostics || shutdownRequested) return -1;
  const auto until = [](Clock::time_point when) {
    // Rounding up matters: 0.4 ms left gives 1. Rounded down to 0, run would call runDueWork
    // before the deadline, again and again.
    return std::max<std::int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count());
  };
  if (!changedDocuments_.empty()) return until(publishAt_);
  if (!publishQueue_.empty()) return 0;
  const bool holdsDocuments = std::any_of(documents.begin(), documents.end(),
                                          [](const auto &entry) { return entry.second.heldByClient; });
  return holdsDocuments ? until(nextDiskCheck_) : -1;
}

// Does one step per call and returns, so that run can look for a waiting message in between: it
// refills the queue, publishes one document or checks the disk.
void LanguageServer::runDueWork() {
  const Clock::time_point now = Clock::now();
  // The changed documents first, then every other one the client holds:
  // any of them may use what changed.
  if (!changedDocuments_.empty()) {
    if (now < publishAt_) return;
    std::vector<std::string> changed(changedDocuments_.begin(), changedDocuments_.end());
    // Sorted, so the order of publication does not depend on the order of the set.
    std::sort(changed.begin(), changed.end());
    changedDocuments_.clear();
    // Removes changed documents from their old places before they go to the front. With A, B and C
    // held, a queue of C and B, and B changed, the queue becomes B, C and then A.
    for (const std::string &uri : changed) std::erase(publishQueue_, uri);
    publishQueue_.insert(publishQueue_.begin(), changed.begin(), changed.end());
    for (const auto &[uri, document] : documents) {
      if (document.heldByClient && std::find(publishQueue_.begin(), publishQueue_.end(), uri) == publishQueue_.end()) {
        publishQueue_.push_back(uri);
      }
    }
    nextDiskCheck_ = now + diskCheckInterval;
    return;
  }
  // One document at a time, so that a message is never kept waiting
  // behind more than one analysis.
  if (!publishQueue_.empty()) {
    // Moved out before pop_front destroys the element.
    const std::string uri = std::move(publishQueue_.front());
    publishQueue_.pop_front();
    publishDiagnostics(uri);
    // Takes the time again, since the analysis may have run long after now was read. The disk
    // check thus counts from the end of the work.
    nextDiskCheck_ = Clock::now() + diskCheckInterval;
    return;
  }
  // Files changed on disk while the client was quiet.
  if (now < nextDiskCheck_) return;
  // Set before the refresh, so a refresh that throws waits a full interval before it is tried
  // again.
  nextDiskCheck_ = now + diskCheckInterval;
  try {
    // Publishes anew when the service reports a change; the documents then pass through the usual
    // delay.
    if (analysis->refreshChangedSources()) scheduleAllPublications();
  } catch (...) {
  }
}

// Compiles one held document and sends its diagnostics when they differ from the last ones sent.
// Exceptions are caught here, because this runs from the loop and not under handleMessage.
void LanguageServer::publishDiagnostics(const std::string &uri) {
  const auto found = documents.find(uri);
  if (found == documents.end() || !found->second.heldByClient) return;
  json::Array items;
  std::int64_t version = 0;
  try {
    prepareAnalysis();
    OpenDocument &entry = found->second;
    // Taken along with the text that is analysed, so the client can tell which state the
    // diagnostics belong to.
    version = entry.version;
    items = diagnosticItems(analysis->documentDiagnostics(entry.path, entry.text));
  } catch (...) {
    // A failed analysis publishes nothing; the next change tries again.
    return;
  }
  // Built from a copy, since items is moved into the message below.
  std::string shown = serializeJson(json::Value(json::Array(items)));
  // The version is not part of the comparison: an edit that leaves the diagnostics as they were
  // sends nothing.
  if (const auto published = publishedDiagnostics_.find(uri);
      published != publishedDiagnostics_.end() && published->second == shown) {
    return;
  }
  publishedDiagnostics_[uri] = std::move(shown);
  sendMessage(transport, json::Object{{"jsonrpc", "2.0"},
                                      {"method", "textDocument/publishDiagnostics"},
                                      {"params", json::Object{{"uri", uri}, {"version", version},
                                                              {"diagnostics", std::move(items)}}}});
}

// Finds the entry or makes one that the client does not hold, with version 0. For a local file the
// text is read now; for another URI it is empty until the client sends changes.
OpenDocument &LanguageServer::documentForUri(const std::string &uri) {
  if (const auto found = documents.find(uri); found != documents.end()) return found->second;
  OpenDocument entry;
  entry.path = uriToPath(uri);
  if (isLocalFileUri(uri)) entry.text = readFileText(entry.path);
  return documents.emplace(uri, std::move(entry)).first->second;
}

// Severity 1 is an error and 2 a warning in the protocol. Message and code go through jsonText,
// which repairs invalid UTF-8.
static json::Array diagnosticItems(const std::vector<DocumentDiagnostic> &diagnostics) {
  json::Array items;
  for (const DocumentDiagnostic &diagnostic : diagnostics) {
    json::Object item{
        {"range", json::Object{
                      {"start", json::Object{{"line", diagnostic.startLine}, {"character", diagnostic.startCharacter}}},
                      {"end", json::Object{{"line", diagnostic.endLine}, {"character", diagnostic.endCharacter}}},
                  }},
        {"severity", diagnostic.isError ? 1 : 2},
        {"source", "zolv"},
        {"message", jsonText(diagnostic.message)},
    };
    // The member is left out for an empty code, so the client shows no blank one.
    if (!diagnostic.code.empty()) item["code"] = jsonText(diagnostic.code);
    items.push_back(std::move(item));
  }
  return items;
}

json::Value LanguageServer::handleDiagnostic(const json::Object *params) {
  // The document named, or the empty report.
  const json::Object *document = params != nullptr ? params->getObject("textDocument") : nullptr;
  const std::optional<llvm::StringRef> uri = document != nullptr ? document->getString("uri") : std::nullopt;
  // Uses the same "0" that a document without a version gets.
  if (!uri) return json::Object{{"kind", "full"}, {"resultId", "0"}, {"items", json::Array{}}};
  // Its current text compiled.
  OpenDocument &entry = documentForUri(textOf(*uri));
  // Comes after documentForUri, so that a document just added is synced too. A failure from here
  // on reaches handleMessage and is answered as an internal error, unlike in completion and
  // definition.
  prepareAnalysis();
  const std::int64_t version = entry.version;
  const std::vector<DocumentDiagnostic> diagnostics = analysis->documentDiagnostics(entry.path, entry.text);
  // The report.
  return json::Object{{"kind", "full"}, {"resultId", std::to_string(version)}, {"items", diagnosticItems(diagnostics)}};
}

namespace {

// The document URI and the position of a positional request.
bool readDocumentPosition(const json::Object *params, std::string &uri, TextPosition &position) {
  const json::Object *document = params != nullptr ? params->getObject("textDocument") : nullptr;
  const std::optional<llvm::StringRef> uriText = document != nullptr ? document->getString("uri") : std::nullopt;
  // If uriText is present, params is not null, so the position can be read without another test.
  if (!uriText || !readPosition(params->getObject("position"), position)) return false;
  uri = textOf(*uriText);
  return true;
}

// The markdown link of the page through the editor's command.
std::string documentationLink(const std::string &text, const std::string &pageUri) {
  return "[" + text + "](" + documentationCommandUri(pageUri) + ")";
}

// Builds the protocol's item from a candidate and leaves out the members that have no value. The
// sort text joins rank and label: rank 2 and label "size" give "2_size", so items of one rank are
// ordered by label.
json::Object completionItem(const CompletionCandidate &candidate) {
  json::Object item{
      {"label", jsonText(candidate.label)},
      {"kind", candidate.kind},
      {"detail", jsonText(candidate.detail)},
      {"insertText", jsonText(candidate.insertText)},
      {"sortText", jsonText(std::to_string(candidate.rank) + "_" + candidate.label)},
  };
  if (!candidate.description.empty()) {
    item["labelDetails"] = json::Object{{"description", jsonText(candidate.description)}};
  }
  json::Object data;
  // Pairs of member name and field, so that one loop can skip the empty ones. The pointers refer
  // to candidate, which outlives the loop.
  const std::pair<const char *, const std::string *> links[] = {
      {"declaringPackage", &candidate.declaringPackage},
      {"packageDocumentationUri", &candidate.packageDocumentationUri},
      {"typeDocumentationUri", &candidate.typeDocumentationUri},
      {"memberDocumentationUri", &candidate.memberDocumentationUri},
  };
  for (const auto &[key, value] : links) {
    if (!value->empty()) data[key] = jsonText(*value);
  }
  if (!data.empty()) item["data"] = std::move(data);
  // Documentation is offered when the type has a page. Package, type and member are joined by
  // dots, as in "zolv.List.add"; a package or member without a page appears as plain text, and the
  // default package, having no name, is left out along with its dot.
  if (!candidate.typeDocumentationUri.empty()) {
    std::string markdown;
    if (!candidate.declaringPackage.empty()) {
      markdown += candidate.packageDocumentationUri.empty()
                      ? candidate.declaringPackage + "."
                      : documentationLink(candidate.declaringPackage, candidate.packageDocumentationUri) + ".";
    }
    markdown += documentationLink(candidate.description, candidate.typeDocumentationUri);
    markdown += candidate.memberDocumentationUri.empty()
                    ? "." + candidate.label
                    : "." + documentationLink(candidate.label, candidate.memberDocumentationUri);
    item["documentation"] = json::Object{{"kind", "markdown"}, {"value", jsonText(markdown)}};
  }
  return item;
}

json::Object positionObject(std::int32_t line, std::int32_t character) {
  return json::Object{{"line", line}, {"character", character}};
}

} // namespace

json::Value LanguageServer::handleCompletion(const json::Object *params) {
  // The document and position, or the empty list.
  std::string uri;
  TextPosition position;
  json::Array items;
  if (readDocumentPosition(params, uri, position)) {
    // The candidates, each an item; a failure is an empty list.
    try {
      // The entry is made first and prepared after, so that its text is synced and, when the
      // client does not hold it, read again from its file.
      OpenDocument &entry = documentForUri(uri);
      prepareAnalysis();
      const CompletionResult result =
          computeCompletions(*analysis, entry.path, entry.text, static_cast<std::int32_t>(position.line),
                             static_cast<std::int32_t>(position.character));
      for (const CompletionCandidate &candidate : result.items) items.push_back(completionItem(candidate));
    } catch (...) {
      // Items may have been added before the failure; the client gets an empty list and not part
      // of one.
      items.clear();
    }
  }
  return json::Object{{"isIncomplete", false}, {"items", std::move(items)}};
}

// Answers null when the request cannot be read, nothing is found or the search fails, so the
// client sees "no definition" and not an error.
json::Value LanguageServer::handleDefinition(const json::Object *params) {
  // The document and position, or null.
  std::string uri;
  TextPosition position;
  if (!readDocumentPosition(params, uri, position)) return nullptr;
  // The search; a path that does not make a URI is no location either.
  try {
    OpenDocument &entry = documentForUri(uri);
    prepareAnalysis();
    const DefinitionLocation location =
        analysis->findDefinition(entry.path, entry.text, static_cast<std::int32_t>(position.line),
                                 static_cast<std::int32_t>(position.character));
    // An empty path is how the search says that it found nothing.
    if (location.path.empty()) return nullptr;
    return json::Object{
        {"uri", jsonText(pathToUri(std::filesystem::path(location.path)))},
        {"range", json::Object{{"start", positionObject(location.startLine, location.startCharacter)},
                               {"end", positionObject(location.endLine, location.endCharacter)}}},
    };
  } catch (...) {
    return nullptr;
  }
}

} // namespace zolv::lsp
