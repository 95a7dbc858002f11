// The IR symbols of a class's members, built once here for every stage that
// defines, declares or registers them: methods, constructors, accessors, the
// dynamic invocation thunks and the dynamic property thunks. The owner prefix
// of every symbol is classSymbolPrefix fed the class's package, so nested
// classes get the same prefix wherever a symbol is formed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

struct FunctionParam;

// The package and the enclosing types named in the class text, joined, every
// "." made "_", one "_" appended; empty when there is neither.
std::string memberSymbolPrefix(std::string_view package, std::string_view classText);
// The class text cut at its first "<", then the part after its last ".".
std::string classSimpleName(std::string_view classText);

// "__zolv_m_" + prefix + simple name + "_" + operator word of the name + dup.
std::string methodDefinitionSymbol(std::string_view package, std::string_view classText, std::string_view methodName,
                                   std::uint64_t duplicateIndex);
// "__zolv_ctor_" + prefix + simple name + dup.
std::string constructorDefinitionSymbol(std::string_view package, std::string_view classText,
                                        std::uint64_t duplicateIndex);
// "__zolv_propget_" / "__zolv_propset_" + prefix + simple name + "_" + property.
std::string propertyAccessorSymbol(std::string_view package, std::string_view classText,
                                   std::string_view propertyName, bool isSetter);

// The declared type texts of the parameters as written, in order.
std::vector<std::string> parameterTypeList(const std::vector<FunctionParam> &parameters);
// "__sig", then "_" + the identifier form of each parameter type ("Void" for
// an untyped one).
std::string signatureSuffix(const std::vector<std::string> &parameterTypes);
// "__zolv_dyninvoke_" + prefix + simple name + "_" + member + dup + signature:
// the one name of a method's or constructor's dynamic invocation thunk, as
// the class generator defines it and the registration records it.
std::string dynamicInvokeSymbol(std::string_view package, std::string_view classText, std::string_view memberName,
                                std::uint64_t duplicateIndex, const std::vector<std::string> &parameterTypes);
// "__zolv_dynpropget_" / "__zolv_dynpropset_" + prefix + simple name + "_" + property.
std::string dynamicPropertyThunkName(std::string_view package, std::string_view classText,
                                     std::string_view propertyName, bool isSetter);

} // namespace zolv::compiler
