// The generic method bundle file: a header-only ".zv" text of directive
// lines that names an owner, its type arguments, the parameter types its
// specialisations share, the unit whose call caused it, and one block per
// specialisation with the IR symbol it is compiled under. Bundles are read
// back defensively: a malformed or corrupt file is an invalid bundle (a cache
// miss), never an exception.
#pragma once

#include "compiler/semantic/generics/GenericMethodBundles.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// One specialisation block as read back.
struct GenericMethodSpecialization {
  std::string name;
  std::uint64_t overload = 1;
  bool isStatic = false;
  bool isVariadic = false;
  std::int32_t variadicIndex = -1;
  bool isNamedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
  std::string returnType;
  std::string symbol;
  std::vector<std::string> parameterTypes;
};

// A parsed bundle file.
struct GenericMethodBundle {
  bool valid = false;
  std::string path;
  std::string owner;
  std::string callerSourceUnit;  // "" when shared by every caller
  std::vector<std::string> typeArguments;
  std::vector<std::string> parameterTypes;
  std::vector<GenericMethodSpecialization> specializations;
};

// The whole file text; "" when a value would hold a line break (such a file
// is never written).
std::string writeGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                           const std::vector<std::string> &parameterTypes,
                                           const std::string &callerSourceUnit,
                                           const std::vector<SpecializedGenericMethod> *specializations);
// The bundle in a text; path is recorded as given.
GenericMethodBundle parseGenericMethodBundle(std::string_view text, const std::string &path);
// The bundle in the file (in-memory source first, else the source manager).
GenericMethodBundle readGenericMethodBundle(const std::string &path);
bool isGenericMethodBundleFile(const std::string &path);
// The file stem contains "__GM_" (or "__gm_").
bool hasGenericMethodBundleName(const std::string &path);
// The non-empty symbols of a valid bundle, sorted, each once.
std::vector<std::string> declaredBundleSymbols(const std::string &path);
// Gives spec the symbol and signature the block is compiled under.
void applyBundleBlockSignature(const GenericMethodSpecialization &block, GenericFunctionSpec &spec);

}  // namespace zolv::compiler
