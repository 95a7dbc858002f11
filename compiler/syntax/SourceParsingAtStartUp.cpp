// Installs the parser as the class loader's source parsing while the program
// starts, for executables that run the real class loader without zolvw's
// main (through zolv_classloader_installed). A test that installs a double
// does so later, in its fixture, and so replaces what this installed.
#include "compiler/syntax/SourceParsingInstall.h"

namespace {

const bool sourceParsingInstalledAtStartUp = (zolv::compiler::installSourceParsing(), true);

} // namespace
