// Installs the parser as the class loader's source parsing
// (compiler/sources/SourceParsing.h). zolvw's main calls it at start-up;
// programs that run the real class loader without that main link
// zolv_classloader_installed, which installs it while the program starts.
#pragma once

namespace zolv::compiler {

void installSourceParsing();

} // namespace zolv::compiler
