// The type-name operations of expression typing: the canonical class name
// used for member and operator lookups, the built-in name tests, explicit
// type-argument texts, member types seen from a receiver, the check of a
// declared lambda type and the refinement test of assignments.
//
// Generic splitting, substitution and dotted names are the shared routines
// of the type context and the parser (splitBaseAndGenericArguments,
// substituteGenericParameters, splitDottedName); this file adds what only
// typing needs. Class-loader exceptions pass through unless stated.
#pragma once

#include "compiler/context/GenericParameterMentions.h"

#include "compiler/base/Token.h"
#include "compiler/context/TypeNameGrammar.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The class name under which members and operators are looked up: never
// with type arguments; a registered instance name, the generic class or a
// short built-in name ("Int" for "zolv.Int").
std::string canonicalTypeName(const std::string &type, const std::shared_ptr<Context> &context,
                              const TokenPtr &token);

// isBuiltinTypeName is the type-name grammar's (compiler/context/TypeNameGrammar.h).
// Whether the type can bind generic arguments at all: a generated instance, a
// form written with arguments, or a class whose generic parameters the
// Context knows. Other classes need no question to the class loader.
bool mayBindGenericArguments(const std::shared_ptr<Context> &context, const std::string &type);
// ClassLoader::genericSignatureOf for a type that may bind generic arguments;
// false (both lists empty) for any other type, without asking.
bool genericSignatureIfGeneric(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token,
                               std::vector<std::string> &parameters, std::vector<std::string> &arguments);
// The twelve names Void, Boolean and the numbers, compared as they stand.
bool isPrimitiveTypeExact(std::string_view type);

// mentionsGenericParameter: compiler/context/GenericParameterMentions.h.

// The first n segments joined with '.'.
std::string joinNameSegments(const std::vector<std::string> &segments, std::size_t n);

// splitExplicitTypeArguments is the type-name grammar's (compiler/context/TypeNameGrammar.h).

// A member's declared type as seen from a receiver type: the receiver itself
// for the receiver's own class, else the receiver's bound generic arguments
// substituted.
std::string memberTypeInReceiver(const std::string &receiver, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::string &memberType);

// A declared lambda parameter or result type made concrete; throws the
// TypeError "Unknown type " + the text for a type that names nothing known.
std::string checkedDeclaredType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &declared);

// An assignment of a value of type V to a variable declared D may give the
// variable the more specific type V (two instances of one generic class).
bool genericInstanceRefines(const std::string &declared, const std::string &value,
                            const std::shared_ptr<Context> &context, const TokenPtr &token);

}  // namespace zolv::compiler
