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

namespace field_layout = zolv::object_field_layout;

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
    const std::string word = emitLoadAtOffset(context, object, field_layout::kObjectLayoutWordOffset, "i64", true);
    const std::string shifted = context.newTemporary();
    context.emit(shifted + " = lshr i64 " + word + ", " + std::to_string(field_layout::kObjectLayoutWordShift));
    const std::string exact =
        emitCompare(context, "eq", "i64", shifted, std::to_string(static_cast<std::int64_t>(layoutWord)));
    context.emit("br i1 " + exact + ", label %" + kinded + ", label %" + byNode + kLikelyFirstBranch);
    context.emitLabel(byNode);
  }
  const std::string named = context.newLabel("fixed_field_named");
  const std::uint64_t nodeEnd = nodeOffset - field_layout::kFixedNodesOffset + field_layout::fixedNodeBytes(fieldName.size());
  const std::string fixedBytes = emitLoadAtOffset(context, object, field_layout::kObjectFixedBytesOffset, "i16", true);
  const std::string reaches = emitCompare(context, "uge", "i16", fixedBytes, std::to_string(nodeEnd));
  context.emit("br i1 " + reaches + ", label %" + named + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(named);
  const std::string hashLength = emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeHashLengthOffset, "i64", true);
  std::string same = emitCompare(context, "eq", "i64", hashLength,
                                 std::to_string(static_cast<std::int64_t>(field_layout::hashLengthWord(fieldName))));
  for (std::uint64_t at = 0; at <= fieldName.size(); at += 8) {
    const std::string word = emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeNameOffset + at, "i64", true);
    same = emitAnd(context, same,
                   emitCompare(context, "eq", "i64", word,
                               std::to_string(static_cast<std::int64_t>(field_layout::nameWord(fieldName, at)))));
  }
  // The name test reads only words that never change, apart from the kind
  // test: a later access to the node finds it done already.
  context.emit("br i1 " + same + ", label %" + kinded + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(kinded);
  const std::string kind =
      emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeKindOffset, "i32", false, kFieldKindTag);
  context.emit("br i1 " + kindTest(kind) + ", label %" + fast + ", label %" + (otherKind.empty() ? general : otherKind) +
               kLikelyFirstBranch);
}

std::string kindIs(ILGenContext &context, const std::string &kind, std::uint32_t expected) {
  return emitCompare(context, "eq", "i32", kind, std::to_string(expected));
}

