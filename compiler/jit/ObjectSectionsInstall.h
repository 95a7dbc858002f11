// Installs the object artifact store as the class loader's object sections
// (compiler/sources/ObjectSections.h). zolvw's main calls it at start-up;
// programs that run the real class loader without that main link
// zolv_classloader_installed, which installs it while the program starts.
#pragma once

namespace zolv::compiler {

void installObjectSections();

} // namespace zolv::compiler
