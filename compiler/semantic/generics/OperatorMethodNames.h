// Operator method names: the identifier-safe form of a method name inside IR
// symbols. A class declares an operator as a method named "operator" followed
// by the operator's symbol ("operator+", "operator[]="); every stage that
// forms a method's IR symbol passes the name through operatorMethodName, so
// that a symbol defined by one unit is found by name from another.
//
// Pure functions over a read-only table (OperatorWords.def); any thread may
// call them. This library depends on nothing, so that the code generators
// below the semantic stage can link it.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// "operator_" + operatorWord of the rest for a name that begins with
// "operator" (8 characters or more); any other name unchanged.
std::string operatorMethodName(std::string_view name);

// The table's word for an operator symbol; otherwise the symbol with every
// byte that is not an ASCII letter, digit or '_' made '_'; "op" for "".
std::string operatorWord(std::string_view symbol);

}  // namespace zolv::compiler
