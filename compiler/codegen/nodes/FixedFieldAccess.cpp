#include "compiler/codegen/nodes/FixedFieldAccess.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace fixed_field_detail {

namespace layout = zolv::object_field_layout;

// The instance fields the type itself declares (not its properties), in
// byte order of their names, under every spelling its members are kept by.
std::vector<std::string> ownFieldNames(const Context &context, const std::string &typeName) {
  std::vector<std::string> spellings = context.memberOwnerNames(typeName);
  spellings.push_back(simpleTypeName(typeName));
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  const auto &table = context.fieldTable();
  std::vector<std::string> names;
  for (const std::string &spelling : spellings) {
    if (spelling.empty() || !sameTypeName(spelling, typeName)) continue;
    const std::string prefix = spelling + ".";
    for (auto it = table.lower_bound(prefix); it != table.end() && it->first.starts_with(prefix); ++it) {
      if (it->first.find('.', prefix.size()) != std::string::npos) continue;
      const FieldInfo &field = it->second;
      if (field.flag(FieldInfo::Property) || field.flag(FieldInfo::Static)) continue;
      names.push_back(it->first.substr(prefix.size()));
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string emitCompare(ILGenContext &context, const std::string &predicate, const std::string &type,
                        const std::string &left, const std::string &right) {
  const std::string result = context.newTemporary();
  context.emit(result + " = icmp " + predicate + " " + type + " " + left + ", " + right);
  return result;
}

std::string emitAnd(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string both = context.newTemporary();
  context.emit(both + " = and i1 " + left + ", " + right);
  return both;
}

// Branches to `fast` when the object's fixed region holds the node of the
// name at `nodeOffset` and its slot kind passes `kindTest`, else to `general`
// (to `otherKind`, when given, for the node of the name whose kind fails).
void emitNodeTest(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                  const std::string &fieldName, std::uint64_t layoutWord, const std::string &fast,
                  const std::string &general, const std::function<std::string(const std::string &)> &kindTest,
                  const std::string &otherKind = {}) {
  const std::string kinded = context.newLabel("fixed_field_kind");
  if (layoutWord != 0) {
    // The layout of the static class: every node is in its place. The word
    // never changes, so LLVM tests it once for all the object's fields.
    const std::string byNode = context.newLabel("fixed_field_by_node");
    const std::string word = emitLoadAtOffset(context, object, layout::kObjectLayoutWordOffset, "i64", true);
    const std::string shifted = context.newTemporary();
    context.emit(shifted + " = lshr i64 " + word + ", " + std::to_string(layout::kObjectLayoutWordShift));
    const std::string exact =
        emitCompare(context, "eq", "i64", shifted, std::to_string(static_cast<std::int64_t>(layoutWord)));
    context.emit("br i1 " + exact + ", label %" + kinded + ", label %" + byNode + kLikelyFirstBranch);
    context.emitLabel(byNode);
  }
  const std::string named = context.newLabel("fixed_field_named");
  const std::uint64_t nodeEnd = nodeOffset - layout::kFixedNodesOffset + layout::fixedNodeBytes(fieldName.size());
  const std::string fixedBytes = emitLoadAtOffset(context, object, layout::kObjectFixedBytesOffset, "i16", true);
  const std::string reaches = emitCompare(context, "uge", "i16", fixedBytes, std::to_string(nodeEnd));
  context.emit("br i1 " + reaches + ", label %" + named + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(named);
  const std::string hashLength = emitLoadAtOffset(context, object, nodeOffset + layout::kNodeHashLengthOffset, "i64", true);
  std::string same = emitCompare(context, "eq", "i64", hashLength,
                                 std::to_string(static_cast<std::int64_t>(layout::hashLengthWord(fieldName))));
  for (std::uint64_t at = 0; at <= fieldName.size(); at += 8) {
    const std::string word = emitLoadAtOffset(context, object, nodeOffset + layout::kNodeNameOffset + at, "i64", true);
    same = emitAnd(context, same,
                   emitCompare(context, "eq", "i64", word,
                               std::to_string(static_cast<std::int64_t>(layout::nameWord(fieldName, at)))));
  }
  // The name test reads only words that never change, apart from the kind
  // test: a later access to the node finds it done already.
  context.emit("br i1 " + same + ", label %" + kinded + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(kinded);
  const std::string kind =
      emitLoadAtOffset(context, object, nodeOffset + layout::kNodeKindOffset, "i32", false, kFieldKindTag);
  context.emit("br i1 " + kindTest(kind) + ", label %" + fast + ", label %" + (otherKind.empty() ? general : otherKind) +
               kLikelyFirstBranch);
}

std::string kindIs(ILGenContext &context, const std::string &kind, std::uint32_t expected) {
  return emitCompare(context, "eq", "i32", kind, std::to_string(expected));
}

} // namespace fixed_field_detail

namespace ffd = fixed_field_detail;

namespace fixed_field_detail {

// The names of the fixed nodes of an object of the class, in order: the
// classes from the root of its chain of superclasses down, each one's fields
// by name, a name met again skipped. `complete` is false when they do not all
// fit in the largest fixed region (the list then stops before the first that
// does not).
std::vector<std::string> fixedNodeNames(const Context &context, const std::string &className, bool &complete) {
  complete = true;
  std::vector<std::string> chain;
  for (std::string type = className; !type.empty() && chain.size() < 256; type = context.superClassOf(type)) {
    if (std::find(chain.begin(), chain.end(), type) != chain.end()) break;
    chain.push_back(type);
  }
  std::vector<std::string> names;
  std::uint64_t bytes = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const std::string &name : ownFieldNames(context, *it)) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      const std::uint64_t nodeBytes = layout::fixedNodeBytes(name.size());
      if (bytes + nodeBytes > layout::kLargestFixedBytes) {
        complete = false;
        return names;
      }
      names.push_back(name);
      bytes += nodeBytes;
    }
  }
  return names;
}

} // namespace fixed_field_detail

std::uint64_t fixedFieldNodeOffset(const std::shared_ptr<Context> &context, const std::string &className,
                                   const std::string &fieldName) {
  if (!context || className.empty() || fieldName.empty()) return 0;
  // The names the natives map onto an object's payload, storage or NDArray
  // record are never read in place.
  static constexpr std::string_view reserved[] = {"size", "_value", "_ndim", "_size", "_shape", "_strides", "_data"};
  if (std::find(std::begin(reserved), std::end(reserved), fieldName) != std::end(reserved)) return 0;
  bool complete = true;
  std::uint64_t offset = ffd::layout::kFixedNodesOffset;
  for (const std::string &name : ffd::fixedNodeNames(*context, className, complete)) {
    if (name == fieldName) return offset;
    offset += ffd::layout::fixedNodeBytes(name.size());
  }
  return 0;
}

std::uint64_t fixedLayoutWordOf(const std::shared_ptr<Context> &context, const std::string &className) {
  if (!context || className.empty()) return 0;
  bool complete = true;
  const std::vector<std::string> names = ffd::fixedNodeNames(*context, className, complete);
  if (!complete || names.empty()) return 0;
  std::uint64_t hash = ffd::layout::kLayoutHashSeed;
  std::uint64_t bytes = 0;
  for (const std::string &name : names) {
    hash = ffd::layout::layoutHashStep(hash, name);
    bytes += ffd::layout::fixedNodeBytes(name.size());
  }
  return ffd::layout::fixedLayoutWord(bytes, ffd::layout::foldedLayoutHash(hash));
}

ILValue emitFixedFieldRead(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                           const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                           const std::string &nameConstant) {
  namespace layout = ffd::layout;
  const std::string fast = context.newLabel("fixed_field_read");
  const std::string general = context.newLabel("fixed_field_read_general");
  const std::string end = context.newLabel("fixed_field_read_end");
  const std::string type = suffix == "ptr" ? "i8*" : suffix;
  // The kinds whose value word the native returns as it stands (an unset
  // slot holds zeros): a pointer slot's word is null unless it holds one.
  ffd::emitNodeTest(context, object, nodeOffset, fieldName, layoutWord, fast, general, [&](const std::string &kind) {
    if (suffix == "double") {
      // Unset (0) or Double (2): no bit but the Double bit.
      const std::string others = context.newTemporary();
      context.emit(others + " = and i32 " + kind + ", " + std::to_string(static_cast<std::int32_t>(~layout::kKindDouble)));
      return ffd::emitCompare(context, "eq", "i32", others, "0");
    }
    if (suffix == "ptr") return std::string("true");
    // Int and Boolean reads take the integer word of unset, I64 and I1 slots.
    return ffd::emitAnd(context, ffd::emitCompare(context, "ult", "i32", kind, std::to_string(layout::kKindPointer)),
                        ffd::emitCompare(context, "ne", "i32", kind, std::to_string(layout::kKindDouble)));
  });
  context.emitLabel(fast);
  std::string value;
  if (suffix == "double") {
    value = emitLoadAtOffset(context, object, nodeOffset + layout::kNodeNumberOffset, "double", false, kFieldValueTag);
  } else if (suffix == "ptr") {
    value = emitLoadAtOffset(context, object, nodeOffset + layout::kNodePointerOffset, "i8*", false, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word =
        emitLoadAtOffset(context, object, nodeOffset + layout::kNodeIntegerOffset, "i64", false, kFieldValueTag);
    value = ffd::emitCompare(context, "ne", "i64", word, "0");
  } else {
    value = emitLoadAtOffset(context, object, nodeOffset + layout::kNodeIntegerOffset, "i64", false, kFieldValueTag);
  }
  const std::string fastBlock = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(general);
  const std::string slow = context.newTemporary();
  // The named reader changes nothing compiled code reads (it takes the
  // object lock and notes the node it found in the map's own words), raises
  // nothing and allocates nothing: LLVM may keep loaded words, the pending
  // error test among them, across it.
  context.emit(slow + " = call " + type + " @Zolv_getField_" + suffix + "(i8* " + object + ", i8* " + nameConstant +
               ") cold nounwind memory(read, inaccessiblemem: readwrite)");
  const std::string &slowValue = slow;
  const std::string slowBlock = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + type + " [" + value + ", %" + fastBlock + "], [" + slowValue + ", %" + slowBlock +
               "]");
  return makeILValue(type, joined);
}

void emitFixedFieldWrite(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                         const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                         const std::string &nameConstant, const std::string &value) {
  namespace layout = ffd::layout;
  const std::string fast = context.newLabel("fixed_field_write");
  const std::string general = context.newLabel("fixed_field_write_general");
  const std::string byOffset = context.newLabel("fixed_field_write_node");
  const std::string end = context.newLabel("fixed_field_write_end");
  const std::uint32_t expected = suffix == "double" ? layout::kKindDouble
                                 : suffix == "ptr"  ? layout::kKindPointer
                                 : suffix == "i1"   ? layout::kKindI1
                                                    : layout::kKindI64;
  // Only a slot of the written kind takes the value in place: for the node
  // of the name the native by offset sets the kind (and clears the other
  // words) or links a node first written; any other object takes the named one.
  ffd::emitNodeTest(
      context, object, nodeOffset, fieldName, layoutWord, fast, general,
      [&](const std::string &kind) { return ffd::kindIs(context, kind, expected); }, byOffset);
  context.emitLabel(fast);
  if (suffix == "double") {
    emitStoreAtOffset(context, object, nodeOffset + layout::kNodeNumberOffset, "double", value, kFieldValueTag);
  } else if (suffix == "ptr") {
    emitStoreAtOffset(context, object, nodeOffset + layout::kNodePointerOffset, "i8*", value, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word = context.newTemporary();
    context.emit(word + " = zext i1 " + value + " to i64");
    emitStoreAtOffset(context, object, nodeOffset + layout::kNodeIntegerOffset, "i64", word, kFieldValueTag);
  } else {
    emitStoreAtOffset(context, object, nodeOffset + layout::kNodeIntegerOffset, "i64", value, kFieldValueTag);
  }
  const std::string valueArgument = (suffix == "ptr" ? std::string("i8*") : suffix) + " " + value;
  const std::string named = context.newLabel("fixed_field_written");
  context.emit("br label %" + end);
  context.emitLabel(byOffset);
  context.emit("call void @Zolv_setFixedField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", i64 " +
               std::to_string(nodeOffset) + ", " + valueArgument + ")");
  context.emit("br label %" + named);
  context.emitLabel(general);
  context.emit("call void @Zolv_setField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", " +
               valueArgument + ") cold");
  context.emit("br label %" + named);
  // Only the natives may leave an error pending (memory ran out): they test
  // it on their own road, so the statement's own test after the store in
  // place finds the word as the test before it left it.
  context.emitLabel(named);
  emitPendingErrorCheck(context);
  context.emit("br label %" + end);
  context.emitLabel(end);
}

void emitFixedFieldUpdate(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                          const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                          const std::string &nameConstant,
                          const std::function<std::string(const std::string &)> &update) {
  namespace layout = ffd::layout;
  const bool number = suffix == "double";
  const std::uint64_t valueOffset = nodeOffset + (number ? layout::kNodeNumberOffset : layout::kNodeIntegerOffset);
  const std::string fast = context.newLabel("fixed_field_update");
  const std::string general = context.newLabel("fixed_field_update_general");
  const std::string named = context.newLabel("fixed_field_updated");
  const std::string end = context.newLabel("fixed_field_update_end");
  // The written kind is one the read takes as it stands too.
  ffd::emitNodeTest(context, object, nodeOffset, fieldName, layoutWord, fast, general, [&](const std::string &kind) {
    return ffd::kindIs(context, kind, number ? layout::kKindDouble : layout::kKindI64);
  });
  context.emitLabel(fast);
  const std::string current = emitLoadAtOffset(context, object, valueOffset, suffix, false, kFieldValueTag);
  emitStoreAtOffset(context, object, valueOffset, suffix, update(current), kFieldValueTag);
  context.emit("br label %" + end);
  context.emitLabel(general);
  const std::string read = context.newTemporary();
  context.emit(read + " = call " + suffix + " @Zolv_getField_" + suffix + "(i8* " + object + ", i8* " + nameConstant +
               ") cold nounwind memory(read, inaccessiblemem: readwrite)");
  context.emit("call void @Zolv_setField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", " + suffix + " " +
               update(read) + ") cold");
  context.emit("br label %" + named);
  context.emitLabel(named);
  emitPendingErrorCheck(context);
  context.emit("br label %" + end);
  context.emitLabel(end);
}

} // namespace zolv::compiler
