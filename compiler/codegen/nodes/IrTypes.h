// The IR type a language type travels as: "void", "double", "i1", "i64" or
// "i8*". Narrower storage types exist only in memory slots
// (primitiveStorageType, ir/ILGenContext.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

struct FunctionParam;

// Cut at '<', then the text after the last '.': "" and Void give "void",
// Double and Float "double", Boolean "i1", String "i8*", the integer and
// character types "i64", anything else "i8*". Also the IR type of a
// signature (parameters, results, "define" headers).
std::string irTypeOf(std::string_view typeName);
// irTypeOf, with "i1 zeroext" / "zeroext i1" for Boolean: the parameter and
// result positions of a "declare" line of a function defined outside the
// module (natives, accessors of native properties, methods of other units).
std::string irDeclParameterType(std::string_view typeName);
std::string irDeclReturnType(std::string_view typeName);
// An out parameter (passing mode 1) travels as a pointer to its storage.
std::string irParameterType(std::string_view typeName, std::uint8_t passingMode);
std::string irParameterTypeOfParam(const FunctionParam &parameter);
// "__zolv_arg_" + the identifier form of the parameter's name.
std::string argumentSlotName(const FunctionParam &parameter);
// The value a function returns where no statement supplies one: "0.0" for
// "double", "null" for "i8*", "0" otherwise.
std::string defaultIrValue(std::string_view irType);

} // namespace zolv::compiler
