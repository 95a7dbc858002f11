// Installs the source manager's keys as the type context's source keys while
// the program starts: linked into every executable that links zolv_sources.
// A test that installs a double does so later, in its fixture.
#include "compiler/sources/SourceKeysInstall.h"

namespace {

const bool sourceKeysInstalledAtStartUp = (zolv::compiler::installSourceKeys(), true);

} // namespace
