// The tests on the static type of an indexed or slice assignment's target
// that choose its lowering, and the small type-name parsers they use. The
// synchronized and linked variants of a built-in collection class share the
// lowering of their family.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

bool targetIsString(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
// The type is the built-in class (qualified, simple), one of its generated
// instances, or a class whose native family is that class.
bool isCollectionKind(const std::string &type, const std::string &qualifiedName, const std::string &simpleName,
                      const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsArrayList(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsArray(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsImmutableList(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsTuple(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsMap(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool targetIsDoubleNDArray(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token);

// The base and the top-level generic arguments (trimmed, empty pieces
// dropped); false when the name has none.
bool genericArgumentsOf(const std::string &type, std::string &base, std::vector<std::string> &arguments);

} // namespace zolv::compiler
