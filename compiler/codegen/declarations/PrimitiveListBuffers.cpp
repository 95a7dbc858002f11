// Primitive list literals and comprehensions kept in stack arrays, and array
// literals of a declared array type.
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/declarations/AssignmentSupport.h"
#include "compiler/codegen/declarations/DeclarationFacts.h"

#include "compiler/codegen/calls/CollectionLiterals.h"
#include "compiler/codegen/expressions/IntegerBounds.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/nodes/CallArgumentLowering.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ComprehensionVariableBinding.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace zolv::compiler {

namespace primitive_buffer_detail {

// The flags are needed beside the storage type because several names share one: i8 holds Boolean,
// Byte and SByte, and nothing in the IR type tells signed from unsigned.
struct StorageRow {
  std::string_view name;
  std::string_view irType;
  bool isUnsigned;
  bool isFloating;
  bool isBoolean;
};

// Names are matched exactly, so a qualified name has to be cut to its simple name before the
// lookup. A row with a storage type of a new width also needs a case in alignmentOf, where an
// unlisted type counts as 8 bytes.
constexpr StorageRow storageRows[] = {
    {"Boolean", "i8", false, false, true},  {"Byte", "i8", true, false, false},
    {"SByte", "i8", false, false, false},   {"Short", "i16", false, false, false},
    {"UShort", "i16", true, false, false},  {"CodeUnit", "i16", true, false, false},
    {"Char", "i32", true, false, false},    {"Int", "i32", false, false, false},
    {"UInt", "i32", true, false, false},    {"Long", "i64", false, false, false},
    {"ULong", "i64", true, false, false},   {"Float", "float", false, true, false},
    {"Double", "double", false, true, false},
};

// The byte size of one stored element: the alignment of a whole-vector
// store into the stack array.
std::string alignmentOf(const std::string &irType) {
  // The stack array is aligned for its element, not for a vector. A store of <3 x i16> therefore
  // has to say align 2; with no align given, LLVM would assume the larger natural alignment of the
  // vector type.
  if (irType == "i8") return "1";
  if (irType == "i16") return "2";
  if (irType == "i32" || irType == "float") return "4";
  return "8";
}

// No element is the null literal: a list with a null among its numbers is a
// list object, since a buffer slot has no null.
bool elementsFitBuffer(const CallableExpressionNode &literal) {
  // The callers run this before anything is emitted, so a refusal leaves them free to build a list
  // object instead.
  for (const auto &child : literal.children) {
    const auto *value = dynamic_cast<const ValueExpressionNode *>(child.get());
    if (value != nullptr && value->token && value->token->type == TokenTypes::KEYWORD && value->token->text == "null") {
      return false;
    }
  }
  return true;
}

// A null node, another kind of node, a call with no token and another marker all give null, so
// callers need a single test.
std::shared_ptr<CallableExpressionNode> callNamed(const std::shared_ptr<AbstractNode> &node, std::string_view marker) {
  auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node);
  if (!call || !call->token || call->token->text != marker) return nullptr;
  return call;
}

struct ElementKind {
  std::string elementType;
  std::string irType;
  bool isUnsigned = false;
  bool isFloating = false;
  bool isBoolean = false;
};

// The first type argument picks the storage row: Int gives i32 with no flags set, while a class
// name has no row and gives false. On false the kind may be partly filled and must not be used.
bool elementKindOf(const std::string &listType, ElementKind &kind) {
  kind.elementType = firstTypeArgumentSimpleName(listType);
  if (kind.elementType.empty()) return false;
  return primitiveListElementStorage(kind.elementType, kind.irType, kind.isUnsigned, kind.isFloating, kind.isBoolean);
}

