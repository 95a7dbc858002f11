// libFuzzer target of the text functions behind generic class instances:
// argument mangling and instance names, decoding arguments back from a name,
// the generator-version header, parameter substitution and the name tests.
// An input is up to three lines: a type text, a comma-separated list of
// parameter names, and a source text (the rest). Besides "no crash":
// - a mangled argument is made of letters, digits and '_', never empty;
// - an instance name is base + "__T_" + at most 96 mangled characters + "__" + hash;
// - decoding fills exactly the asked count of non-empty, '_'-free pieces, or
//   leaves the output untouched;
// - a version header is only current when its text holds "72";
// - a parameter name the text does not hold changes nothing in a substitution;
// - a parameter-like name has no lower-case letter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/GenericInstanceRegistry.h"

namespace {

using namespace zolv::compiler;

// Nested generic arguments cost one pass each; longer inputs reach no new code.
constexpr std::size_t kLongestInstanceText = 1024;

[[noreturn]] void fail(const char *what, std::string_view input) {
  std::fprintf(stderr, "generic instance text fuzzer: %s\ninput: [%.*s]\n", what, static_cast<int>(input.size()),
               input.data());
  std::abort();
}

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::vector<std::string> splitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

void checkMangling(const std::string &type, std::string_view input) {
  const std::string mangled = mangleTypeArgument(type);
  if (mangled.empty()) fail("empty mangled argument", input);
  for (const char c : mangled) {
    if (!isNameCharacter(c)) fail("mangled argument holds a character outside names", input);
  }
  const std::string name = genericInstanceClassName("Box", {type, "Int"}, "5095607c2c86f24");
  if (!name.starts_with("Box__T_") || !name.ends_with("__5095607c2c86f24")) fail("instance name shape", input);
  if (name.size() > std::string("Box__T_").size() + 96 + std::string("__5095607c2c86f24").size()) {
    fail("mangled segment longer than 96 characters", input);
  }
}

void checkDecoding(const std::string &name, std::string_view input) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    std::vector<std::string> args = {"untouched"};
    if (!decodeInstanceArguments(name, count, args)) {
      if (args != std::vector<std::string>{"untouched"}) fail("a failed decoding changed its output", input);
      continue;
    }
    if (args.size() != count) fail("decoded argument count", input);
    for (const std::string &argument : args) {
      if (argument.empty()) fail("empty decoded argument", input);
      if (count > 1 && argument.find('_') != std::string::npos) fail("decoded piece holds '_'", input);
    }
  }
}

void checkSubstitution(const std::string &type, const std::vector<std::string> &names, std::string_view input) {
  const std::vector<std::string> arguments = {"Int", "Map<String, List<Int>>", "(Int) -> String"};
  (void)substituteGenericParameters(type, names, arguments);
  std::vector<std::string> absent;
  for (const std::string &name : names) {
    if (type.find(name) == std::string::npos) absent.push_back(name);
  }
  if (substituteGenericParameters(type, absent, arguments) != substituteGenericParameters(type, {}, {})) {
    fail("a parameter the text does not hold was substituted", input);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kLongestInstanceText) return 0;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t first = input.find('\n');
  const std::string type(input.substr(0, first));
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const std::size_t second = rest.find('\n');
  const std::vector<std::string> names = splitAtCommas(rest.substr(0, second));
  const std::string_view source = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

  checkMangling(type, input);
  checkDecoding(type, input);
  checkDecoding(genericInstanceClassName("Pair", {type, type}, "0a1b"), input);
  checkSubstitution(type, names, input);
  if (readGenericSourceVersion(source) && source.find("72") == std::string_view::npos) {
    fail("a version header without 72 counted as current", input);
  }
  for (const std::string &name : names) {
    if (!isParameterLikeName(name)) continue;
    for (const char c : name) {
      if (c >= 'a' && c <= 'z') fail("parameter-like name with a lower-case letter", input);
    }
  }
  (void)mentionsParameterLikeName(type);
  (void)mentionsUnqualifiedClassName(type);
  (void)mentionsUnqualifiedTypeName(type);
  (void)hasGenericArguments(type);
  return 0;
}
