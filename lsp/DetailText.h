// The detail line of a completion item: the compiler's qualified, instance
// and function type names shown short, and method signatures in the
// language's own notation ("name(a as Int, rest ... as String) as Bool").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {
struct GenericMethodDeclaration;
struct ParameterShape;
} // namespace zolv::compiler

namespace zolv::lsp {

// The display form of a type name; beyond depth 16 a part stays as written.
std::string detailTypeName(std::string_view typeName, std::uint64_t depth = 0);
// The display forms of the type's generic arguments; empty when it has none.
std::vector<std::string> detailTypeArguments(std::string_view typeName);
// The arguments of the text between a generic type's angle brackets.
std::vector<std::string> splitDetailTypeArguments(std::string_view text);
// The name, the parameters (an unnamed one is "arg" and its 1-based number)
// and the return type when there is one.
std::string methodSignatureText(const std::string &name, const compiler::ParameterShape &parameters,
                                const std::string &returnType);
std::string genericMethodSignatureText(const compiler::GenericMethodDeclaration &declaration);

} // namespace zolv::lsp
