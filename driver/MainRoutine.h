// The main routine of zolvw: records the executable, reads and checks the
// command line, and hands the run to exactly one mode.
#pragma once

namespace zolv {

class ModeServices;

// Steps 2 onwards of main (main installs the fatal handlers first). Returns
// the exit code; every error that escapes a mode is reported by the
// top-level error report and gives 1. Exits the process for a version request.
int runMain(int argc, char **argv, ModeServices &services);

} // namespace zolv