// The one buffer-literal body of declarations and assignments: the stack
// array, the elements (all lowered before the first store), null in the
// slot, and the record.
void emitBufferedLiteral(ILGenContext &context, const CallableExpressionNode &literal, const TokenPtr &token,
                         const std::string &name, const ElementKind &kind, const std::string &listType,
                         const LocalVariable &slot) {
  // Callers have turned away an empty literal, so the count is at least 1.
  const std::size_t count = literal.children.size();
  const std::string &storage = kind.irType;
  const std::string arrayType = "[" + std::to_string(count) + " x " + storage + "]";
  const std::string array = context.newTemporary();
  const std::string data = context.newTemporary();
  context.emit(array + " = alloca " + arrayType);
  // The first index steps through the array pointer and the second selects element 0, which turns
  // a [3 x i32]* into the i32* that the stores and the buffer record use.
  context.emit(data + " = getelementptr " + arrayType + ", " + arrayType + "* " + array + ", i32 0, i32 0");
  // The elements, converted to the storage type, and their lower bound.
  std::vector<std::string> values;
  // Stays true while every entry is a literal whose converted text can stand inside a constant
  // vector.
  bool allLiteral = true;
  bool tracking = !kind.isFloating;
  // The largest value is the neutral start for a minimum: the first known bound below it replaces
  // it.
  std::int64_t bound = std::numeric_limits<std::int64_t>::max();
  for (const auto &child : literal.children) {
    const auto element = std::dynamic_pointer_cast<ExpressionNode>(child);
    // Unlike the earlier checks, this is an error and not a refusal: the array is already emitted,
    // so falling back to a list object is no longer possible.
    if (!element) throw CompilerException(token, "Invalid list literal entry", CompilerException::TypeErrorKind);
    const std::string type = collectionExpressionType(element);
    const ILValue value = element->generateILValue();
    const std::string text = convertForPrimitiveStore(context, storage, value, token, type);
    const auto *constant = dynamic_cast<const ValueExpressionNode *>(element.get());
    // A text that starts with % is the result of an emitted instruction, and one with @ names a
    // global. A literal can end up as a % temporary when its conversion needs an instruction, so
    // being a literal is not enough.
    if (constant == nullptr || !constant->isLiteral || text.empty() || text[0] == '%' || text[0] == '@') {
      allLiteral = false;
    }
    if (tracking) {
      // For Int elements [5, -2, 7] the bound goes 5, -2, -2. The minimum is a fact known to the
      // compiler; no code is emitted for it.
      if (const std::optional<std::int64_t> lower = evaluateIntegerLowerBound(element)) {
        if (*lower < bound) bound = *lower;
      } else if (kind.isUnsigned || kind.isBoolean) {
        // An unsigned or Boolean element cannot be below 0, so an unknown one lowers the bound to
        // 0 at most: [4, x] of UInt goes 4, then 0.
        if (bound > 0) bound = 0;
      } else {
        // A signed element with no known bound could hold any value, so the whole list loses its
        // minimum and later entries are no longer looked at.
        tracking = false;
      }
    }
    values.push_back(text);
  }
  // The stores: one vector store of constants, else one store per element.
  if (allLiteral && count >= 2) {
    // For [1, 2, 3] of Int this writes one store of <i32 1, i32 2, i32 3> with align 4. A single
    // element gains nothing from a vector and takes the loop below.
    const std::string vectorType = "<" + std::to_string(count) + " x " + storage + ">";
    const std::string vectorPointer = context.newTemporary();
    // With typed pointers the store needs a pointer to the vector type, so the element pointer is
    // cast; the address stays the same.
    context.emit(vectorPointer + " = bitcast " + storage + "* " + data + " to " + vectorType + "*");
    std::string constant = "<";
    for (std::size_t i = 0; i < count; ++i) constant += (i ? ", " : "") + storage + " " + values[i];
    constant += ">";
    context.emit("store " + vectorType + " " + constant + ", " + vectorType + "* " + vectorPointer + ", align " +
                 alignmentOf(storage));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string pointer = context.newTemporary();
      context.emit(pointer + " = getelementptr " + storage + ", " + storage + "* " + data + ", i64 " +
                   std::to_string(i));
      context.emit("store " + storage + " " + values[i] + ", " + storage + "* " + pointer);
    }
  }
  // This follows the lowering of the elements, so an element that reads the variable's own slot,
  // as in a reassignment from itself, still loads the old value.
  context.emit("store i8* null, i8** " + slot.pointer);
  PrimitiveBufferInfo buffer;
  buffer.elementTypeName = kind.elementType;
  buffer.elementIrType = storage;
  buffer.dataPointer = data;
  // The length is kept twice: as operand text for emitted code, here a decimal constant, and as a
  // number for decisions at compile time. A filtered comprehension fills the text with a temporary
  // and has no number.
  buffer.lengthValue = std::to_string(count);
  buffer.knownLength = static_cast<std::int64_t>(count);
  buffer.isUnsigned = kind.isUnsigned;
  buffer.isFloatingPoint = kind.isFloating;
  buffer.isBoolean = kind.isBoolean;
  // A bound still at the largest value counts as no minimum. A list made up of that very value
  // loses its minimum too, which gives up a fact but states nothing untrue.
  buffer.hasKnownMinimum = tracking && bound < std::numeric_limits<std::int64_t>::max();
  buffer.knownMinimum = buffer.hasKnownMinimum ? bound : 0;
  buffer.listType = listType;
  // Binding comes last, so while the elements are lowered the name still stands for whatever it
  // was bound to before.
  context.bindPrimitiveBuffer(name, buffer);
}

} // namespace primitive_buffer_detail

