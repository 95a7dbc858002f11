/*
 * Emits the address arithmetic, loads and stores for fields at byte offsets, plus the test that a
 * word can be an object address. The accesses check nothing themselves, so the caller's earlier
 * branches must have proved that the base is readable.
 */
#include "compiler/codegen/nodes/OffsetAccessIr.h"

#include "compiler/base/PackedListLayout.h"

namespace zolv::compiler {

namespace {

std::string typedAddress(ILGenContext &context, const std::string &base, std::uint64_t offset,
                         const std::string &type) {
  // The offset counts bytes because the step is over i8; the cast comes after it. Offset 16 with
  // type "i64" steps 16 bytes and yields an "i64*".
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds i8, i8* " + base + ", i64 " + std::to_string(offset));
  const std::string typed = context.newTemporary();
  context.emit(typed + " = bitcast i8* " + address + " to " + type + "*");
  return typed;
}

} // namespace

std::string emitObjectAddressTest(ILGenContext &context, const std::string &value) {
  const std::string address = context.newTemporary();
  context.emit(address + " = ptrtoint i8* " + value + " to i64");
  const std::string above = context.newTemporary();
  // The compare is unsigned, so null, address 0, is never above the limit and fails. The low three
  // bits must be clear too: 4104 and 7 gives 0, 4100 and 7 gives 4.
  context.emit(above + " = icmp ugt i64 " + address + ", " + std::to_string(packed_list_layout::kLargestRawValue));
  const std::string low = context.newTemporary();
  context.emit(low + " = and i64 " + address + ", 7");
  const std::string aligned = context.newTemporary();
  context.emit(aligned + " = icmp eq i64 " + low + ", 0");
  const std::string both = context.newTemporary();
  context.emit(both + " = and i1 " + above + ", " + aligned);
  return both;
}

std::string emitLoadAtOffset(ILGenContext &context, const std::string &base, std::uint64_t offset,
                             const std::string &type, bool invariant, const char *tag) {
  const std::string typed = typedAddress(context, base, offset, type);
  const std::string loaded = context.newTemporary();
  // The tag is appended as it stands, so it must bring its own leading comma.
  context.emit(loaded + " = load " + type + ", " + type + "* " + typed + (invariant ? ", !invariant.load !{}" : "") +
               tag);
  return loaded;
}

void emitStoreAtOffset(ILGenContext &context, const std::string &base, std::uint64_t offset,
                       const std::string &type, const std::string &value, const char *tag) {
  const std::string typed = typedAddress(context, base, offset, type);
  context.emit("store " + type + " " + value + ", " + type + "* " + typed + tag);
}

} // namespace zolv::compiler
