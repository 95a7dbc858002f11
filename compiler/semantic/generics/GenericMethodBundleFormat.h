// The generic method bundle file: a header-only ".zv" text of directive
// lines that names an owner, its type arguments, the parameter types its
// specialisations share, the unit whose call caused it, and one block per
// specialisation with the IR symbol it is compiled under. Bundles are read
// back defensively: a malformed or corrupt file is an invalid bundle (a cache
// miss), never an exception. The reader lies with the class loader
// (compiler/sources/GenericMethodBundleReader.h), which asks whether a
// generated file is a bundle; this file writes bundles.
#pragma once

#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/sources/GenericMethodBundleReader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The whole file text; "" when a value would hold a line break (such a file
// is never written).
std::string writeGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                           const std::vector<std::string> &parameterTypes,
                                           const std::string &callerSourceUnit,
                                           const std::vector<SpecializedGenericMethod> *specializations);
// Gives spec the symbol and signature the block is compiled under.
void applyBundleBlockSignature(const GenericMethodSpecialization &block, GenericFunctionSpec &spec);

}  // namespace zolv::compiler