namespace pbd = primitive_buffer_detail;

// The variable's object slot in the function's innermost scope (declared
// here when it has none); false at the top level or for a slot of another type.
bool ensureObjectVariableSlot(ILGenContext &context, const std::string &name, LocalVariable &slot) {
  // Callers treat false as a refusal and emit nothing of the buffer, so the top level is turned
  // away before any slot is made.
  if (context.isTopLevelBlock()) return false;
  if (context.hasLocalInCurrentScope(name)) {
    slot = context.lookupLocal(name);
  } else {
    const std::string pointer = context.newTemporary();
    // The new slot holds no defined value yet. Both users of this function store null into it
    // before they bind the buffer.
    context.emit(pointer + " = alloca i8*");
    context.declareLocal(name, "i8*", pointer, "", false);
    slot = context.lookupLocal(name);
  }
  // An existing local of another type, such as an i32, is refused here because the null object
  // pointer could not be stored in it.
  return slot.valueType == "i8*";
}

bool primitiveListElementStorage(const std::string &elementType, std::string &irType, bool &isUnsigned,
                                 bool &isFloating, bool &isBoolean) {
  // The flags are cleared before the search, so they are defined even when no row matches; irType
  // is left as it was in that case.
  isUnsigned = isFloating = isBoolean = false;
  for (const pbd::StorageRow &row : pbd::storageRows) {
    if (elementType != row.name) continue;
    irType = row.irType;
    isUnsigned = row.isUnsigned;
    isFloating = row.isFloating;
    isBoolean = row.isBoolean;
    return true;
  }
  return false;
}

bool isArrayListVariableType(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token) {
  if (typeName.empty()) return false;
  // The cut at '<' comes first, since a dot inside the type arguments would otherwise be taken for
  // the last dot of the list's own name. With no '<', find gives npos and the whole name is kept.
  const std::string simple = simpleTypeName(typeName.substr(0, typeName.find('<')));
  // Searching backwards from position 0 makes this a prefix test: ArrayList__T_Int passes,
  // ArrayListSync does not.
  if (simple == "ArrayList" || simple.rfind("ArrayList__T_", 0) == 0) return true;
  if (!context) return false;
  try {
    // A name whose text does not settle the question is resolved in its context, which lets
    // another spelling of the same class through.
    return ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.ArrayList";
  } catch (const CompilerException &) {
    // A name that cannot be resolved is simply not this list type; reporting it is left to the
    // callers' ordinary path.
    return false;
  }
}

bool isArrayListFamilyTypeName(const std::string &typeName) {
  // This works on text alone and needs no context, and it accepts more than
  // isArrayListVariableType does: List__T_Int is cut to List and passes.
  std::string name = typeName.substr(0, typeName.find('<'));
  name = name.substr(0, name.find("__T_"));
  const std::string simple = simpleTypeName(name);
  return simple == "List" || simple == "ArrayList" || simple == "ArrayListSync";
}

std::string firstTypeArgumentSimpleNameFromText(const std::string &typeText) {
  // The first argument between the angle brackets.
  const std::size_t open = typeText.find('<');
  // This finds the first '>', not the matching one. It serves just to show that a closing bracket
  // follows the opening one; the depth count below finds the real end.
  const std::size_t close = typeText.find('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    // Depth counts the brackets opened inside the argument. In Map<Pair<Int,Long>,Byte> the comma
    // after Int is at depth 1 and is kept, and the one after the inner '>' is at depth 0 and ends
    // the argument, giving Pair<Int,Long>.
    int depth = 0;
    std::string argument;
    for (std::size_t i = open + 1; i < typeText.size(); ++i) {
      const char c = typeText[i];
      if (c == '<') ++depth;
      if (c == '>') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      argument += c;
    }
    const std::string trimmed = trimSpacesAndTabs(argument);
    if (trimmed.empty()) return {};
    return simpleTypeName(trimmed);
  }
  // A generic instance name: the primitive name after "__T_".
  const std::size_t marker = typeText.find("__T_");
  if (typeText.size() >= 4 && marker != std::string::npos) {
    std::string segment = typeText.substr(marker + 4);
    // A further "__" ends the first argument's part, so ArrayList__T_Int__X leaves Int.
    segment = segment.substr(0, segment.find("__"));
    static constexpr std::string_view names[] = {"Boolean", "Double", "Float", "ULong", "UShort", "SByte",
                                                 "UInt",    "Long",   "Short", "Byte",  "Int"};
    for (std::string_view name : names) {
      // The name must fill the segment or be followed by "_", so Int_Long gives Int but Integer
      // gives nothing. This also makes the order of the names irrelevant.
      if (segment == name || segment.rfind(std::string(name) + "_", 0) == 0) return std::string(name);
    }
  }
  return {};
}

