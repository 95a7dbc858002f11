// Type names compared as classes: the simple name of the class a type name
// resolves to, and whether a type denotes the class of a simple name (by its
// own name, its collection family, or its generic instance base).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class Token;

// The simple name of the resolved type: a generic instance's base, else the
// class loader's resolution when it differs, else the name's own.
std::string simpleResolvedTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const std::string &typeName);
// The type denotes the class of that simple name ("ArrayList", "Array", ...).
bool typeNamesMatch(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                    const std::string &typeName, std::string_view simpleClassName);

} // namespace zolv::compiler
