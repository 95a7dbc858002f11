// Dynamic invocation thunks: beside every compiled method and constructor, a
// function of the one uniform signature i8* (i8* receiver, i8* argument list)
// that reads each argument from the ArrayList (a number parameter in its own
// form, unboxed where the list holds it packed), calls the member and boxes
// its result; beside every accessor of a class whose values are not object
// pointers, a property thunk that takes the receiver boxed. Reflective calls
// and the unit's registration reach compiled members through them.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class ClassNode;
class MethodNode;
class PropertyNode;
struct FunctionParam;

// Nothing for an abstract method or one with an out parameter. An argument
// that fails (missing without default, failed cast) leaves its error pending
// and the thunk returns null without calling the member.
void emitDynamicInvokeThunk(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<MethodNode> &method,
                            const std::string &methodSymbol, std::uint64_t duplicateIndex);
// Nothing for a class whose IR type is "i8*", and nothing for a static
// property (its accessors take no receiver to unbox).
void emitPropertyThunk(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<PropertyNode> &property,
                       bool isSetter);
bool hasOutParameter(const std::vector<FunctionParam> &parameters);
// A boxed argument (i8*) checked against the parameter's declared type and
// unboxed to its IR type; valueName is the "_value" name constant.
ILValue convertDynamicArgument(const FunctionParam &parameter, const std::string &argument,
                               const std::string &valueName);
// Byte, SByte, Short, UShort, Int, UInt, Long, ULong, by the name's part
// after its last "." (cut at "<").
bool isIntegerTypeNameForThunk(std::string_view typeName);

} // namespace zolv::compiler
