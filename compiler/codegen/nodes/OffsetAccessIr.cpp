#include "compiler/codegen/nodes/OffsetAccessIr.h"

namespace zolv::compiler {

namespace {

std::string typedAddress(ILGenContext &context, const std::string &base, std::uint64_t offset,
                         const std::string &type) {
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds i8, i8* " + base + ", i64 " + std::to_string(offset));
  const std::string typed = context.newTemporary();
  context.emit(typed + " = bitcast i8* " + address + " to " + type + "*");
  return typed;
}

} // namespace

std::string emitLoadAtOffset(ILGenContext &context, const std::string &base, std::uint64_t offset,
                             const std::string &type, bool invariant, const char *tag) {
  const std::string typed = typedAddress(context, base, offset, type);
  const std::string loaded = context.newTemporary();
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