std::string firstTypeArgumentSimpleName(const std::string &typeText) {
  std::vector<std::string> arguments;
  // The class loader's own reading of the name comes first; the text is taken apart when it yields
  // no arguments.
  if (ClassLoader::genericInstanceArguments(typeText, arguments) && !arguments.empty()) {
    return simpleTypeName(arguments.front());
  }
  return firstTypeArgumentSimpleNameFromText(typeText);
}

bool tryEmitPrimitiveListLiteral(const std::string &name, const std::shared_ptr<Context> &context,
                                 const TokenPtr &token, const std::shared_ptr<AbstractNode> &initializer,
                                 const std::string &variableType) {
  // The tests that can refuse run before the slot is made and the array is emitted, so on false
  // the caller can still build an ordinary list object.
  if (!initializer || !isArrayListVariableType(variableType, context, token)) return false;
  const auto literal = pbd::callNamed(initializer, "__zolv_list_literal__");
  // An empty literal is refused, which keeps arrays of length zero out of the shared literal body.
  if (!literal || literal->children.empty() || !pbd::elementsFitBuffer(*literal)) return false;
  pbd::ElementKind kind;
  if (!pbd::elementKindOf(variableType, kind)) return false;
  ILGenContext &generation = currentILGenContext();
  LocalVariable slot;
  if (!ensureObjectVariableSlot(generation, name, slot)) return false;
  pbd::emitBufferedLiteral(generation, *literal, token, name, kind, variableType, slot);
  return true;
}

bool tryBufferListLiteralAssignment(const std::string &name, const TokenPtr &token,
                                    const std::shared_ptr<AbstractNode> &value, const std::string &listType,
                                    const LocalVariable &slot) {
  // The slot must be an object pointer with a known address, because the shared body stores an i8*
  // null through it.
  if (!value || slot.valueType != "i8*" || slot.pointer.empty()) return false;
  const auto literal = pbd::callNamed(value, "__zolv_list_literal__");
  if (!literal || literal->children.empty() || !pbd::elementsFitBuffer(*literal)) return false;
  // There is no context here to resolve the type in, so the text test is used; a target declared
  // as List of a primitive passes as well.
  if (!isArrayListFamilyTypeName(listType)) return false;
  pbd::ElementKind kind;
  if (!pbd::elementKindOf(listType, kind)) return false;
  pbd::emitBufferedLiteral(currentILGenContext(), *literal, token, name, kind, listType, slot);
  return true;
}

bool offerListBuffer(ILGenContext &context, const std::string &name, const TokenPtr &token,
                     const std::shared_ptr<AbstractNode> &value, const std::string &targetType,
                     const std::string &valueType, const LocalVariable &slot) {
  // A buffer record is a compile-time fact that holds for the code emitted after it, but code in a
  // loop or nested scope may run many times or not at all. Each run of an alloca would also take
  // new stack until the function returns.
  if (context.isInLoop() || context.isInNestedScope()) return false;
  // Only a function's own locals: a module variable is read by other
  // functions, which know nothing of a buffer in the module initialiser.
  if (context.isTopLevelBlock() || !context.hasLocal(name)) return false;
  std::string listType = targetType;
  // A variable without a written type carries this marker in place of one, so the type of the
  // value decides.
  if (listType.empty() || listType == "### auto typed var ###") listType = valueType;
  // A target without a usable type argument, such as a plain List, also gives way to the value's
  // type: ArrayList<Int> then supplies Int.
  if (firstTypeArgumentSimpleName(listType).empty() && !valueType.empty()) listType = valueType;
  return tryBufferListLiteralAssignment(name, token, value, listType, slot);
}

