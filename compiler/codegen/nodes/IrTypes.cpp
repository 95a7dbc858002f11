/*
 * Maps a language type name to the LLVM IR type its value travels as, using the spelling alone
 * with no class lookup, so an unknown name becomes an object pointer; the signature helpers build
 * on that one mapping.
 */
#include "compiler/codegen/nodes/IrTypes.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/SymbolNames.h"

namespace zolv::compiler {

std::string irTypeOf(std::string_view typeName) {
  // Type arguments go first because they may hold dots: "a.Map<b.C>" becomes "a.Map", then "Map";
  // cutting at the last dot first would leave "C>".
  std::string_view name = typeName.substr(0, typeName.find('<'));
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  if (name.empty() || name == "Void") return "void";
  if (name == "Double" || name == "Float") return "double";
  if (name == "Boolean") return "i1";
  if (name == "String") return "i8*";
  if (name == "Char" || name == "CodeUnit" || name == "Byte" || name == "SByte" || name == "Short" ||
      name == "UShort" || name == "Int" || name == "UInt" || name == "Long" || name == "ULong")
    return "i64";
  return "i8*";
}

std::string irDeclParameterType(std::string_view typeName) {
  std::string type = irTypeOf(typeName);
  // LLVM takes the attribute after a parameter's type but before a result's.
  return type == "i1" ? "i1 zeroext" : type;
}

std::string irDeclReturnType(std::string_view typeName) {
  std::string type = irTypeOf(typeName);
  return type == "i1" ? "zeroext i1" : type;
}

std::string irParameterType(std::string_view typeName, std::uint8_t passingMode) {
  const std::string type = irTypeOf(typeName);
  if (passingMode != FunctionParam::Out) return type;
  // The type name goes along because "i64" alone cannot tell Byte from Long, whose storage may
  // differ in width.
  return primitiveStorageType(typeName, type) + "*";
}

std::string irParameterTypeOfParam(const FunctionParam &parameter) {
  return irParameterType(parameter.type, parameter.passingMode);
}

std::string argumentSlotName(const FunctionParam &parameter) {
  std::string name = "__zolv_arg_";
  appendSanitizedIdentifier(name, parameter.name);
  return name;
}

std::string defaultIrValue(std::string_view irType) {
  if (irType == "double") return "0.0";
  if (irType == "i8*") return "null";
  // An integer literal suits "i64" and "i1", but LLVM rejects it for a double or pointer.
  return "0";
}

} // namespace zolv::compiler
