// The common type of values of several classes, as the element type of a
// collection that holds them: the nearest superclass they share; if they
// share none but Object, the one interface that all of them implement;
// otherwise none.
//
// The element-type merge (NumericTypes.h) folds two different classes to
// "Object"; a list of a Dog and a Cat, both Animals, would then lose the
// methods of Animal. refineObjectElementType gives such a fold the common
// type of all its elements, which a fold of two at a time cannot see (a Dog
// and a Cat share Animal, a Robot shares only the interface all three
// implement).
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

// The nearest common superclass of the types (Object not counted), else the
// one most specific interface that every type implements (an interface type
// counts as implementing itself), else "". Every type must name a class or
// an interface: a value type, an array, a function type, a generic instance
// or an unknown type gives "".
std::string nearestCommonSupertype(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::vector<std::string> &types);

// An accumulated element type of "Object" becomes the nearest common
// supertype of the element types when they have one; unknown (empty)
// element types are left out. Any other accumulated type stays.
void refineObjectElementType(std::string &accumulated, const std::vector<std::string> &elementTypes,
                             const std::shared_ptr<Context> &context, const TokenPtr &token);

}  // namespace zolv::compiler
