#include "compiler/codegen/nodes/BoxedNumberReads.h"

#include "compiler/base/PackedListLayout.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"

namespace zolv::compiler {

namespace boxed_number_detail {

namespace packed_layout = zolv::packed_list_layout;

std::string emitGetterCall(ILGenContext &context, const std::string &object, std::string_view irType,
                           std::string_view getter) {
  const ILValue field = context.stringConstant("_value");
  const std::string value = context.newTemporary();
  context.emit(value + " = call " + std::string(irType) + " @" + std::string(getter) + "(i8* " + object + ", i8* " +
               field.value + ")");
  return value;
}

// The value word of the box at `offset`, loaded as `type`.
std::string emitWordLoad(ILGenContext &context, const std::string &object, std::uint64_t offset,
                         const std::string &type) {
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds i8, i8* " + object + ", i64 " + std::to_string(offset));
  std::string typed = address;
  if (type != "i8") {
    typed = context.newTemporary();
    context.emit(typed + " = bitcast i8* " + address + " to " + type + "*");
  }
  const std::string loaded = context.newTemporary();
  context.emit(loaded + " = load " + type + ", " + type + "* " + typed);
  return loaded;
}

// The tests before a box's primitive kind is read: an aligned address above
// the raw values, then the object tag, each load made only once the test
// before it passed; either failing branches to `otherwise`. The kind byte
// is loaded in the block `kindLabel`; `addressBlock` names the block that
// made the address test.
std::string emitBoxKindLoad(ILGenContext &context, const std::string &object, const std::string &tagLabel,
                            const std::string &kindLabel, const std::string &otherwise, std::string &addressBlock) {
  const std::string both = emitObjectAddressTest(context, object);
  // (A function's first block is "entry", which has no label of its own.)
  addressBlock = context.currentBlockLabel().empty() ? "entry" : context.currentBlockLabel();
  context.emit("br i1 " + both + ", label %" + tagLabel + ", label %" + otherwise);
  context.emitLabel(tagLabel);
  const std::string tag = emitWordLoad(context, object, 0, "i32");
  const std::string tagged = context.newTemporary();
  context.emit(tagged + " = icmp eq i32 " + tag + ", " +
               std::to_string(static_cast<std::int32_t>(packed_layout::kObjectTag)));
  context.emit("br i1 " + tagged + ", label %" + kindLabel + ", label %" + otherwise);
  context.emitLabel(kindLabel);
  return emitWordLoad(context, object, packed_layout::kObjectPrimitiveKindOffset, "i8");
}

} // namespace boxed_number_detail

namespace bnd = boxed_number_detail;

ILValue emitBoxedNumberRead(ILGenContext &context, const std::string &object, std::string_view irType,
                            std::string_view getter) {
  return emitBoxedNumberRead(context, object, irType,
                             [&] { return bnd::emitGetterCall(context, object, irType, getter); });
}

ILValue emitBoxedNumberRead(ILGenContext &context, const std::string &object, std::string_view irType,
                            const std::function<std::string()> &general) {
  const bool integer = irType == "i64";
  if (!integer && irType != "double") return makeILValue(std::string(irType), general());
  const std::string type(irType);
  const std::string generalLabel = context.newLabel("boxed_number_general");
  const std::string tagLabel = context.newLabel("boxed_number_tag");
  const std::string kindLabel = context.newLabel("boxed_number_kind");
  const std::string fast = context.newLabel("boxed_number");
  const std::string end = context.newLabel("boxed_number_end");
  // An aligned address above the raw values, then the object tag, then the
  // primitive kind.
  std::string addressBlock;
  const std::string kind = bnd::emitBoxKindLoad(context, object, tagLabel, kindLabel, generalLabel, addressBlock);
  const std::string matches = context.newTemporary();
  const int wanted = integer ? bnd::packed_layout::kIntegerPrimitiveKind : bnd::packed_layout::kFloatingPrimitiveKind;
  context.emit(matches + " = icmp eq i8 " + kind + ", " + std::to_string(wanted));
  context.emit("br i1 " + matches + ", label %" + fast + ", label %" + generalLabel);
  context.emitLabel(fast);
  const std::string loaded =
      bnd::emitWordLoad(context, object,
                        integer ? bnd::packed_layout::kObjectIntValueOffset : bnd::packed_layout::kObjectDoubleValueOffset, type);
  context.emit("br label %" + end);
  context.emitLabel(generalLabel);
  const std::string slow = general();
  // The general block may have split itself: the phi names where it ends.
  const std::string slowEnd = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + type + " [" + loaded + ", %" + fast + "], [" + slow + ", %" + slowEnd + "]");
  return makeILValue(type, joined);
}

std::string emitFloatingBoxTest(ILGenContext &context, const std::string &object) {
  const std::string tagLabel = context.newLabel("floating_box_tag");
  const std::string kindLabel = context.newLabel("floating_box_kind");
  const std::string end = context.newLabel("floating_box_end");
  std::string tested;
  const std::string kind = bnd::emitBoxKindLoad(context, object, tagLabel, kindLabel, end, tested);
  const std::string floating = context.newTemporary();
  context.emit(floating + " = icmp eq i8 " + kind + ", " + std::to_string(bnd::packed_layout::kFloatingPrimitiveKind));
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi i1 [false, %" + tested + "], [false, %" + tagLabel + "], [" + floating + ", %" +
               kindLabel + "]");
  return joined;
}

} // namespace zolv::compiler
