// Installs the object artifact store as the class loader's object sections
// while the program starts, for executables that run the real class loader
// without zolvw's main (through zolv_classloader_installed).
#include "compiler/jit/ObjectSectionsInstall.h"

namespace {

const bool objectSectionsInstalledAtStartUp = (zolv::compiler::installObjectSections(), true);

} // namespace
