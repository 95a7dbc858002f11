// zolv-lsp-text: the language server's text and URI routines on cases read
// as JSON lines from standard input, one JSON answer line each, for the
// comparison with outside references (oracle.js):
//   {"edit": TEXT, "changes": [[startLine, startChar, endLine, endChar, NEW], ...]}
//       -> {"text": RESULT}  (changes that do not resolve are skipped)
//   {"offset": TEXT, "line": L, "character": C} -> {"offset": BYTES or null}
//   {"uri": URI} -> {"path": PATH};  {"path": PATH} -> {"uri": URI}
//   {"encode": TEXT} -> {"encoded": TEXT}
#include "lsp/Documents.h"
#include "lsp/JsonRpc.h"

#include <llvm/Support/JSON.h>

#include <iostream>
#include <string>

namespace {

using namespace zolv::lsp;
namespace json = llvm::json;

std::uint32_t number(const json::Value &value) { return static_cast<std::uint32_t>(value.getAsInteger().value_or(0)); }

json::Value answer(const json::Object &request) {
  if (const auto text = request.getString("edit")) {
    std::string document = text->str();
    if (const json::Array *changes = request.getArray("changes")) {
      for (const json::Value &change : *changes) {
        const json::Array &fields = *change.getAsArray();
        applyRangeEdit(document, TextPosition{number(fields[0]), number(fields[1])},
                       TextPosition{number(fields[2]), number(fields[3])}, fields[4].getAsString()->str());
      }
    }
    return json::Object{{"text", jsonText(document)}};
  }
  if (const auto text = request.getString("offset")) {
    std::size_t offset = 0;
    const TextPosition target{number(*request.get("line")), number(*request.get("character"))};
    if (!positionToOffset(*text, target, TextPosition{}, 0, offset)) return json::Object{{"offset", nullptr}};
    return json::Object{{"offset", static_cast<std::int64_t>(offset)}};
  }
  if (const auto uri = request.getString("uri")) return json::Object{{"path", jsonText(uriToPath(*uri))}};
  if (const auto path = request.getString("path")) return json::Object{{"uri", jsonText(pathToUri(path->str()))}};
  if (const auto text = request.getString("encode")) return json::Object{{"encoded", percentEncode(*text)}};
  return json::Object{{"error", "unknown case"}};
}

} // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    llvm::Expected<json::Value> request = json::parse(line);
    if (!request || request->getAsObject() == nullptr) {
      if (!request) llvm::consumeError(request.takeError());
      std::cout << "{\"error\":\"not a JSON object\"}\n";
      continue;
    }
    std::cout << serializeJson(answer(*request->getAsObject())) << '\n';
  }
  return 0;
}
