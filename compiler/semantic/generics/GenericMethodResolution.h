// The pieces of generic method call specialisation around the resolution
// itself: explicit type arguments completed for entity repository calls,
// the specificity order of two declarations, and the definition of a
// specialisation by the unit being compiled when it may define it.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class MethodNode;
struct GenericMethodSpecializationEntry;

// The written type arguments; for repository and find of the data-access
// classes with the entity type alone, the entity and its identity type.
// Throws CompilerException (TypeError) when the identity cannot be found.
std::vector<std::string> effectiveExplicitTypeArguments(const std::shared_ptr<Context> &context,
                                                        const TokenPtr &token, const std::string &ownerType,
                                                        const std::string &methodName,
                                                        const std::vector<std::string> &writtenTypeArguments);

// 1 when a is more specific than b, -1 for the reverse, 0 otherwise.
int compareGenericMethodSpecificity(const GenericMethodDeclaration &a, const GenericMethodDeclaration &b,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token);

// True when the unit being compiled declares the generic method, or is the
// owner's bundle, and so defines the specialisation itself (registered once
// as a generic method template of the unit); false when a bundle must.
bool materializeSpecializationInCurrentUnit(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                            const std::string &writtenOwner, const std::string &owner,
                                            const GenericMethodDeclaration &declaration,
                                            const std::shared_ptr<MethodNode> &method,
                                            const std::vector<std::string> &typeArguments,
                                            const std::vector<std::string> &parameterTypes,
                                            const std::string &returnType, const GenericFunctionSpec &spec);

// A body-less node of a native specialisation, typed with the entry's types.
std::shared_ptr<MethodNode> nativeSpecializationNode(const GenericMethodSpecializationEntry &entry,
                                                     const std::shared_ptr<Context> &context, const TokenPtr &token);

}  // namespace zolv::compiler
