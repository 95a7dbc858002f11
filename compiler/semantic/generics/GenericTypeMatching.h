// Generic type matching: the normal forms and tests with which generic method
// resolution compares argument types with parameter types that may still
// name generic parameters, and compares two declarations for specificity.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;

using GenericNameSet = std::unordered_set<std::string>;

// True when the shape has arguments or an array suffix (its base completed
// with the text when empty), or when the text is a generated instance whose
// registered base and arguments then fill the shape.
bool genericViewOfType(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token,
                       TypeShape &shape);
// The text is, or has as base or (recursively) as argument, a name of the set.
bool mentionsTypeParameter(const std::string &type, const GenericNameSet &names);
// The exact-comparison form: the instance of the type, unless it mentions a
// generic parameter (then trimmed).
std::string instantiatedTypeText(const std::string &type, const GenericNameSet &names,
                                 const std::shared_ptr<Context> &context, const TokenPtr &token);
// The looser form: the resolved class name, or the base of a type that
// mentions a generic parameter.
std::string resolvedTypeText(const std::string &type, const GenericNameSet &names,
                             const std::shared_ptr<Context> &context, const TokenPtr &token);
// The parameter type with every generic parameter of the declaration replaced
// by its bound (Object when unbounded).
std::string erasedParameterType(const GenericMethodDeclaration &declaration, const std::string &type,
                                const std::shared_ptr<Context> &context, const TokenPtr &token);
// "array", "list", "map", "set", "tuple", "ndarray", or "" for other types.
std::string collectionFamilyOf(const std::string &type);
bool sameResolvedTypeName(const std::string &a, const std::string &b, const std::shared_ptr<Context> &context,
                          const TokenPtr &token);
// The parameter and argument types cannot match by shape.
bool genericShapesConflict(const std::string &parameterType, const std::string &argumentType,
                           const GenericNameSet &names, const std::shared_ptr<Context> &context,
                           const TokenPtr &token);
// The argument type is, implements or extends the generic base.
bool derivesFromGenericBase(const std::string &argumentType, const std::string &resolvedArgument,
                            const std::string &parameterBase, const std::shared_ptr<Context> &context,
                            const TokenPtr &token);
// Every supplied argument type may be passed to its parameter.
bool argumentTypesFitParameters(const std::vector<std::string> &parameterTypes,
                                const std::vector<std::string> &argumentTypes,
                                const std::vector<GenericParameterEntry> &genericParameters,
                                const std::shared_ptr<Context> &context, const TokenPtr &token);

}  // namespace zolv::compiler
