// The specialisations a bundle file lists, made real again: each block is
// matched with the owner's generic method declaration of the same name,
// overload index and static flag, and that declaration is specialised for
// the bundle's type arguments. The bundle cache does this when it loads a
// bundle into a thread's caches (trees needed for their signatures only),
// the compile pipeline when it compiles a bundle unit (trees that report the
// bundle file as their source).
//
// The records are plain values owned by the caller. A declaration that
// cannot be specialised only yields fewer records; a type error inside one
// specialisation is contained to it, any other failure propagates.
#pragma once

#include "compiler/semantic/generics/GenericMethodBundles.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
struct GenericMethodBundle;

// The generic method declarations of the owner key (by its qualified name,
// else by its simple name, as a unit may declare them); with a method name,
// only those of that name.
std::vector<GenericMethodDeclaration> genericMethodDeclarationsOfOwner(const std::shared_ptr<Context> &context,
                                                                       const std::string &ownerKey,
                                                                       const std::string &methodName = "");

// One declaration specialised for the type arguments; false when it cannot
// be (another number of type parameters, no node to be had). sourcePath is
// the bundle file when the tree is to be compiled from it, else "". May
// throw CompilerException from the typing rules it runs.
bool specializeGenericMethodDeclaration(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const GenericMethodDeclaration &declaration,
                                        const std::vector<std::string> &typeArguments, const TokenPtr &token,
                                        const std::string &sourcePath, SpecializedGenericMethod &record);

// Appends one record per usable block of the bundle, in file order, each
// symbol once; the block's symbol and signature override what the
// specialisation inferred.
void materializeBundleSpecializations(const std::shared_ptr<Context> &context, const std::string &ownerKey,
                                      const std::vector<std::string> &typeArguments,
                                      const GenericMethodBundle &bundle, const TokenPtr &token,
                                      const std::string &sourcePath, std::vector<SpecializedGenericMethod> &records);

// One record per generic method declaration of the owner whose
// specialisation has exactly these parameter types.
std::vector<SpecializedGenericMethod> specializationsMatchingParameterTypes(
    const std::shared_ptr<Context> &context, const std::string &ownerKey, const std::vector<std::string> &typeArguments,
    const std::vector<std::string> &parameterTypes, const TokenPtr &token, const std::string &sourcePath);

}  // namespace zolv::compiler