// The first write of the node at `nodeOffset`, whose name compiled code
// found and whose slot `kind` is not the written one: an unset slot of a
// node in no map joins the object's map as its last node and takes the
// value, in place, where the native by offset would do the same without a
// lock or a larger map (no language thread started, no bucket array, room
// below the linear limit, the map the one made with the object); then to
// `done`. Any other case goes to `otherwise`.
void emitFirstWrite(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                    const std::string &kind, std::uint32_t writtenKind, const std::string &suffix,
                    const std::string &value, const std::string &done, const std::string &otherwise) {
  const std::string mapped = context.newLabel("fixed_field_first_write");
  const std::string linking = context.newLabel("fixed_field_link");
  const std::string unset = emitCompare(context, "eq", "i32", kind, std::to_string(field_layout::kKindUnset));
  // The flag is read without ordering: a thread that reads it clear is the
  // only one running language code (a thread that starts one sets it before),
  // and one that reads it set takes the native, which reads it again. An
  // ordered read would be, for LLVM, a write of any word.
  const std::string started = context.newTemporary();
  context.emit(started + " = load atomic i8, i8* @Zolv_runtimeThreadsStarted monotonic, align 1");
  const std::string alone = emitCompare(context, "eq", "i8", started, "0");
  // Only the map made with the object, right after it, is written in place:
  // its words then lie at offsets of the object, which LLVM tells apart from
  // every other word the function keeps.
  const std::string map = emitLoadAtOffset(context, object, field_layout::kObjectFieldMapOffset, "i8*");
  const std::string inlineMap = context.newTemporary();
  context.emit(inlineMap + " = getelementptr inbounds i8, i8* " + object + ", i64 " +
               std::to_string(field_layout::kObjectInlineMapOffset));
  const std::string ownMap = emitCompare(context, "eq", "i8*", map, inlineMap);
  context.emit("br i1 " + emitAnd(context, emitAnd(context, unset, alone), ownMap) + ", label %" + mapped +
               ", label %" + otherwise + kLikelyFirstBranch);
  context.emitLabel(mapped);
  const auto mapWord = [](std::uint64_t offset) { return field_layout::kObjectInlineMapOffset + offset; };
  const std::string node = context.newTemporary();
  context.emit(node + " = getelementptr inbounds i8, i8* " + object + ", i64 " + std::to_string(nodeOffset));
  const std::string next =
      emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeNextInOrderOffset, "i8*", false, kFieldLinkTag);
  const std::string last = emitLoadAtOffset(context, object, mapWord(field_layout::kMapLastOffset), "i8*", false, kFieldLinkTag);
  const std::string buckets =
      emitLoadAtOffset(context, object, mapWord(field_layout::kMapBucketsOffset), "i8*", false, kFieldLinkTag);
  const std::string count = emitLoadAtOffset(context, object, mapWord(field_layout::kMapCountOffset), "i64", false, kFieldLinkTag);
  std::string unlinked = emitAnd(context, emitCompare(context, "eq", "i8*", next, "null"),
                                 emitCompare(context, "ne", "i8*", last, node));
  unlinked = emitAnd(context, unlinked, emitCompare(context, "eq", "i8*", buckets, "null"));
  unlinked = emitAnd(context, unlinked, emitCompare(context, "ult", "i64", count, std::to_string(field_layout::kMapLinearLimit)));
  context.emit("br i1 " + unlinked + ", label %" + linking + ", label %" + otherwise + kLikelyFirstBranch);
  context.emitLabel(linking);
  // The map's first node when it has none, else its last node's successor.
  const std::string empty = emitCompare(context, "eq", "i8*", last, "null");
  const std::string firstAt = context.newTemporary();
  context.emit(firstAt + " = getelementptr inbounds i8, i8* " + object + ", i64 " +
               std::to_string(mapWord(field_layout::kMapFirstOffset)));
  const std::string lastLink = context.newTemporary();
  context.emit(lastLink + " = getelementptr inbounds i8, i8* " + last + ", i64 " +
               std::to_string(field_layout::kNodeNextInOrderOffset));
  const std::string linkAt = context.newTemporary();
  context.emit(linkAt + " = select i1 " + empty + ", i8* " + firstAt + ", i8* " + lastLink);
  emitStoreAtOffset(context, linkAt, 0, "i8*", node, kFieldLinkTag);
  emitStoreAtOffset(context, object, mapWord(field_layout::kMapLastOffset), "i8*", node, kFieldLinkTag);
  const std::string counted = context.newTemporary();
  context.emit(counted + " = add i64 " + count + ", 1");
  emitStoreAtOffset(context, object, mapWord(field_layout::kMapCountOffset), "i64", counted, kFieldLinkTag);
  // The node becomes the recent node named by the map's next-recent byte (0
  // or 1), and the byte names the other one. Both recent words are written,
  // each at its own offset: a store at an offset chosen at run time could,
  // for LLVM, be anywhere near the object.
  const std::string nextRecent =
      emitLoadAtOffset(context, object, mapWord(field_layout::kMapNextRecentOffset), "i8", false, kFieldLinkTag);
  const std::string firstRecent = emitCompare(context, "eq", "i8", nextRecent, "0");
  const std::string recent0 =
      emitLoadAtOffset(context, object, mapWord(field_layout::kMapRecentOffset), "i8*", false, kFieldLinkTag);
  const std::string recent1 =
      emitLoadAtOffset(context, object, mapWord(field_layout::kMapRecentOffset + 8), "i8*", false, kFieldLinkTag);
  const std::string newRecent0 = context.newTemporary();
  context.emit(newRecent0 + " = select i1 " + firstRecent + ", i8* " + node + ", i8* " + recent0);
  const std::string newRecent1 = context.newTemporary();
  context.emit(newRecent1 + " = select i1 " + firstRecent + ", i8* " + recent1 + ", i8* " + node);
  emitStoreAtOffset(context, object, mapWord(field_layout::kMapRecentOffset), "i8*", newRecent0, kFieldLinkTag);
  emitStoreAtOffset(context, object, mapWord(field_layout::kMapRecentOffset + 8), "i8*", newRecent1, kFieldLinkTag);
  const std::string other = context.newTemporary();
  context.emit(other + " = zext i1 " + firstRecent + " to i8");
  emitStoreAtOffset(context, object, mapWord(field_layout::kMapNextRecentOffset), "i8", other, kFieldLinkTag);
  // The slot as the native writes it: the kind, the written word, zeros in the others.
  emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeKindOffset, "i32", std::to_string(writtenKind),
                    kFieldKindTag);
  std::string integer = "0";
  if (suffix == "i1") {
    integer = context.newTemporary();
    context.emit(integer + " = zext i1 " + value + " to i64");
  } else if (suffix == "i64") {
    integer = value;
  }
  emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeIntegerOffset, "i64", integer, kFieldValueTag);
  emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeNumberOffset, "double",
                    suffix == "double" ? value : std::string("0.0"), kFieldValueTag);
  emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodePointerOffset, "i8*",
                    suffix == "ptr" ? value : std::string("null"), kFieldValueTag);
  context.emit("br label %" + done);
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
      const std::uint64_t nodeBytes = field_layout::fixedNodeBytes(name.size());
      if (bytes + nodeBytes > field_layout::kLargestFixedBytes) {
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
  std::uint64_t offset = ffd::field_layout::kFixedNodesOffset;
  for (const std::string &name : ffd::fixedNodeNames(*context, className, complete)) {
    if (name == fieldName) return offset;
    offset += ffd::field_layout::fixedNodeBytes(name.size());
  }
  return 0;
}

