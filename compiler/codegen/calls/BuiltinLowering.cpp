// The built-ins of the Application class lowered inline: str, compile,
// sizeof, eval and exit; the clock readings and the last-error queries; and
// type(x), which fixes the type name at compile time whenever the static type
// decides and otherwise asks the value at run time.
#include "compiler/codegen/calls/CallLowering.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"

#include <string_view>

namespace zolv::compiler {

namespace builtin_lowering_detail {

// Every argument error here ends in this throw, so code after a failed check is never reached and
// may use the pointer or value just tested.
[[noreturn]] void raiseBuiltinError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// Null covers two cases: a child count other than one, and a single child that is not an
// expression. Callers that word these differently, sizeof and type, test the count first.
std::shared_ptr<ExpressionNode> onlyArgument(CallableExpressionNode &node) {
  if (node.children.size() != 1) return nullptr;
  return std::dynamic_pointer_cast<ExpressionNode>(node.children.front());
}

// `call` is the symbol with its parenthesised arguments but without the "@", which is added here.
// "Zolv_objectToString(i8* %v)" with type i8* becomes "<temporary> = call i8*
// @Zolv_objectToString(i8* %v)", and the temporary is the returned value.
ILValue emitValueCall(ILGenContext &context, std::string_view type, const std::string &call) {
  const std::string result = context.newTemporary();
  context.emit(result + " = call " + std::string(type) + " @" + call);
  return makeILValue(std::string(type), result);
}

// Matches the whole name, case included, so a qualified "zolv.Int" is not found; callers strip the
// qualifier first.
bool isBuiltinName(std::string_view name) {
  static constexpr std::string_view names[] = {"Void",  "Boolean", "Byte",  "SByte",    "Short", "UShort",
                                               "Int",   "UInt",    "Long",  "ULong",    "Float", "Double",
                                               "CodeUnit", "Char", "String", "Type", "Object"};
  for (std::string_view builtin : names)
    if (name == builtin) return true;
  return false;
}

// A name the static type fixes: a function type or a built-in value type.
bool isStaticallyTypedName(const std::string &name) {
  // Tested before the simple name is taken, so a function type is accepted whatever types its
  // parameters and result have.
  if (name.find("->") != std::string::npos) return true;
  const std::string simple = simpleTypeName(name);
  // Object is in the built-in list but fixes nothing: a variable of that type can hold an instance
  // of any class, so type() has to look further.
  return simple != "Object" && isBuiltinName(simple);
}

} // namespace builtin_lowering_detail

namespace bld = builtin_lowering_detail;

// The gate for lowerInlineBuiltinCall, which relies on the text being one of these. The two
// last-error queries are listed only in their bare form, so "Application.lastErrorMessage" answers
// false.
bool isInlineBuiltinCall(std::string_view text) {
  static constexpr std::string_view names[] = {
      "str",   "Application.str",   "compile",     "Application.compile",     "sizeof",          "Application.sizeof",
      "eval",  "Application.eval",  "exit",        "Application.exit",        "time",            "Application.time",
      "timeMs", "Application.timeMs", "timeNs",    "Application.timeNs",      "monotonicMs",     "Application.monotonicMs",
      "lastErrorMessage", "lastErrorTypeName"};
  for (std::string_view name : names)
    if (text == name) return true;
  return false;
}

ILValue lowerInlineBuiltinCall(CallableExpressionNode &node, ILGenContext &context) {
  const TokenPtr &token = node.token;
  const std::string &text = token->text;
  // 12 is the length of "Application.", so "Application.timeMs" and "timeMs" both give "timeMs".
  // The full text is kept for the messages that quote the call as written.
  const std::string name = text.starts_with("Application.") ? text.substr(12) : text;

  if (name == "str") {
    const std::shared_ptr<ExpressionNode> argument = bld::onlyArgument(node);
    if (!argument) bld::raiseBuiltinError(token, "str() expects one argument");
    // The static type is needed beside the lowered value because the IR type i8* alone does not
    // tell a String from any other object.
    const std::string type = callArgumentTypeName(argument);
    const ILValue value = argument->generateILValue();
    if (value.type == "void") bld::raiseBuiltinError(token, "str() cannot convert Void");
    // Scalars are recognised by IR type and converted with their static type passed along. Past
    // this branch only i8* is accepted; any other IR type raises.
    if (value.type == "i64" || value.type == "double" || value.type == "i1") {
      return emitToStringConversion(context, value, type == "null" ? "" : type, token);
    }
    if (value.type != "i8*") bld::raiseBuiltinError(token, "str() cannot convert this value type");
    // A String is handed back as the same pointer, with no conversion call and no copy.
    if (type == "String") return value;
    // A class's own toString, dispatched on the value's run-time class.
    if (ILValue text; node.context && !type.empty() && type != "null" &&
                      emitClassToStringCall(context, node.context, token, value, type, text)) {
      return text;
    }
    // Reached without a context, with an unknown or null static type, or when
    // emitClassToStringCall declines; the runtime then converts the object.
    return bld::emitValueCall(context, "i8*", "Zolv_objectToString(i8* " + value.value + ")");
  }
  if (name == "compile" || name == "eval") {
    const std::string call = name + "()";
    if (node.children.size() != 1) bld::raiseBuiltinError(token, call + " expects one String argument");
    const auto argument = std::dynamic_pointer_cast<ExpressionNode>(node.children.front());
    // Without an expression the value stays a default one, and the next check tests `argument`
    // first, so that placeholder is never used in a call.
    const ILValue value = argument ? argument->generateILValue() : ILValue{};
    if (!argument || value.type != "i8*") bld::raiseBuiltinError(token, call + " expects a String argument");
    // Written after the argument's code and before the runtime call, so calls made inside the
    // argument come before this call's own binding and call site.
    emitBindCallLocal(context, node.context);
    emitUpdateCurrentCallSite(context, token);
    if (name == "compile") {
      context.emit("call void @zolv_Application_compile(i8* " + value.value + ")");
      // A void result has no register; str() rejects such a value by its "void" type.
      return makeILValue("void", "");
    }
    return bld::emitValueCall(context, "i8*", "zolv_Application_eval(i8* " + value.value + ")");
  }
  if (name == "sizeof") {
    if (node.children.size() != 1) bld::raiseBuiltinError(token, "sizeof() expects one argument");
    const std::shared_ptr<ExpressionNode> argument = bld::onlyArgument(node);
    if (!argument) bld::raiseBuiltinError(token, "sizeof() expects an expression or a type");
    // A type name first, plain or dotted (the argument is never lowered),
    // else the static type. A variable's name is its value.
    std::string type;
    const bool isIdentifier = dynamic_cast<const ValueExpressionNode *>(argument.get()) != nullptr &&
                              argument->token && argument->token->type == TokenTypes::IDENTIFIER;
    // A declared variable hides a type of the same name: its identifier skips the type lookup and
    // is measured by its static type below.
    if (node.context && !(isIdentifier && node.context->isVariableDeclared(argument->token->text))) {
      type = qualifyTypeNameFromNodeContext(node.context, token, argument);
      // Built-in names that qualification does not resolve are taken as they stand, so sizeof(Int)
      // still finds its type.
      if (type.empty() && isIdentifier && bld::isBuiltinName(argument->token->text)) type = argument->token->text;
    }
    if (type.empty()) type = callArgumentTypeName(argument);
    if (type.empty() || type == "null" || type == "Void" || type == autoTypedVariableMarker) {
      bld::raiseBuiltinError(token, "Unable to resolve sizeof() operand type");
    }
    const std::optional<int> size = primitiveByteSize(simpleTypeName(type));
    if (!size) bld::raiseBuiltinError(token, "sizeof() is only supported for primitive scalar types");
    // The size is a literal operand, not a register: no instruction is written.
    return makeILValue("i64", std::to_string(*size));
  }
  if (name == "exit") {
    // exit() without an argument passes the literal 0, giving "call void
    // @zolv_Application_exit(i64 0)".
    ILValue code = makeILValue("i64", "0");
    if (!node.children.empty()) {
      const auto argument = std::dynamic_pointer_cast<ExpressionNode>(node.children.front());
      if (!argument) bld::raiseBuiltinError(token, "exit() expects an Int argument");
      code = emitConversionToInt64(argument->generateILValue());
    }
    context.emit("call void @zolv_Application_exit(i64 " + code.value + ")");
    return makeILValue("void", "");
  }
  // The clocks and the last error: no arguments.
  if (text == "lastErrorMessage" || text == "lastErrorTypeName") {
    if (!node.children.empty()) bld::raiseBuiltinError(token, text + "() expects no arguments");
    // The symbol is built from the name: "lastErrorMessage" calls Zolv_lastErrorMessage().
    return bld::emitValueCall(context, "i8*", "Zolv_" + text + "()");
  }
  if (!node.children.empty()) bld::raiseBuiltinError(token, text + "() expects no arguments");
  // These three clocks return a double, while timeNs below returns an i64. The symbol uses `name`,
  // because `text` could carry the "Application." prefix into it.
  if (name == "time" || name == "timeMs" || name == "monotonicMs") {
    return bld::emitValueCall(context, "double", "zolv_Application_" + name + "()");
  }
  // timeNs is the one name of isInlineBuiltinCall's list still left here. A name added to that
  // list needs its own branch above, or it would be lowered as this clock.
  return bld::emitValueCall(context, "i64", "zolv_Application_timeNs()");
}

// Sources are tried in order: the variable's declared type, the identifier as a type name, the
// static type, then the run-time value. An empty typeName means undecided. The argument's code is
// written only on the run-time path, so when the type is fixed earlier the expression is not
// evaluated.
ILValue lowerTypeCall(CallableExpressionNode &node, ILGenContext &context) {
  const TokenPtr &token = node.token;
  // One expression.
  if (node.children.size() != 1) bld::raiseBuiltinError(token, "type() expects one argument");
  const std::shared_ptr<ExpressionNode> argument = bld::onlyArgument(node);
  if (!argument) bld::raiseBuiltinError(token, "type() expects an expression");
  const std::shared_ptr<Context> &scope = node.context;
  std::string typeName;
  std::string deferredType;
  // Set when the declared class does not fix the type; it skips both later compile-time steps and
  // leads straight to the run-time path.
  bool isDeferred = false;
  bool isTypeExpression = false;
  const bool isIdentifier = scope && dynamic_cast<const ValueExpressionNode *>(argument.get()) != nullptr &&
                            argument->token && argument->token->type == TokenTypes::IDENTIFIER;
  // A variable or a type name.
  if (isIdentifier) {
    const std::string &text = argument->token->text;
    const std::string declared = scope->variableType(text);
    if (text.starts_with("__zolv_typeexpr__")) {
      isTypeExpression = true;
    } else if (declared.empty()) {
      isTypeExpression = !scope->isVariableDeclared(text) && !scope->qualifyTypeName(text).empty();
    }
    // Object, Void and auto-typed variables set neither typeName nor isDeferred, so the steps
    // below still get a try.
    if (!declared.empty() && declared != autoTypedVariableMarker && declared != "Void" && !isObjectTypeName(declared)) {
      // A variable declared Int is settled here. One declared with an ordinary class is deferred,
      // since it may hold an instance of a subclass.
      if (bld::isStaticallyTypedName(declared) || isConcreteGenericClassType(scope, token, declared)) {
        typeName = qualifyTypeNameComponents(scope, declared);
      } else {
        isDeferred = true;
        deferredType = declared;
      }
    }
  }
  // A name that qualifies as a type.
  if (!isDeferred && typeName.empty() && isIdentifier) {
    const std::string qualified = scope->qualifyTypeName(argument->token->text);
    if (!qualified.empty() && !isObjectTypeName(qualified)) typeName = qualifyTypeNameComponents(scope, qualified);
  }
  // The static type, when it decides: a value of a class that
  // subclasses may extend is asked at run time.
  if (!isDeferred && typeName.empty()) {
    const std::string inferred = callArgumentTypeName(argument);
    if (!inferred.empty() && inferred != "null" && inferred != "Void" && inferred != autoTypedVariableMarker &&
        !isObjectTypeName(inferred)) {
      const bool fixed = bld::isStaticallyTypedName(inferred) || isConcreteGenericClassType(scope, token, inferred) ||
                         (scope && scope->isFinalClass(inferred));
      // Without a scope nothing more can be learned about the class, so the inferred name is taken
      // even when it is not fixed.
      if (fixed || !scope) typeName = qualifyTypeNameComponents(scope, inferred);
    }
  }
  // The run-time path.
  if (typeName.empty()) {
    if (isDeferred && !deferredType.empty() && scope) {
      const std::string runtimeName = qualifyTypeNameComponents(scope, deferredType);
      if (!runtimeName.empty() && !bld::isBuiltinName(runtimeName)) {
        ClassLoader::ensureClassLoaded(runtimeName, scope, token);
        // For "Box<Int>" both "Box<Int>" and "Box" are loaded. A name without "<" is its own base
        // and is loaded once.
        const std::string base = runtimeName.substr(0, runtimeName.find('<'));
        if (!base.empty() && base != runtimeName) ClassLoader::ensureClassLoaded(base, scope, token);
      }
    }
    const ILValue value = argument->generateILValue();
    // An object is asked for its class name, and that name is looked up as a Type. This returns at
    // once, skipping the dependency line and the canonical spelling below.
    if (value.type == "i8*") {
      const ILValue runtimeName = bld::emitValueCall(context, "i8*", "Zolv_objectTypeName(i8* " + value.value + ")");
      return bld::emitValueCall(context, "i8*", "Zolv_typeByName(i8* " + runtimeName.value + ")");
    }
    // A value that is not a pointer has its type settled by its IR type, and joins the common
    // ending.
    typeName = irTypeToLanguageType(value.type);
  }
  // A named type is a dependency of the unit; the built-in types are
  // the runtime's own.
  const bool builtinType = bld::isBuiltinName(typeName) ||
                           (typeName.starts_with("zolv.") && bld::isBuiltinName(std::string_view(typeName).substr(5)));
  // Only an argument that is itself a type name records a dependency; a type found through a value
  // does not.
  if (isTypeExpression && !typeName.empty() && !builtinType) {
    if (scope && !bld::isBuiltinName(typeName)) {
      ClassLoader::ensureClassLoaded(typeName, scope, token);
      const std::string base = typeName.substr(0, typeName.find('<'));
      if (!base.empty() && base != typeName && !bld::isBuiltinName(base)) ClassLoader::ensureClassLoaded(base, scope, token);
    }
    // The leading semicolon makes this an IR comment: it carries the name in the module's text and
    // adds no instruction.
    context.emit("; zolv-jit-type-dependency " + typeName);
  }
  // The Type object by its canonical name.
  const ILValue spelled = makeStringConstantValue(canonicalTypeSpelling(typeName));
  return bld::emitValueCall(context, "i8*", "Zolv_typeByName(i8* " + spelled.value + ")");
}

} // namespace zolv::compiler
