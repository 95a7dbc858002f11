// libFuzzer target of the type-name grammar: every input is taken as a type
// name and run through every pure type-name operation; the invariants of
// TypeNameInvariants.h must hold (format and parse are inverse on function
// types, normalisation is idempotent, splits lose nothing) and no input may
// crash, hang or read out of bounds.
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeSpelling.h"
#include "tests/fuzz/TypeNameInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Rewriting nested function types costs one parse per nesting level, so very
// long inputs only slow the search down without reaching new code.
constexpr std::size_t kMaximumInputLength = 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaximumInputLength) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::string problem = zolv::compiler::testing::checkTypeNameInvariants(text);
  if (!problem.empty()) {
    std::fprintf(stderr, "type-name fuzzer: %s\ninput: \"%s\"\n", problem.c_str(), text.c_str());
    std::abort();
  }
  (void)zolv::compiler::canonicalTypeSpelling(text);
  (void)zolv::compiler::isPrimitiveTypeName(text);
  (void)zolv::compiler::numericTypeInfo(text);
  (void)zolv::compiler::packageOfQualifiedName(text);
  return 0;
}
