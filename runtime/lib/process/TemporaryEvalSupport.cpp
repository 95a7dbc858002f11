// TEMPORARY local stand-in, never committed.
#include <string>
namespace zolv::runtime {
std::string callingScriptPath() { return {}; }
std::string normalizeSnippetIndentation(const std::string &text) { return text; }
}
