// Installs the source manager's canonical paths as the source keys of the
// type context (compiler/context/SourceKeys.h). Every program that links the
// source layer installs them while it starts (zolv_sources_installed, in the
// link interface of zolv_sources); zolvw's main calls it as well.
#pragma once

namespace zolv::compiler {

void installSourceKeys();

} // namespace zolv::compiler
