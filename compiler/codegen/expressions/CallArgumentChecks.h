// Checks of a call's arguments against the chosen overload: a literal null
// (or a null default) for a notnull parameter; and the null state of a value,
// which declarations and assignments record for their variable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class ExpressionNode;
class Token;
struct CallArgument;
struct ConstructorOverload;
struct FunctionOverload;
struct MethodOverload;

// 0 unknown, 1 the literal null, 2 certainly not null (a Char, CodeUnit,
// String or RegEx literal), or the recorded state of a plain variable.
std::uint8_t argumentNullness(const std::shared_ptr<ExpressionNode> &value);

// "argument N of f cannot be null: parameter 'p' is notnull" (TypeError),
// for a FunctionOverload, MethodOverload or ConstructorOverload.
template <class Overload>
void checkNotnullArguments(const std::vector<CallArgument> &arguments, const Overload &overload,
                           const std::string &callee, const std::shared_ptr<Token> &token);
extern template void checkNotnullArguments<FunctionOverload>(const std::vector<CallArgument> &,
                                                             const FunctionOverload &, const std::string &,
                                                             const std::shared_ptr<Token> &);
extern template void checkNotnullArguments<MethodOverload>(const std::vector<CallArgument> &, const MethodOverload &,
                                                           const std::string &, const std::shared_ptr<Token> &);
extern template void checkNotnullArguments<ConstructorOverload>(const std::vector<CallArgument> &,
                                                                const ConstructorOverload &, const std::string &,
                                                                const std::shared_ptr<Token> &);
// The check of one notnull parameter j against its bound argument b (-1
// when unbound, the default then standing in) and that argument's value.
template <class Overload>
void checkNotnullArgument(std::size_t parameter, std::int32_t argument, const std::shared_ptr<ExpressionNode> &value,
                          const Overload &overload, const std::string &callee, const std::shared_ptr<Token> &token);
// The callee's name for messages: its owner in display form.
std::string calleeDisplayName(const std::string &callee);
// The parameter's name, or "arg" + its position when it has none.
std::string parameterDisplayName(const std::vector<std::string> &parameterNames, std::size_t index);

} // namespace zolv::compiler
