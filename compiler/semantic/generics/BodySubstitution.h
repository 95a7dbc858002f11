// Type-argument substitution in specialised bodies: once the type arguments
// of a fresh copy are known, the generic parameter names still written in its
// body (type expressions used as values, casts, declared types of locals,
// "is" operands, type(...) arguments, explicit generic calls, the scopes'
// member names) are rewritten in place. Token texts, declared types and
// Context entries change; no node is added or removed.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
struct FunctionParam;
struct GenericMethodDeclaration;

// Rewrites the subtree in place; nothing for a null node.
void substituteTypeParametersInTree(const std::shared_ptr<AbstractNode> &node, const std::vector<std::string> &names,
                                    const std::vector<std::string> &typeArguments);

// Rewrites the identifier tokens of the subtree in place.
void substituteTypeParameterIdentifiers(const std::shared_ptr<AbstractNode> &node,
                                        const std::vector<std::string> &names,
                                        const std::vector<std::string> &typeArguments);

// The declaration's generic parameter names, in order.
std::vector<std::string> genericParameterNamesOf(const GenericMethodDeclaration &declaration);

// The parameters' default values (tokens per parameter) with the type
// arguments written in, so that a default ArrayList<T>() builds the list of
// the copy's type argument; a token that changes is a new one (the
// declaration's tokens are shared by every copy).
std::vector<std::vector<TokenPtr>> substituteTypeParametersInDefaults(const std::vector<std::vector<TokenPtr>> &defaults,
                                                                     const std::vector<std::string> &names,
                                                                     const std::vector<std::string> &typeArguments);
void substituteTypeParametersInDefaults(std::vector<FunctionParam> &parameters, const std::vector<std::string> &names,
                                        const std::vector<std::string> &typeArguments);

}  // namespace zolv::compiler
