// The built-ins print and input, lowered inline. print writes its
// positional values separated by sep and followed by end; before each value,
// separator and end text it tests that no error is pending and otherwise
// jumps past the rest of the print (to standard output, the last value and
// the end text go in one call that makes the last test itself).
#include "compiler/codegen/calls/CallLowering.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/StringConversion.h"
#include "compiler/context/Context.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"

#include <optional>

namespace zolv::compiler {

namespace print_lowering_detail {

struct PrintedValue {
  ILValue value;
  std::string staticType;
};

[[noreturn]] void raisePrintError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

// The text of a named sep or end argument.
ILValue coercePrintArgument(CallSite &site, const CallArgument &argument, std::size_t argumentIndex) {
  const TokenPtr &token = site.node.token;
  ILValue value = argument.value->generateILValue();
  if (value.type == "void") raisePrintError(token, "print parameter '" + argument.name + "' cannot be Void");
  return coerceArgument(site.context, std::move(value), "i8*", token, "String", "print", argumentIndex,
                        inferExpressionType(argument.value));
}

bool isTextWriterType(const std::shared_ptr<Context> &scope, const std::string &type) {
  if (type.empty() || type == "null" || type == "Void" || type == "TextWriter" || type == "zolv.io.TextWriter") {
    return true;
  }
  return scope->isAssignable("zolv.io.TextWriter", type);
}

// A pooled text as the constant's own address: no instruction, usable in
// every block.
ILValue pooledText(std::string_view text) {
  return makeILValue("i8*", "@.str" + std::to_string(currentStringConstantPool().intern(text)));
}

// Writes one text: to standard output, or through the writer's write
// method when a writer was given (a null writer writes to standard output).
void emitPrintText(ILGenContext &context, const ILValue *writer, const ILValue &text) {
  if (writer == nullptr) {
    context.emit("call void @Zolv_printText(i8* " + text.value + ")");
    return;
  }
  const std::string isNull = context.newTemporary();
  const std::string toOutput = context.newLabel("print_stdout");
  const std::string toWriter = context.newLabel("print_writer");
  const std::string written = context.newLabel("print_written");
  context.emit(isNull + " = icmp eq i8* " + writer->value + ", null");
  context.emit("br i1 " + isNull + ", label %" + toOutput + ", label %" + toWriter);
  context.emitLabel(toOutput);
  context.emit("call void @Zolv_printText(i8* " + text.value + ")");
  context.emit("br label %" + written);
  context.emitLabel(toWriter);
  const std::string arguments = context.newTemporary();
  context.emit(arguments + " = call i8* @zolv_collections_ArrayList_literal1(i8* " + text.value + ")");
  const ILValue method = makeStringConstantValue("write");
  context.emit(context.newTemporary() + " = call i8* @Zolv_invokeReflectedMethod(i8* " + writer->value + ", i8* " +
               method.value + ", i8* " + arguments + ")");
  context.emit("br label %" + written);
  context.emitLabel(written);
}

} // namespace print_lowering_detail

namespace pld = print_lowering_detail;

ILValue lowerPrintCall(CallSite &site) {
  ILGenContext &context = site.context;
  CallableExpressionNode &node = site.node;
  const TokenPtr &token = node.token;
  // The records, the default separator and end.
  std::vector<pld::PrintedValue> printed;
  printed.reserve(node.children.size());
  ILValue separator = pld::pooledText(" ");
  ILValue end = pld::pooledText("\n");
  std::optional<ILValue> writer;
  // Printed to standard output, a value is read and kept by no one; a
  // writer's write method might keep it.
  bool toStandardOutput = true;
  for (const CallArgument &argument : site.arguments) toStandardOutput = toStandardOutput && argument.name != "output";
  // Every argument's IR, in order.
  for (std::size_t i = 0; i < site.arguments.size(); ++i) {
    const CallArgument &argument = site.arguments[i];
    if (!argument.value) continue;
    if (argument.name.empty()) {
      std::string type = inferExpressionType(argument.value);
      const auto *call = dynamic_cast<const CallableExpressionNode *>(argument.value.get());
      if (type.empty() && call != nullptr && (call->token->text == "type" || call->token->text == "Application.type")) {
        type = "Type";
      }
      if (type == "Void") pld::raisePrintError(token, "print argument " + std::to_string(i + 1) + " cannot be Void");
      ILValue value =
          toStandardOutput ? lowerReadOnlyTextArgument(argument.value) : argument.value->generateILValue();
      if (value.type != "void") printed.push_back({std::move(value), std::move(type)});
    } else if (argument.name == "sep") {
      separator = pld::coercePrintArgument(site, argument, 1);
    } else if (argument.name == "end") {
      end = pld::coercePrintArgument(site, argument, 2);
    } else if (argument.name == "output") {
      const ILValue value = argument.value->generateILValue();
      if (value.type != "void" && node.context &&
          !pld::isTextWriterType(node.context, inferExpressionType(argument.value))) {
        pld::raisePrintError(token, "print parameter 'output' must be a TextWriter");
      }
      // The values, separators and end go through the writer's write.
      if (value.type == "i8*") writer = value;
    } else {
      pld::raisePrintError(token, "Unknown named argument '" + argument.name + "' for print");
    }
  }
  // The values with their separators, then the end text; every value
  //       is printed as it was evaluated above, once.
  PrintTarget target{context.newLabel("print_end")};
  const ILValue *output = writer ? &*writer : nullptr;
  for (std::size_t k = 0; k < printed.size(); ++k) {
    if (k > 0) {
      emitPrintNoneCheck(context, target);
      pld::emitPrintText(context, output, separator);
    }
    if (output == nullptr) {
      // The last value goes out with the end text.
      const bool last = k + 1 == printed.size();
      emitPrintValue(context, target, node.context, token, printed[k].value, printed[k].staticType,
                     last ? &end : nullptr);
    } else {
      emitPrintNoneCheck(context, target);
      const ILValue text = emitValueToString(context, node.context, token, printed[k].value, printed[k].staticType);
      pld::emitPrintText(context, output, text);
    }
  }
  if (output != nullptr || printed.empty()) {
    emitPrintNoneCheck(context, target);
    pld::emitPrintText(context, output, end);
  }
  if (target.referenced) {
    context.emit("br label %" + target.endLabel);
    context.emitLabel(target.endLabel);
  }
  return makeILValue("void", "");
}

ILValue lowerInputCall(CallSite &site) {
  ILGenContext &context = site.context;
  CallableExpressionNode &node = site.node;
  // The prompt, printed without a line feed when it is text.
  if (!node.children.empty()) {
    if (auto prompt = std::dynamic_pointer_cast<ExpressionNode>(node.children.front())) {
      const ILValue text = prompt->generateILValue();
      if (text.type == "i8*") context.emit("call void @Zolv_printText(i8* " + text.value + ")");
    }
  }
  // One line.
  const std::string line = context.newTemporary();
  context.emit(line + " = call i8* @Zolv_readLine()");
  return makeILValue("i8*", line);
}

} // namespace zolv::compiler
