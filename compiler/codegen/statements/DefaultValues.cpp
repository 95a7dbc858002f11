/*
 * Turns parameter defaults, stored as tokens, into IR for arguments that were left out.
 * emitDefaultValueFromTokens picks the lowering by the number and shape of the tokens; for
 * `Name()` it allocates an object, and emitDefaultArguments fills that constructor's own
 * parameters, which can lead back to emitDefaultValueFromTokens. A per-thread counter bounds this
 * recursion. Instructions go to the current ILGenContext as they are produced, so those of the
 * defaults stand before the constructor call that uses them.
 */
#include "compiler/codegen/statements/DefaultValues.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/DefaultArguments.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace defaultvalues {

// How deep Name() creations are nested on this thread right now.
thread_local int objectNesting = 0;

// Ties the count to a scope, so it also falls again when emitting a nested argument throws, and
// later creations on this thread start from the right depth.
struct NestingGuard {
  NestingGuard() { ++objectNesting; }
  ~NestingGuard() { --objectNesting; }
};

bool isCreationShape(const std::vector<TokenPtr> &tokens) {
  return tokens.size() == 3 && tokens[0] && tokens[1] && tokens[2] && tokens[0]->type == TokenTypes::IDENTIFIER &&
         tokens[1]->type == TokenTypes::OPERATOR && tokens[1]->text == "(" &&
         tokens[2]->type == TokenTypes::OPERATOR && tokens[2]->text == ")";
}

std::string packagePrefix(std::string package) {
  // An empty package must stay empty, or the symbol would gain a stray underscore; `app.model`
  // becomes `app_model_`.
  if (package.empty()) return package;
  for (char &c : package)
    if (c == '.') c = '_';
  package += '_';
  return package;
}

// A call of the written name with no arguments.
ILValue lowerPlainCall(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  auto call = std::make_shared<CallableExpressionNode>(context, token);
  return call->generateILValue();
}

ILValue createDefaultObject(const std::shared_ptr<Context> &context, const std::vector<TokenPtr> &tokens,
                            const std::string &declaredType) {
  const TokenPtr &nameToken = tokens.front();
  // Without a Context the written name is a plain call.
  if (!context) return lowerPlainCall(context, nameToken);

  // The class name, and whether it came from qualifying the token.
  std::string className = context->qualifyTypeName(nameToken->text);
  const bool fromToken = !className.empty();
  // When the token's name cannot be qualified, the declared type is tried in qualified and then in
  // written form; the written token is used only when no type was declared.
  if (!fromToken) {
    if (!declaredType.empty()) {
      className = context->qualifyTypeName(declaredType);
      if (className.empty()) className = declaredType;
    } else {
      className = nameToken->text;
    }
  }

  // The constructor an empty argument list selects.
  ConstructorOverload overload;
  // Finding no constructor is not an error here: the three tokens are then lowered as an ordinary
  // call of the name.
  if (className.empty() || !context->resolveConstructorDefault(className, {}, overload))
    return lowerPlainCall(context, nameToken);

  // Checked before this creation is counted, so the count never passes kMaxDefaultObjectNesting.
  // Without it, a constructor whose default creates its own class would recurse until the stack
  // ran out.
  if (objectNesting >= kMaxDefaultObjectNesting)
    throw CompilerException(nameToken,
                            std::string(codegen_messages::defaultRecreatesClassPrefix) + className +
                                std::string(codegen_messages::defaultRecreatesClassSuffix),
                            CompilerException::TypeErrorKind);
  NestingGuard nesting;

  // Allocation.
  ILGenContext &generation = currentILGenContext();
  const ILValue classConstant = generation.stringConstant(className);
  const std::string object = generation.newTemporary();
  generation.emit(object + " = call i8* @Zolv_allocObject(i8* " + classConstant.value + ")");

  // Arguments: the object, then each parameter's default.
  const std::string arguments = emitDefaultArguments(context, nameToken, overload, "i8* " + object);

  // The constructor: its owner prefix from the token's own scope when the
  // token named the class without a qualifier.
  std::string package;
  if (fromToken && className.find('.') == std::string::npos) package = context->packageName();
  if (package.empty()) package = context->packageOfType(className);
  std::string symbol = "__zolv_ctor_" + packagePrefix(package) + simpleTypeName(className);
  // Index 2 adds `__dup2`, while 0 and 1 add nothing. The result has to equal the symbol the
  // constructor is defined under, or the call names an unknown function.
  if (overload.overloadIndex >= 2) symbol += "__dup" + std::to_string(overload.overloadIndex);
  generation.emit("call void @" + symbol + "(" + arguments + ")");
  return makeILValue("i8*", object);
}

}  // namespace defaultvalues

