// Whether two type names clash by simple name: two classes of one simple
// name in different packages, or two instances of one generic class whose
// arguments clash. Equality between such objects can never hold.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

bool typeNamesConflict(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &first, const std::string &second);
// The generic arguments written in a type name (between the first '<' and
// the last '>'); empty without them.
std::vector<std::string> genericArgumentsOfTypeName(const std::string &typeName);

} // namespace zolv::compiler
