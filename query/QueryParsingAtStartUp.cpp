// Installs the query front end while the program starts, for executables
// without zolvw's main that parse for real (test binaries, tools,
// benchmarks). A test that installs a double does so later, in its fixture,
// and so replaces what this installed.
#include "query/QueryParsingInstall.h"

namespace {

const bool queryParsingInstalledAtStartUp = (zolv::compiler::installQueryParsing(), true);

} // namespace