bool tryEmitPrimitiveListComprehension(const std::string &name, const std::shared_ptr<Context> &context,
                                       const TokenPtr &token, const std::shared_ptr<AbstractNode> &initializer,
                                       const std::string &variableType) {
  // The conditions, in order; nothing is written before the slot.
  if (!initializer || !isArrayListVariableType(variableType, context, token)) return false;
  const auto comprehension = pbd::callNamed(initializer, "__zolv_list_comprehension__");
  // The children are the source, the loop variable, the element expression and, when there are
  // four, the filter.
  if (!comprehension || (comprehension->children.size() != 3 && comprehension->children.size() != 4)) return false;
  const auto source = std::dynamic_pointer_cast<ValueExpressionNode>(comprehension->children[0]);
  const auto binding = std::dynamic_pointer_cast<ValueExpressionNode>(comprehension->children[1]);
  const auto element = std::dynamic_pointer_cast<ExpressionNode>(comprehension->children[2]);
  const auto condition =
      comprehension->children.size() == 4 ? std::dynamic_pointer_cast<ExpressionNode>(comprehension->children[3])
                                          : nullptr;
  if (!source || !binding || !element) return false;
  // The loop variable arrives as a string token that holds its name, not as an identifier.
  if (!binding->token || binding->token->type != TokenTypes::STRING || binding->token->text.empty()) return false;
  // Buffers are found by variable name, so a source that is any other expression is refused.
  if (!source->token || source->token->type != TokenTypes::IDENTIFIER) return false;
  // The source record is held here by value, so binding the result to the same name at the end
  // does not disturb it.
  PrimitiveBufferInfo from;
  if (!lookupReadableBuffer(source->token->text, from)) return false;
  // The result's storage is sized by a count known at compile time (a
  // filtered result is bounded by its source); an unknown count declines,
  // since a stack array of run-time size would grow the stack per pass.
  if (from.knownLength < 0) return false;
  pbd::ElementKind kind;
  if (!pbd::elementKindOf(variableType, kind)) return false;
  ILGenContext &generation = currentILGenContext();
  LocalVariable slot;
  if (!ensureObjectVariableSlot(generation, name, slot)) return false;
  // Null in the slot; the result array.
  generation.emit("store i8* null, i8** " + slot.pointer);
  const std::string &storage = kind.irType;
  // The array has room for the whole source: over five elements it is [5 x i32] for Int, even if
  // the filter keeps two.
  const std::string arrayType = "[" + std::to_string(from.knownLength) + " x " + storage + "]";
  const std::string array = generation.newTemporary();
  const std::string data = generation.newTemporary();
  generation.emit(array + " = alloca " + arrayType);
  generation.emit(data + " = getelementptr " + arrayType + ", " + arrayType + "* " + array + ", i32 0, i32 0");
  // Both are declared outside the loop's scope because they are found inside it and used for the
  // result record after it closes.
  std::optional<std::int64_t> minimum;
  std::string written;
  {
    // The loop variable, at the source's lower bound while typed.
    ILGenContext::ScopeGuard scope(generation);
    const std::string valueType = primitiveListLogicalType(from);
    auto variable = makeComprehensionVariableBinding(context, binding->token, 0, from.elementTypeName, valueType);
    const std::string &variableName = binding->token->text;
    // This gives the element expression something to derive its own lower bound from, such as x +
    // 1 over a source with a known minimum. The smallest integer stands for no knowledge.
    generation.setKnownIntegerValue(variableName, from.hasKnownMinimum ? from.knownMinimum
                                                                       : std::numeric_limits<std::int64_t>::min());
    // The loop head: source index i, result count k.
    const std::string entry = generation.currentBlockLabel().empty() ? "entry" : generation.currentBlockLabel();
    const std::string cond = generation.newLabel("plist_comp_cond_");
    const std::string body = generation.newLabel("plist_comp_body_");
    const std::string append = generation.newLabel("plist_comp_append_");
    const std::string skip = generation.newLabel("plist_comp_skip_");
    const std::string step = generation.newLabel("plist_comp_step_");
    const std::string end = generation.newLabel("plist_comp_end_");
    const std::string i = generation.newTemporary();
    const std::string k = generation.newTemporary();
    // i2 and k2 are defined in the step block, but the phis at the loop head refer to them earlier
    // in the text, so their names are taken in advance.
    const std::string i2 = generation.newTemporary();
    const std::string k2 = generation.newTemporary();
    generation.emit("br label %" + cond);
    generation.emitLabel(cond);
    generation.emit(i + " = phi i64 [0, %" + entry + "], [" + i2 + ", %" + step + "]");
    generation.emit(k + " = phi i64 [0, %" + entry + "], [" + k2 + ", %" + step + "]");
    const std::string less = generation.newTemporary();
    // The test precedes the first load, so a source of length 0 goes straight to the end with a
    // count of 0.
    generation.emit(less + " = icmp slt i64 " + i + ", " + from.lengthValue);
    generation.emit("br i1 " + less + ", label %" + body + ", label %" + end);
    // The element into the loop variable.
    generation.emitLabel(body);
    storeBindingValue(*variable, emitPrimitiveListElementLoad(from, i, token));
    // The condition.
    if (condition) {
      const ILValue test = generation.requireBooleanCondition(condition->generateILValue(), condition->token);
      // A rejected element goes to the skip block, which leaves k alone while i still advances.
      generation.emit("br i1 " + test.value + ", label %" + append + ", label %" + skip);
    } else {
      generation.emit("br label %" + append);
    }
    // The value at index k of the result.
    generation.emitLabel(append);
    const std::string type = collectionExpressionType(element);
    // The bound is taken while the loop variable's known value is still set; after the loop it is
    // forgotten.
    minimum = evaluateIntegerLowerBound(element);
    const ILValue value = element->generateILValue();
    const std::string text = convertForPrimitiveStore(generation, storage, value, token, type);
    const std::string pointer = generation.newTemporary();
    // Indexing by k packs the kept values. From [4, 9, 2, 7] with x > 3, 4, 9 and 7 go to 0, 1 and
    // 2, and k ends at 3. Since k is at most i, the store stays inside the array.
    generation.emit(pointer + " = getelementptr " + storage + ", " + storage + "* " + data + ", i64 " + k);
    generation.emit("store " + storage + " " + text + ", " + storage + "* " + pointer);
    const std::string f = generation.newTemporary();
    generation.emit(f + " = add i64 " + k + ", 1");
    // Lowering the element may have opened new blocks, so the phi in the step block must name the
    // block that is current now, not the append block where the work began.
    const std::string appended = generation.currentBlockLabel().empty() ? append : generation.currentBlockLabel();
    generation.emit("br label %" + step);
    if (condition) {
      // Without a filter nothing branches to this label, so the block is left out.
      generation.emitLabel(skip);
      generation.emit("br label %" + step);
    }
    generation.emitLabel(step);
    if (condition) {
      // An element that was stored brings k + 1, a rejected one brings k unchanged.
      generation.emit(k2 + " = phi i64 [" + f + ", %" + appended + "], [" + k + ", %" + skip + "]");
    } else {
      // With one way into the step block no phi is needed, and k keeps pace with i.
      generation.emit(k2 + " = add i64 " + k + ", 1");
    }
    // Phis must come first in a block, so this add has to stay after the one for k2.
    generation.emit(i2 + " = add i64 " + i + ", 1");
    generation.emit("br label %" + cond);
    generation.emitLabel(end);
    // The count at the loop head is final once the test fails, and that block dominates the end
    // block, so code after the loop may use it.
    written = k;
    generation.forgetKnownIntegerValue(variableName);
  }
  // The result buffer.
  PrimitiveBufferInfo result;
  result.elementTypeName = kind.elementType;
  result.elementIrType = storage;
  result.dataPointer = data;
  result.lengthValue = condition ? written : from.lengthValue;
  // A filtered result has a count known just at run time. The -1 makes a later comprehension over
  // this list decline.
  result.knownLength = condition ? -1 : from.knownLength;
  result.isUnsigned = kind.isUnsigned;
  result.isFloatingPoint = kind.isFloating;
  result.isBoolean = kind.isBoolean;
  result.hasKnownMinimum = !kind.isFloating && minimum.has_value();
  result.knownMinimum = result.hasKnownMinimum ? *minimum : 0;
  result.listType = variableType;
  generation.bindPrimitiveBuffer(name, result);
  return true;
}

