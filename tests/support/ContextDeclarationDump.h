// The declarations a root Context holds, as stable text: one block per type
// (sorted by name) with its package, supertype, interfaces, kind, generic
// parameters and members, then the free functions, function records and the
// file imports that rename. What a fresh root already holds is left out, and
// source paths are shown by file name, so two loads of the same declarations (from object
// metadata or by reading the source, in any process) print the same text.
#pragma once

#include <string>

namespace zolv::compiler {

class Context;

std::string dumpContextDeclarations(const Context &root);

} // namespace zolv::compiler