std::uint64_t fixedLayoutWordOf(const std::shared_ptr<Context> &context, const std::string &className) {
  if (!context || className.empty()) return 0;
  bool complete = true;
  const std::vector<std::string> names = ffd::fixedNodeNames(*context, className, complete);
  if (!complete || names.empty()) return 0;
  std::uint64_t hash = ffd::field_layout::kLayoutHashSeed;
  std::uint64_t bytes = 0;
  for (const std::string &name : names) {
    hash = ffd::field_layout::layoutHashStep(hash, name);
    bytes += ffd::field_layout::fixedNodeBytes(name.size());
  }
  return ffd::field_layout::fixedLayoutWord(bytes, ffd::field_layout::foldedLayoutHash(hash));
}

ILValue emitFixedFieldRead(ILGenContext &context, const std::string &object, std::uint64_t nodeOffset,
                           const std::string &fieldName, std::uint64_t layoutWord, const std::string &suffix,
                           const std::string &nameConstant) {
  namespace field_layout = ffd::field_layout;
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
      context.emit(others + " = and i32 " + kind + ", " + std::to_string(static_cast<std::int32_t>(~field_layout::kKindDouble)));
      return ffd::emitCompare(context, "eq", "i32", others, "0");
    }
    if (suffix == "ptr") return std::string("true");
    // Int and Boolean reads take the integer word of unset, I64 and I1 slots.
    return ffd::emitAnd(context, ffd::emitCompare(context, "ult", "i32", kind, std::to_string(field_layout::kKindPointer)),
                        ffd::emitCompare(context, "ne", "i32", kind, std::to_string(field_layout::kKindDouble)));
  });
  context.emitLabel(fast);
  std::string value;
  if (suffix == "double") {
    value = emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeNumberOffset, "double", false, kFieldValueTag);
  } else if (suffix == "ptr") {
    value = emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodePointerOffset, "i8*", false, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word =
        emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeIntegerOffset, "i64", false, kFieldValueTag);
    value = ffd::emitCompare(context, "ne", "i64", word, "0");
  } else {
    value = emitLoadAtOffset(context, object, nodeOffset + field_layout::kNodeIntegerOffset, "i64", false, kFieldValueTag);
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
  namespace field_layout = ffd::field_layout;
  const std::string fast = context.newLabel("fixed_field_write");
  const std::string general = context.newLabel("fixed_field_write_general");
  const std::string byOffset = context.newLabel("fixed_field_write_node");
  const std::string end = context.newLabel("fixed_field_write_end");
  const std::uint32_t expected = suffix == "double" ? field_layout::kKindDouble
                                 : suffix == "ptr"  ? field_layout::kKindPointer
                                 : suffix == "i1"   ? field_layout::kKindI1
                                                    : field_layout::kKindI64;
  // Only a slot of the written kind takes the value in place: for the node
  // of the name a first write links it in place where it can, else the
  // native by offset sets the kind (and clears the other words) or links
  // the node; any other object takes the named one.
  std::string kind;
  ffd::emitNodeTest(
      context, object, nodeOffset, fieldName, layoutWord, fast, general,
      [&](const std::string &loaded) {
        kind = loaded;
        return ffd::kindIs(context, loaded, expected);
      },
      byOffset);
  context.emitLabel(fast);
  if (suffix == "double") {
    emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeNumberOffset, "double", value, kFieldValueTag);
  } else if (suffix == "ptr") {
    emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodePointerOffset, "i8*", value, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word = context.newTemporary();
    context.emit(word + " = zext i1 " + value + " to i64");
    emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeIntegerOffset, "i64", word, kFieldValueTag);
  } else {
    emitStoreAtOffset(context, object, nodeOffset + field_layout::kNodeIntegerOffset, "i64", value, kFieldValueTag);
  }
  const std::string valueArgument = (suffix == "ptr" ? std::string("i8*") : suffix) + " " + value;
  const std::string named = context.newLabel("fixed_field_written");
  context.emit("br label %" + end);
  context.emitLabel(byOffset);
  const std::string byNative = context.newLabel("fixed_field_write_native");
  ffd::emitFirstWrite(context, object, nodeOffset, kind, expected, suffix, value, end, byNative);
  context.emitLabel(byNative);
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
  namespace field_layout = ffd::field_layout;
  const bool number = suffix == "double";
  const std::uint64_t valueOffset = nodeOffset + (number ? field_layout::kNodeNumberOffset : field_layout::kNodeIntegerOffset);
  const std::string fast = context.newLabel("fixed_field_update");
  const std::string general = context.newLabel("fixed_field_update_general");
  const std::string named = context.newLabel("fixed_field_updated");
  const std::string end = context.newLabel("fixed_field_update_end");
  // The written kind is one the read takes as it stands too.
  ffd::emitNodeTest(context, object, nodeOffset, fieldName, layoutWord, fast, general, [&](const std::string &kind) {
    return ffd::kindIs(context, kind, number ? field_layout::kKindDouble : field_layout::kKindI64);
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
