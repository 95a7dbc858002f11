#include "lsp/LanguageServerMain.h"

#include "lsp/LanguageServer.h"
#include "lsp/Transport.h"
#include "platform/Sockets.h"
#include "platform/StandardStreams.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zolv::lsp {

namespace {

int serve(Transport &transport, std::string_view serverVersion, std::string token) {
  LanguageServer server(transport, std::string(serverVersion), std::move(token));
  const int code = server.run();
  // For measurements: how often completion reused a collected member list.
  if (const char *statistics = std::getenv("ZOLV_LSP_STATISTICS"); statistics != nullptr && *statistics != '\0') {
    std::fprintf(stderr, "member candidates: %llu served from the cache, %llu collected\n",
                 static_cast<unsigned long long>(server.analysis->memberCandidateHits),
                 static_cast<unsigned long long>(server.analysis->memberCandidateCollections));
    std::fprintf(stderr, "position analyses: %llu reused, %llu parsed\n",
                 static_cast<unsigned long long>(server.analysis->positionContextHits),
                 static_cast<unsigned long long>(server.analysis->positionContextParses));
    unsigned long long reduced = 0;
    unsigned long long whole = 0;
    for (const auto &[path, memory] : server.analysis->irCheckMemories) {
      reduced += memory.reducedChecks;
      whole += memory.wholeChecks;
    }
    std::fprintf(stderr, "IR parses: %llu of the changed definitions only, %llu whole\n", reduced, whole);
    std::fprintf(stderr, "IR generation: %llu analyses left out %llu definitions known to compile\n",
                 static_cast<unsigned long long>(server.analysis->reusingAnalyses),
                 static_cast<unsigned long long>(server.analysis->definitionsLeftOut));
  }
  return code;
}

int bindFailure(std::uint16_t port) {
  std::fprintf(stderr, "%s%u\n", std::string(start_messages::unableToBind).c_str(), static_cast<unsigned>(port));
  return 1;
}

} // namespace

int runLanguageServer(std::uint16_t port, std::string_view serverVersion) {
  if (port == 0) {
    // A client that goes away makes the next write fail, not end the process;
    // whatever else prints to standard output lands on standard error.
    platform::ignoreBrokenPipeSignal();
    platform::reserveStandardOutput();
    StdioTransport transport;
    return serve(transport, serverVersion, {});
  }
  // Any local process can connect to a port: the client must know the token.
  const char *token = std::getenv(std::string(start_messages::tokenVariable).c_str());
  if (token == nullptr || std::string_view(token).size() < minimumTokenLength) {
    std::fprintf(stderr, "%s\n", std::string(start_messages::tokenTooShort).c_str());
    return 1;
  }
  const std::int64_t listener = platform::openListeningSocket();
  if (listener < 0) return bindFailure(port);
  int boundPort = 0;
  std::string error;
  if (platform::bindAndListenSocket(listener, "127.0.0.1", port, 1, boundPort, error) != platform::ListenFailure::None) {
    platform::closeSocket(listener);
    return bindFailure(port);
  }
  // One client: the listener closes as soon as it has been taken.
  const std::int64_t connection = platform::acceptSocket(listener, error);
  platform::closeSocket(listener);
  if (connection < 0) return bindFailure(port);
  SocketTransport transport(connection);
  return serve(transport, serverVersion, token);
}

} // namespace zolv::lsp
