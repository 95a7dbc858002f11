// Return-type inference of generic functions and methods: once a copy is
// specialised, the types of its return statements merge to the one type
// that all the others are assignable to.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;

// The merged type of every return statement among the statements, looking
// into every statement that holds statements (blocks, if chains, loops, try
// statements) but not into nested functions, classes or lambdas; "" when no
// return statement gives a type. Throws CompilerException (TypeError).
std::string inferGenericReturnType(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                   const std::shared_ptr<Context> &context);

// The current type, the candidate, or the one of them the other is
// assignable to; "Inconsistent return types in generic function" at the
// token otherwise.
std::string mergeReturnTypes(const std::shared_ptr<Context> &context, const std::string &current,
                             const std::string &candidate, const TokenPtr &token);

}  // namespace zolv::compiler
