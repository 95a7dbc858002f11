// The run of the runtime and native test binaries (RuntimeTestRun.cpp): each
// binary's main installs what it needs and calls it.
#pragma once

namespace zolv::runtime::testing {

// Starts the collector, then runs every test.
int runRuntimeTests(int argc, char **argv);

} // namespace zolv::runtime::testing
