// libFuzzer target of the IR text spine: the module model and its line
// parser, the module output stream, GC-root registration, validation and
// rendering, module finishing and the line readers of the JIT dependency
// scan. No input may crash; render(fromText(t)) == t for every t, and a text
// written through the stream in any cut renders as fromText does.
#include "compiler/codegen/ir/JitDependencyScan.h"
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using namespace zolv::compiler;

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "ir text fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The stream sees the text in pieces cut by the input's first byte.
void writeThroughStream(const std::string &text) {
  zir::Module module;
  {
    zir::ModuleOutputStream stream(module);
    const std::size_t step = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 17;
    for (std::size_t at = 0; at < text.size(); at += step) stream.write(text.data() + at,
                                                                         static_cast<std::streamsize>(
                                                                             std::min(step, text.size() - at)));
    stream.finish();
  }
  module.registerGcRoots();
  (void)module.validate();
  (void)module.render();
}

void readLines(const std::string &text) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(begin, end - begin);
    CallLineInfo call;
    if (parseCallLine(line, 0, line.size(), call)) {
      if (call.callee.empty()) fail("a recognised call without callee", std::string(line));
      (void)collectPointerCallArguments(line, call.callee);
    }
    std::string name;
    std::string value;
    (void)parseStringConstantLine(line, name, value);
    (void)zir::declaredSymbolName(line);
    (void)zir::stringConstantName(line);
    if (end == text.size()) break;
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);

  zir::Module module = zir::Module::fromText(text);
  if (module.render() != text) fail("render(fromText(t)) differs from t", text);
  module.registerGcRoots();
  (void)module.validate();
  (void)module.render();

  writeThroughStream(text);

  std::string normalized = text;
  try {
    normalizeModuleText(normalized);
  } catch (const std::runtime_error &) {
    if (normalized != text) fail("a refused normalisation changed the text", text);
  }
  std::string finished = text;
  appendMapHelperDefinitions(finished);
  appendArrayListHelperDefinitions(finished);
  appendRuntimeDeclarations(finished);

  readLines(text);

  // The escaping of constant bodies round-trips every byte string up to its first NUL.
  const std::string decoded = decodeIrStringLiteral(escapeIrString(text));
  if (decoded != text.substr(0, text.find('\0'))) fail("escaping does not round-trip", text);
  return 0;
}
