// The main of the native tests: the real library services come installed
// with the product's runtime.
#include "tests/unit/runtime/core/RuntimeTestRun.h"

int main(int argc, char **argv) { return zolv::runtime::testing::runRuntimeTests(argc, argv); }
