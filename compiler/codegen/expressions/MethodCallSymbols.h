// The IR symbols of method calls: the built-in native method table (the
// natives of collection classes and of the regular-expression matcher whose
// symbols do not follow the naming rule), the symbol of a method once the
// receiver's type and the overload are known, the method signature key of
// calls resolved at run time, and the JIT type-dependency lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;
struct MethodOverload;

struct BuiltinNativeMethod {
  const char *familyName;  // the runtime family serving the receiver
  const char *methodName;  // as declared; the class's simple name for constructors
  const char *symbol;
  std::int32_t arity;      // a negative value would match any count
  bool isConstructor;
};

// The 72 rows, in search order.
const std::vector<BuiltinNativeMethod> &builtinNativeMethodTable();
// The native symbol of the type's method or constructor with that many
// parameters; empty when the table has none.
std::string findBuiltinNativeMethod(std::string_view typeName, std::string_view methodName, std::uint64_t arity,
                                    bool isConstructor);
// The call goes to a built-in native (by the receiver's type, else the owner's).
bool findBuiltinNativeMethodForReceiver(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                        const std::string &receiverType, const std::string &ownerType,
                                        const std::string &methodName, const MethodOverload &overload);

// The callee symbol of a method call (without "@" and without the "__dup"
// suffix): a built-in native, a native of a runtime family by the naming
// rule, an element-typed list sort, or "__zolv_m_" + owner prefix + class +
// "_" + method.
std::string resolveMethodCallSymbol(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                    const std::string &receiverType, const std::string &ownerType,
                                    const std::string &methodName, const MethodOverload &overload);

// The parameters (by position in the name list) whose argument list is
// missing or empty, the two excluded positions (each when its flag is set)
// not counted.
std::size_t countEmptyArgumentSlots(const std::vector<std::string> &parameterNames,
                                    const std::vector<std::vector<std::shared_ptr<Token>>> &argumentLists,
                                    bool excludeFirst, std::size_t firstIndex, bool excludeSecond,
                                    std::size_t secondIndex);

// The parameter types (the first count of them), instantiated and in display
// form, joined by the byte 0x1F.
std::string buildSignatureTypeList(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const MethodOverload &overload, std::size_t count);
// "; zolv-jit-type-dependency " lines for the type and each superclass,
// nearest first, so that the JIT loads them before the unit runs.
void emitJitTypeDependencies(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                             const std::string &typeName);

} // namespace zolv::compiler
