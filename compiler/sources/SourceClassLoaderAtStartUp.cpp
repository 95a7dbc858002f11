// Installs the real class loader while the program starts, for executables
// that run it without zolvw's main (test binaries, tools, benchmarks). A test
// that installs a double does so later, in its fixture or test environment,
// and so replaces what this installed.
#include "compiler/sources/SourceClassLoader.h"

namespace {

const bool sourceClassLoaderInstalledAtStartUp = (zolv::compiler::installSourceClassLoader(), true);

} // namespace
