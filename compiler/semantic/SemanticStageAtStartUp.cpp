// Installs the semantic stage while the program starts, for executables
// without a main of their own that run the stages for real (test binaries,
// benchmarks). A test that installs a double does so later, in its fixture
// or test environment, and so replaces what this installed.
#include "compiler/semantic/SemanticStage.h"

namespace {

const bool semanticStageInstalledAtStartUp = (zolv::compiler::installSemanticStage(), true);

} // namespace
