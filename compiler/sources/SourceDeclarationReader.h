// readSourceDeclarationMetadata: the declaration metadata of one source file,
// the factory the class loader hands to SourceManager::declarationMetadata.
#pragma once

#include "compiler/sources/SourceDeclarationMetadata.h"

#include <string>

namespace zolv::compiler {

// The record of the file at the path: its write time, package, imports and
// top-level types, read from its text (an in-memory source first). A missing
// or unreadable file gives a record in the reset state. Throws
// std::runtime_error with packageDirectoryMismatchMessage when the declared
// package does not match the file's directory.
SourceDeclarationMetadata readSourceDeclarationMetadata(const std::string &pathText);

} // namespace zolv::compiler
