/*
 * Parses the value of SCRATCH_SOURCE and prints each probe with its type or error; it checks
 * nothing and is skipped when the variable is unset.
 */
#include "tests/unit/semantic/TypingTestSupport.h"
#include <iostream>
namespace zolv::compiler::test {
TEST(Scratch, Print) {
  useTypingDoubles();
  const char *source = std::getenv("SCRATCH_SOURCE");
  if (!source) GTEST_SKIP();
  try {
    ParsedProgram program = parseProgram(source, std::getenv("SCRATCH_NAME") ? std::getenv("SCRATCH_NAME") : "test.zv");
    for (auto &p : program.probes) std::cout << describeTree(p) << " => [" << typeOrError(p) << "]\n";
  } catch (const CompilerException &e) { std::cout << "ERROR " << e.what() << "\n"; }
}
}