ILValue emitFixedArrayLiteral(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &declaredType, const std::shared_ptr<AbstractNode> &literal) {
  if (!literal) throw CompilerException(token, "Invalid array literal", CompilerException::TypeErrorKind);
  std::string className = declaredType;
  if (context) {
    // The instantiated name is what gets loaded and allocated; an empty answer keeps the declared
    // name.
    const std::string instantiated = ClassLoader::instantiateTypeName(declaredType, context, token);
    if (!instantiated.empty()) className = instantiated;
    (void)ClassLoader::ensureClassLoaded(className, context, token);
  }
  ILGenContext &generation = currentILGenContext();
  const ILValue name = generation.stringConstant(className);
  const std::string array = generation.newTemporary();
  generation.emit(array + " = call i8* @Zolv_allocObject(i8* " + name.value + ")");
  // The constructor receives the element count before any element is stored, since the index
  // stores below need an array of that length.
  generation.emit("call void @zolv_collections_Array_ctor(i8* " + array + ", i64 " +
                  std::to_string(literal->children.size()) + ")");
  // The element type, as written.
  std::string elementType;
  // One pair of brackets is removed: Int[][] gives Int[], which the recursive call for an inner
  // literal reduces to Int.
  if (declaredType.size() > 2 && declaredType.compare(declaredType.size() - 2, 2, "[]") == 0) {
    elementType = declaredType.substr(0, declaredType.size() - 2);
  } else {
    std::vector<std::string> arguments;
    if (ClassLoader::genericInstanceArguments(declaredType, arguments) && !arguments.empty()) {
      elementType = arguments.front();
    } else {
      std::string base;
      // If this finds no argument either, the element type stays empty, and both the nested
      // handling and the type check below are passed over.
      if (splitBaseAndGenericArguments(declaredType, base, arguments) && !arguments.empty()) elementType = arguments.front();
    }
  }
  // The elements.
  for (std::size_t i = 0; i < literal->children.size(); ++i) {
    const auto element = std::dynamic_pointer_cast<ExpressionNode>(literal->children[i]);
    if (!element) throw CompilerException(token, "Invalid array literal entry", CompilerException::TypeErrorKind);
    const std::string type = collectionExpressionType(element);
    // An inner literal of an array of arrays takes the element type, as the outer one took the declared type.
    if (context && !elementType.empty() && isDeclaredArrayTypeName(elementType, context, token)) {
      const auto *inner = dynamic_cast<const CallableExpressionNode *>(element.get());
      const std::string marker = inner != nullptr && inner->token ? inner->token->text : std::string();
      // An inner list literal is rebuilt as an array of the element type. An inner array literal
      // is rebuilt just when its own type does not fit; otherwise it is lowered as an ordinary
      // expression.
      if (marker == "__zolv_list_literal__" ||
          (marker == "__zolv_fixed_array_literal__" && !context->isAssignable(elementType, type))) {
        // The inner array is finished before it is stored in the outer one, so elements are
        // evaluated from left to right at every depth.
        const ILValue nested = emitFixedArrayLiteral(context, token, elementType, element);
        generation.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + array + ", i64 " +
                        std::to_string(i) + ", i8* " + nested.value + ")");
        continue;
      }
    }
    // An element whose type is unknown or Void is let through without a check, as there is nothing
    // to compare.
    if (context && !elementType.empty() && !type.empty() && type != "Void" && !context->isAssignable(elementType, type)) {
      throw CompilerException(token,
                              "array literal element " + std::to_string(i + 1) + " must be a " +
                                  displayTypeForMessage(elementType, context, token) +
                                  " (not a " + type + ")",
                              CompilerException::TypeErrorKind);
    }
    // The array holds object pointers, so a primitive such as an i32 must be boxed before it can
    // be passed as i8*.
    const ILValue boxed = emitBoxPrimitive(generation, element->generateILValue(), type);
    generation.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + array + ", i64 " + std::to_string(i) +
                    ", i8* " + boxed.value + ")");
  }
  return makeILValue("i8*", array);
}

namespace {

// Calls make the array of a list literal given to an array parameter as a
// declaration does; installed as the declarations are loaded.
const bool arrayLiteralArgumentsInstalled = [] {
  // Function pointers are handed over at static initialisation, so the lowering of call arguments
  // can build these arrays through the services. The constant exists to make this lambda run.
  ArrayLiteralArgumentServices services;
  services.isListLiteralForArrayType = &isListLiteralForArrayType;
  services.emitFixedArrayLiteral = &emitFixedArrayLiteral;
  installArrayLiteralArgumentServices(services);
  return true;
}();

} // namespace

} // namespace zolv::compiler
