// libFuzzer target of the declaration checks: the input is parsed as one
// source file with the product's parser and checks (parameters, defaults,
// annotations, generic constraints, operators, throws clauses, constructor
// calls and delegations, inheritance graphs, override and implementation
// rules, bindings). Types of "other files" stand in a scope above the file,
// some on inheritance cycles of their own, so that classes of the input that
// extend them walk beyond the file. No input may crash or hang the parse, and
// nothing but a CompilerException may leave it.
//
// The class loader and generic specialisation are stand-ins that know no
// classes beyond the scope's.
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/fuzz/LargeStackThread.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &) { return false; }

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

// The scope of the other files' types: a two-class cycle (Far, Farther), a
// class extending itself (Loop), an interface cycle (Ring, Round), an abstract
// base and an interface with members to override or implement, and an
// annotation type.
std::shared_ptr<Context> otherFiles() {
  auto scope = std::make_shared<Context>(nullptr);
  scope->declareClass("Far", "Farther", false, false, false);
  scope->declareClass("Farther", "Far", false, false, false);
  scope->declareClass("Loop", "Loop", false, false, false);
  for (const char *name : {"Ring", "Round"}) {
    scope->declareClass(name, "", true, false, true);
    scope->declareInterface(name);
  }
  scope->declareImplementedInterfaces("Ring", "Round");
  scope->declareImplementedInterfaces("Round", "Ring");
  scope->declareClass("Base", "", false, false, true);
  scope->declareMethod("Base", "run", {"Int"}, "Int", false, false, {"n"}, {}, false, -1, true, false, false,
                       VisibilityPublic, {false}, false, -1, {'\0'}, nullptr);
  scope->declareClass("Shape", "", true, false, true);
  scope->declareInterface("Shape");
  scope->declareMethod("Shape", "area", {}, "Double", false, false, {}, {}, false, -1, true, false, false,
                       VisibilityPublic, {}, false, -1, {}, nullptr);
  scope->declareAnnotationType("Column", {"method", "field"});
  return scope;
}

void parseFile(const std::shared_ptr<const std::string> &text) {
  try {
    TreeGenerator parser("<Fuzz>.zv", makeTokenizerFromText(text, "<Fuzz>.zv"), otherFiles(), true);
    parser.generateTree();
  } catch (const CompilerException &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);
  auto parse = [&text] { parseFile(text); };
  zolv::compiler::testing::runOnLargeStack(parse);
  return 0;
}