ILValue emitDefaultValueFromTokens(const std::shared_ptr<Context> &context, const std::vector<TokenPtr> &tokens,
                                   const std::string &irType, const std::string &declaredType) {
  if (tokens.empty()) return zeroValueOfIrType(irType);
  if (tokens.size() == 1 && tokens.front()) return makeValueNode(context, tokens.front())->generateILValue();
  if (defaultvalues::isCreationShape(tokens)) return defaultvalues::createDefaultObject(context, tokens, declaredType);
  return zeroValueOfIrType(irType);
}

ILValue emitEmptyNamedArgumentMap(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &declaredType) {
  // The generic arguments the parameter type carries.
  std::string arguments = "<Object, Object>";
  // The first `<` and the last `>` keep nested arguments whole: `Map<String, List<Int>>` gives
  // `<String, List<Int>>`. Without brackets the Object pair above stays.
  const std::size_t open = declaredType.find('<');
  const std::size_t close = declaredType.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    arguments = declaredType.substr(open, close - open + 1);
  const std::string className = "zolv.collections.HashMap" + arguments;
  // Known to the Context; the answer is not needed.
  if (context) ClassLoader::ensureClassLoaded(className, context, token);
  // Allocation only.
  ILGenContext &generation = currentILGenContext();
  const ILValue classConstant = generation.stringConstant(className);
  const std::string map = generation.newTemporary();
  generation.emit(map + " = call i8* @Zolv_allocObject(i8* " + classConstant.value + ")");
  return makeILValue("i8*", map);
}

std::string emitDefaultArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const ConstructorOverload &overload, const std::string &first) {
  ILGenContext &generation = currentILGenContext();
  // Each piece added below begins with a comma, so first must already hold an argument, such as
  // the object pointer, when the overload has parameters.
  std::string arguments = first;
  for (std::size_t i = 0; i < overload.parameterTypes.size(); ++i) {
    const std::string &type = overload.parameterTypes[i];
    // An omitted variadic parameter still takes its place, here as an empty list and below as an
    // empty map, so that later arguments keep their positions.
    if (overload.positionalVariadic && static_cast<std::int64_t>(i) == overload.positionalVariadicIndex) {
      const std::string list = generation.newTemporary();
      generation.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 0)");
      arguments += ", i8* " + list;
      continue;
    }
    if (overload.namedVariadic && static_cast<std::int64_t>(i) == overload.namedVariadicIndex) {
      arguments += ", i8* " + emitEmptyNamedArgumentMap(context, token, type).value;
      continue;
    }
    const std::string irType = irTypeOf(type);
    static const std::vector<TokenPtr> kNoTokens;
    // A parameter beyond the end of the stored defaults counts as having none and gets a zero
    // value. The empty vector is static, so the reference to it stays valid.
    const std::vector<TokenPtr> &defaults = i < overload.defaultValues.size() ? overload.defaultValues[i] : kNoTokens;
    ILValue value = emitDefaultValueFromTokens(context, defaults, irType, type);
    // A default `1` for a double parameter arrives as i64 and has to be converted, since the
    // argument text below is labelled with the parameter's type.
    if (irType == "double" && value.type == "i64") value = convertILValueToType(value, irType);
    if (irType == "i64" && value.type == "i1") value = convertILValueToType(value, irType);
    arguments += ", " + irType + " " + value.value;
  }
  return arguments;
}

ILValue convertILValueToType(const ILValue &value, const std::string &irType) {
  if (value.type == irType) return value;
  ILGenContext &generation = currentILGenContext();
  if (value.type == "i64" && irType == "double") {
    const std::string converted = generation.newTemporary();
    generation.emit(converted + " = sitofp i64 " + value.value + " to double");
    return makeILValue("double", converted);
  }
  if (value.type == "i1" && irType == "i64") {
    const std::string converted = generation.newTemporary();
    // Zero extension makes true 1; sign extension would make it -1.
    generation.emit(converted + " = zext i1 " + value.value + " to i64");
    return makeILValue("i64", converted);
  }
  if (value.type == "i64" && irType == "i1") {
    const std::string converted = generation.newTemporary();
    // Comparing with zero makes every nonzero value true; truncation to one bit would turn 2 into
    // false.
    generation.emit(converted + " = icmp ne i64 " + value.value + ", 0");
    return makeILValue("i1", converted);
  }
  // Other pairs come back unchanged, so a caller must look at the type of the result before
  // relying on it.
  return value;
}

} // namespace zolv::compiler
