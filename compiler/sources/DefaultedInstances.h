// The instance a generic class of the requesting source unit names when a
// construction writes it without type arguments.
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class Token;

// For a construction written Box() or Box<>() in the source unit that
// declares the generic class Box, outside Box's own body: the instance whose
// arguments are the declared defaults (a default may name the parameters
// before it), Object for a parameter without one, as a class of another unit
// gets them. Empty when the written name is no generic class of the
// requesting unit, or when the scope is the class's own body (where the name
// is the class itself). Instantiation failures pass through.
std::string ownUnitDefaultInstance(const std::string &writtenName, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token);

} // namespace zolv::compiler
