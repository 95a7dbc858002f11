#include "compiler/codegen/ir/SharedHelpers.h"

#include "compiler/base/AllocationSiteLayout.h"
#include "compiler/base/CallFrameLayout.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/base/PackedListLayout.h"
#include "compiler/base/VirtualSiteLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/IrLineScanning.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zolv::compiler {

namespace {

std::string frameEnterDefinition() {
  namespace frame_layout = zolv::call_frame_layout;
  const auto offset = [](std::uint64_t value) { return std::to_string(value); };
  std::string text;
  text.append("define internal i8* @").append(frameEnterHelper);
  text.append("(i8* %block, i32 %depth, i8* %return_slot, i8* %name, i8* %path, i64 %line, i64 %column) "
              "alwaysinline nounwind {\nentry:\n");
  text.append("    %frame_floor_byte = getelementptr i8, i8* %block, i64 ").append(offset(frame_layout::kStackFloorOffset));
  text.append("\n    %frame_floor_address = bitcast i8* %frame_floor_byte to i64*\n");
  text.append("    %frame_floor = load i64, i64* %frame_floor_address\n");
  text.append("    %frame_here = ptrtoint i8* %return_slot to i64\n");
  text.append("    %frame_room = icmp ugt i64 %frame_here, %frame_floor\n");
  text.append("    %frame_limit_byte = getelementptr i8, i8* %block, i64 ").append(offset(frame_layout::kCallLimitOffset));
  text.append("\n    %frame_limit_address = bitcast i8* %frame_limit_byte to i32*\n");
  text.append("    %frame_limit = load i32, i32* %frame_limit_address\n");
  text.append("    %frame_fits = icmp slt i32 %depth, %frame_limit\n");
  text.append("    %frame_fast = and i1 %frame_room, %frame_fits\n");
  text.append("    br i1 %frame_fast, label %frame_push, label %frame_ask\n");
  text.append("frame_push:\n");
  text.append("    %frame_array_byte = getelementptr i8, i8* %block, i64 ").append(offset(frame_layout::kCallFramesOffset));
  text.append("\n    %frame_array_address = bitcast i8* %frame_array_byte to i8**\n");
  text.append("    %frame_array = load i8*, i8** %frame_array_address\n");
  text.append("    %frame_index = zext i32 %depth to i64\n");
  text.append("    %frame_offset = mul i64 %frame_index, ").append(offset(frame_layout::kFrameBytes));
  text.append("\n    %frame_pushed = getelementptr inbounds i8, i8* %frame_array, i64 %frame_offset\n");
  text.append("    %frame_deeper = add i32 %depth, 1\n");
  text.append("    %frame_depth_byte = getelementptr i8, i8* %block, i64 ").append(offset(frame_layout::kCallDepthOffset));
  text.append("\n    %frame_depth_address = bitcast i8* %frame_depth_byte to i32*\n");
  text.append("    store i32 %frame_deeper, i32* %frame_depth_address\n");
  // The texts' addresses as words: constants, not collector roots.
  text.append("    %frame_name_word = ptrtoint i8* %name to i64\n");
  text.append("    %frame_name_byte = getelementptr inbounds i8, i8* %frame_pushed, i64 ")
      .append(offset(frame_layout::kFrameFunctionNameOffset));
  text.append("\n    %frame_name_address = bitcast i8* %frame_name_byte to i64*\n");
  text.append("    store i64 %frame_name_word, i64* %frame_name_address\n");
  text.append("    %frame_path_word = ptrtoint i8* %path to i64\n");
  text.append("    %frame_path_byte = getelementptr inbounds i8, i8* %frame_pushed, i64 ")
      .append(offset(frame_layout::kFrameSourcePathOffset));
  text.append("\n    %frame_path_address = bitcast i8* %frame_path_byte to i64*\n");
  text.append("    store i64 %frame_path_word, i64* %frame_path_address\n");
  // Line and column together, as the inline push stores them (a constant
  // pair once inlined).
  text.append("    %frame_line_word = trunc i64 %line to i32\n");
  text.append("    %frame_column_word = trunc i64 %column to i32\n");
  text.append("    %frame_position_line = insertelement <2 x i32> undef, i32 %frame_line_word, i32 0\n");
  text.append("    %frame_position = insertelement <2 x i32> %frame_position_line, i32 %frame_column_word, i32 1\n");
  text.append("    %frame_position_byte = getelementptr inbounds i8, i8* %frame_pushed, i64 ")
      .append(offset(frame_layout::kFrameLineOffset));
  text.append("\n    %frame_position_address = bitcast i8* %frame_position_byte to <2 x i32>*\n");
  text.append("    store <2 x i32> %frame_position, <2 x i32>* %frame_position_address, align 4\n");
  text.append("    ret i8* %frame_pushed\n");
  text.append("frame_ask:\n");
  text.append("    %frame_asked = call i8* @Zolv_enterFrame(i8* %name, i8* %path, i64 %line, i64 %column)\n");
  text.append("    ret i8* %frame_asked\n");
  text.append("}\n");
  return text;
}

std::string framePositionDefinition() {
  namespace frame_layout = zolv::call_frame_layout;
  std::string text;
  text.append("define internal void @").append(framePositionHelper);
  text.append("(i8* %frame, i8* %path, i64 %line, i64 %column) alwaysinline nounwind {\nentry:\n");
  // The text's address as a word: a constant, not a collector root.
  text.append("    %frame_path_word = ptrtoint i8* %path to i64\n");
  text.append("    %frame_path_byte = getelementptr inbounds i8, i8* %frame, i64 ")
      .append(std::to_string(frame_layout::kFrameSourcePathOffset));
  text.append("\n    %frame_path_address = bitcast i8* %frame_path_byte to i64*\n");
  text.append("    store i64 %frame_path_word, i64* %frame_path_address").append(kFramePositionTag).append("\n");
  // Line and column side by side, one store (a constant pair once inlined).
  text.append("    %frame_line_word = trunc i64 %line to i32\n");
  text.append("    %frame_column_word = trunc i64 %column to i32\n");
  text.append("    %frame_position_line = insertelement <2 x i32> undef, i32 %frame_line_word, i32 0\n");
  text.append("    %frame_position = insertelement <2 x i32> %frame_position_line, i32 %frame_column_word, i32 1\n");
  text.append("    %frame_position_byte = getelementptr inbounds i8, i8* %frame, i64 ")
      .append(std::to_string(frame_layout::kFrameLineOffset));
  text.append("\n    %frame_position_address = bitcast i8* %frame_position_byte to <2 x i32>*\n");
  text.append("    store <2 x i32> %frame_position, <2 x i32>* %frame_position_address, align 4")
      .append(kFramePositionTag)
      .append("\n");
  text.append("    ret void\n}\n");
  return text;
}

std::string virtualTargetDefinition() {
  namespace site = zolv::virtual_site_layout;
  const auto word = [](std::uint64_t value) { return std::to_string(value); };
  const std::string likely = ", !prof !{!\"branch_weights\", i32 2000, i32 1}";
  std::string text;
  text.append("define internal i8* @").append(virtualTargetHelper);
  text.append("(i8* %receiver, i8** %site) alwaysinline nounwind {\nentry:\n");
  text.append("    %record = load atomic i8*, i8** %site acquire, align 8\n");
  text.append("    %has_record = icmp ne i8* %record, null\n");
  // A small raw value is never read, nor an address no object starts at.
  text.append("    %address = ptrtoint i8* %receiver to i64\n");
  text.append("    %above = icmp ugt i64 %address, ").append(word(packed_list_layout::kLargestRawValue)).append("\n");
  text.append("    %low = and i64 %address, 7\n");
  text.append("    %aligned = icmp eq i64 %low, 0\n");
  text.append("    %readable = and i1 %above, %aligned\n");
  text.append("    %usable = and i1 %has_record, %readable\n");
  text.append("    br i1 %usable, label %tagged, label %done").append(likely).append("\n");
  text.append("tagged:\n");
  text.append("    %tag_address = bitcast i8* %receiver to i32*\n");
  text.append("    %tag = load i32, i32* %tag_address, !invariant.load !{}\n");
  text.append("    %is_object = icmp eq i32 %tag, ")
      .append(std::to_string(static_cast<std::int32_t>(packed_list_layout::kObjectTag)))
      .append("\n");
  text.append("    br i1 %is_object, label %matched, label %done").append(likely).append("\n");
  text.append("matched:\n");
  // The runtime makes records only of classes whose type id it knows; the
  // record's words never change. The class word's flags are masked off.
  const auto load = [&](const std::string &name, const std::string &base, std::uint64_t offset,
                        const std::string &type, bool invariant) {
    text.append("    %" + name + "_byte = getelementptr inbounds i8, i8* %" + base + ", i64 " + word(offset) + "\n");
    text.append("    %" + name + "_address = bitcast i8* %" + name + "_byte to " + type + "*\n");
    text.append("    %" + name + " = load " + type + ", " + type + "* %" + name + "_address" +
                (invariant ? ", !invariant.load !{}" : "") + "\n");
  };
  load("class_word", "receiver", site::kObjectClassOffset, "i32", false);
  text.append("    %class_id = and i32 %class_word, ").append(word(site::kObjectClassIdMask)).append("\n");
  load("wanted_id", "record", site::kRecordClassIdOffset, "i32", true);
  load("wanted_generation", "record", site::kRecordGenerationOffset, "i64", true);
  load("remembered", "record", site::kRecordTargetOffset, "i8*", true);
  text.append("    %now = load atomic i64, i64* @Zolv_registryGeneration monotonic, align 8\n");
  text.append("    %same_class = icmp eq i32 %class_id, %wanted_id\n");
  text.append("    %same_generation = icmp eq i64 %now, %wanted_generation\n");
  text.append("    %both = and i1 %same_class, %same_generation\n");
  text.append("    %chosen = select i1 %both, i8* %remembered, i8* null\n");
  text.append("    br label %done\n");
  text.append("done:\n");
  text.append("    %target = phi i8* [null, %entry], [null, %tagged], [%chosen, %matched]\n");
  text.append("    ret i8* %target\n}\n");
  return text;
}

constexpr std::string_view kLikely = ", !prof !{!\"branch_weights\", i32 2000, i32 1}";

// The IR type of a field kind's values.
std::string_view fieldValueType(std::string_view suffix) { return suffix == "ptr" ? "i8*" : suffix; }

// Writes the lines of one function body: each access at a byte offset from
// the object that is the slot plus a constant.
struct FieldBody {
  std::string &text;

  void line(std::string_view content) { text.append("    ").append(content).append("\n"); }
  void label(std::string_view name) { text.append(name).append(":\n"); }
  // "%<name>_address", the byte `offset` past the object offset `base` holds
  // ("%slot", "%kind_at"), as `type`*.
  std::string addressPast(std::string_view name, std::string_view base, std::uint64_t offset, std::string_view type) {
    const std::string at = "%" + std::string(name);
    line(at + "_offset = add i64 " + std::string(base) + ", " + std::to_string(offset));
    line(at + "_byte = getelementptr inbounds i8, i8* %object, i64 " + at + "_offset");
    line(at + "_address = bitcast i8* " + at + "_byte to " + std::string(type) + "*");
    return at + "_address";
  }
  // The slot's word at `offset` past the slot.
  std::string slotAddress(std::string_view name, std::uint64_t offset, std::string_view type) {
    return addressPast(name, "%slot", offset, type);
  }
  std::string objectAddress(std::string_view name, std::uint64_t offset, std::string_view type) {
    const std::string at = "%" + std::string(name);
    line(at + "_byte = getelementptr inbounds i8, i8* %object, i64 " + std::to_string(offset));
    line(at + "_address = bitcast i8* " + at + "_byte to " + std::string(type) + "*");
    return at + "_address";
  }

  // The byte `offset` past the slot's kind byte.
  std::string kindAddress(std::string_view name, std::uint64_t offset, std::string_view type) {
    return addressPast(name, "%kind_at", offset, type);
  }

  // The object's fixed region holds the field's slot as the static class
  // lays it out (the object has the class's layout word, or the word the
  // slot's cache holds, or the runtime finds its layout compatible at the
  // slot, and the cache takes its word) and the slot's kind passes
  // `kindTest` (given the kind's name, an i32, and a prefix for the names it
  // makes; it returns its i1): on to `pass`, else to `fail` with "%kind"
  // (the slot's kind) when the slot is the field's, to "general" when the
  // object holds no such slot. With `kindTest` null the kind is not tested:
  // an object found to hold the slot goes on to `pass`.
  template <typename KindTest>
  void slotTest(const KindTest &kindTest, std::string_view pass, std::string_view fail) {
    namespace field_layout = zolv::object_field_layout;
    // The word never changes, so LLVM tests it once for all the object's
    // fields.
    const std::string word = objectAddress("layout_word", field_layout::kObjectLayoutWordOffset, "i64");
    line("%layout_word = load i64, i64* " + word + ", !invariant.load !{}");
    line("%layout_shifted = lshr i64 %layout_word, " + std::to_string(field_layout::kObjectLayoutWordShift));
    line("%laid = icmp ne i64 %layout, 0");
    // Weighted as the tests after it: where LLVM folds this test (a class's
    // layout word is a constant) into the layout test, the weights it gives
    // the folded branch keep the read in place its likely way.
    line("br i1 %laid, label %by_layout, label %by_slot" + std::string(kLikely));
    label("by_layout");
    line("%layout_exact = icmp eq i64 %layout_shifted, %layout");
    constexpr bool tested = !std::is_same_v<KindTest, std::nullptr_t>;
    if constexpr (!tested) {
      line("br i1 %layout_exact, label %" + std::string(pass) + ", label %by_slot" + std::string(kLikely));
    } else {
      // The kind is read from the object when it has the layout, else from
      // the bytes no kind test passes: one test and no branch on the layout
      // on the way to `pass` (the select is made once per object).
      line("%kind_base = select i1 %layout_exact, i8* %object, i8* @" + std::string(foreignKindsName));
      line("%quick_kind_address = getelementptr inbounds i8, i8* %kind_base, i64 %kind_at");
      line("%quick_kind8 = load i8, i8* %quick_kind_address" + std::string(kFieldKindTag));
      line("%quick_kind = zext i8 %quick_kind8 to i32");
      line("br i1 " + kindTest("%quick_kind", "quick_") + ", label %" + std::string(pass) +
           ", label %by_layout_test" + std::string(kLikely));
      label("by_layout_test");
      line("br i1 %layout_exact, label %kinded, label %by_slot" + std::string(kLikely));
    }
    label("by_slot");
    // Another layout: one the two cache words of its layout hash hold, else
    // the runtime's answer, remembered in one of them (whole words: a stale
    // one costs a call).
    line("%layout_masked = and i64 %layout_word, " +
         std::to_string(-(std::int64_t{1} << field_layout::kObjectLayoutWordShift)));
    line("%layout_key = or i64 %layout_masked, 1");
    line("%cache_hash = lshr i64 %layout_masked, 32");
    line("%cache_index0 = and i64 %cache_hash, " + std::to_string(kSlotCacheWords - 1));
    line("%cache_hash1 = lshr i64 %cache_hash, " + std::to_string(kSlotCacheIndexBits));
    line("%cache_index1 = and i64 %cache_hash1, " + std::to_string(kSlotCacheWords - 1));
    line("%cache_entry0 = getelementptr inbounds i64, i64* %cache, i64 %cache_index0");
    line("%cached0 = load atomic i64, i64* %cache_entry0 unordered, align 8" + std::string(kSlotCacheTag));
    line("%known0 = icmp eq i64 %layout_key, %cached0");
    line("%cache_entry1 = getelementptr inbounds i64, i64* %cache, i64 %cache_index1");
    line("%cached1 = load atomic i64, i64* %cache_entry1 unordered, align 8" + std::string(kSlotCacheTag));
    line("%known1 = icmp eq i64 %layout_key, %cached1");
    line("%known = or i1 %known0, %known1");
    line("br i1 %known, label %" + std::string(tested ? "kinded" : pass) + ", label %ask" + std::string(kLikely));
    label("ask");
    line("%answer = call i32 @Zolv_fixedSlotCompatible(i8* %object, i64 %slot, i32 %check) cold nounwind "
         "memory(read, inaccessiblemem: readwrite)");
    line("%compatible = icmp ne i32 %answer, 0");
    line("br i1 %compatible, label %remember, label %general");
    label("remember");
    line("%first_free = icmp eq i64 %cached0, 0");
    line("%cache_entry = select i1 %first_free, i64* %cache_entry0, i64* %cache_entry1");
    line("store atomic i64 %layout_key, i64* %cache_entry unordered, align 8" + std::string(kSlotCacheTag));
    if constexpr (!tested) {
      line("br label %" + std::string(pass));
    } else {
      line("br label %kinded");
      label("kinded");
      const std::string kind = kindAddress("kind", 0, "i8");
      line("%kind8 = load i8, i8* " + kind + kFieldKindTag);
      line("%kind = zext i8 %kind8 to i32");
      line("br i1 " + kindTest("%kind", "") + ", label %" + std::string(pass) + ", label %" + std::string(fail) +
           std::string(kLikely));
    }
  }
};

std::string fieldReadDefinition(std::string_view suffix, bool declared) {
  namespace field_layout = zolv::object_field_layout;
  const std::string type(fieldValueType(suffix));
  std::string text;
  text.append("define internal ")
      .append(type)
      .append(" @")
      .append(declared ? fieldDeclaredReadHelperPrefix : fieldReadHelperPrefix)
      .append(suffix);
  text.append("(i8* %object, i8* %name, i64 %slot, i64 %kind_at, i32 %check, i64 %layout, i64* %cache) alwaysinline "
              "nounwind {\nentry:\n");
  FieldBody body{text};
  // The kinds whose value word the native returns as it stands (an unset
  // slot holds zero): the one word holds what the kind names.
  const auto readable = [&](const std::string &kind, const std::string &prefix) {
    const std::string result = "%" + prefix + "readable";
    if (suffix == "double" || suffix == "ptr") {
      // Unset (0) or the kind itself: no bit but the kind's bit.
      const std::uint32_t own = suffix == "double" ? field_layout::kKindDouble : field_layout::kKindPointer;
      body.line("%" + prefix + "others = and i32 " + kind + ", " + std::to_string(static_cast<std::int32_t>(~own)));
      body.line(result + " = icmp eq i32 %" + prefix + "others, 0");
    } else {
      // Int and Boolean reads take the integer word of unset, I64 and I1 slots.
      body.line("%" + prefix + "below_pointer = icmp ult i32 " + kind + ", " +
                std::to_string(field_layout::kKindPointer));
      body.line("%" + prefix + "not_double = icmp ne i32 " + kind + ", " + std::to_string(field_layout::kKindDouble));
      body.line(result + " = and i1 %" + prefix + "below_pointer, %" + prefix + "not_double");
    }
    return result;
  };
  if (declared) body.slotTest(nullptr, "read", "general");
  else body.slotTest(readable, "read", "general");
  body.label("read");
  const std::string wordType = suffix == "i1" ? "i64" : type;
  const std::string value = body.slotAddress("value", 0, wordType);
  if (suffix == "i1") {
    body.line("%word = load i64, i64* " + value + kFieldValueTag);
    body.line("%value = icmp ne i64 %word, 0");
  } else {
    body.line("%value = load " + type + ", " + type + "* " + value + kFieldValueTag);
  }
  body.line("ret " + type + " %value");
  body.label("general");
  // The named reader changes nothing compiled code reads (it takes the
  // object lock and notes the node it found in the map's own words), raises
  // nothing and allocates nothing: LLVM may keep loaded words, the pending
  // error test among them, across it.
  body.line("%named = call " + type + " @Zolv_getField_" + std::string(suffix) +
            "(i8* %object, i8* %name) cold nounwind memory(read, inaccessiblemem: readwrite)");
  body.line("ret " + type + " %named");
  text.append("}\n");
  return text;
}

std::string fieldWriteDefinition(std::string_view suffix) {
  namespace field_layout = zolv::object_field_layout;
  const std::string type(fieldValueType(suffix));
  const std::uint32_t written = suffix == "double" ? field_layout::kKindDouble
                                : suffix == "ptr"  ? field_layout::kKindPointer
                                : suffix == "i1"   ? field_layout::kKindI1
                                                   : field_layout::kKindI64;
  // The value word as stored: a Boolean widened, a pointer a volatile store
  // (as every object store of generated code is).
  const std::string wordType = suffix == "i1" ? "i64" : type;
  const std::string storeWord = suffix == "ptr" ? "store volatile " : "store ";
  std::string text;
  text.append("define internal i1 @").append(fieldWriteHelperPrefix).append(suffix);
  text.append("(i8* %object, i8* %name, i64 %slot, i64 %kind_at, i32 %check, i64 %layout, i64* %cache, ").append(type);
  text.append(" %value) alwaysinline nounwind {\nentry:\n");
  FieldBody body{text};
  if (suffix == "i1") body.line("%word = zext i1 %value to i64");
  const std::string word = suffix == "i1" ? "%word" : "%value";
  // Only a slot of the written kind takes the value in place: for the node
  // of the name a first write links it in place where it can, else the
  // native by offset sets the kind (and clears the other words) or links
  // the node; any other object takes the named one.
  body.slotTest(
      [&](const std::string &kind, const std::string &prefix) {
        body.line("%" + prefix + "written_kind = icmp eq i32 " + kind + ", " + std::to_string(written));
        return "%" + prefix + "written_kind";
      },
      "write", "write_slot");
  body.label("write");
  const std::string value = body.slotAddress("value", 0, wordType);
  body.line(storeWord + wordType + " " + word + ", " + wordType + "* " + value + kFieldValueTag);
  body.line("ret i1 false");
  // The first write of the slot: an unset slot takes the next number of the
  // object's count of first writes and the value, in place, while no
  // language thread has started. The flag is read without ordering: a
  // thread that reads it clear is the only one running language code (a
  // thread that starts one sets it before), and one that reads it set takes
  // the native, which reads it again. An ordered read would be, for LLVM, a
  // write of any word.
  body.label("write_slot");
  body.line("%unset = icmp eq i32 %kind, " + std::to_string(field_layout::kKindUnset));
  body.line("%started = load atomic i8, i8* @Zolv_runtimeThreadsStarted monotonic, align 1");
  body.line("%alone = icmp eq i8 %started, 0");
  body.line("%first = and i1 %unset, %alone");
  body.line("br i1 %first, label %first_write, label %write_native" + std::string(kLikely));
  body.label("first_write");
  const std::string writes = body.objectAddress("writes", field_layout::kObjectFixedWritesOffset, "i8");
  body.line("%writes = load i8, i8* " + writes + kFieldLinkTag);
  body.line("%counted = add i8 %writes, 1");
  body.line("store i8 %counted, i8* " + writes + kFieldLinkTag);
  const std::string order = body.kindAddress("order", field_layout::kMetaOrderOffset, "i8");
  body.line("store i8 %counted, i8* " + order + kFieldKindTag);
  // The slot as the native writes it: the kind, then the value word.
  const std::string kind = body.kindAddress("first_kind", 0, "i8");
  body.line("store i8 " + std::to_string(written) + ", i8* " + kind + kFieldKindTag);
  const std::string firstValue = body.slotAddress("first_value", 0, wordType);
  body.line(storeWord + wordType + " " + word + ", " + wordType + "* " + firstValue + kFieldValueTag);
  body.line("ret i1 false");
  body.label("write_native");
  body.line("call void @Zolv_setFixedField_" + std::string(suffix) + "(i8* %object, i8* %name, i64 %slot, " + type +
            " %value)");
  body.line("ret i1 true");
  body.label("general");
  body.line("call void @Zolv_setField_" + std::string(suffix) + "(i8* %object, i8* %name, " + type + " %value) cold");
  body.line("ret i1 true");
  text.append("}\n");
  return text;
}

// The allocation of a construction site whose objects are `recordBytes`
// long. Stores in this order: the block's first word cleared, the image's
// other words, then its first (the tag and the class word), with a compiler
// barrier on each side, so a collection that stops the thread at any store
// finds either a block whose first word holds no tag (only that word is
// followed) or the whole object.
//
// The laid form (`laid`) is for a class whose fixed slots the compiler knows:
// it also takes the image's layout word as the compiler makes it, makes the
// object inline only while the record's image carries that word, and then
// writes the record's words from it and zeros (the tag and class word still
// from the record, last). It returns the object and whether it was made so:
// such an object holds nothing but the constants, its slots unset (meta and
// value words zero) and its count of first writes 0. A record whose image
// carries that word is of the size the word's fixed-region size gives and
// of that size's list (the runtime fills an image only for a listed class,
// siteClassOf): the laid form reads neither the record's size nor its list,
// and takes the block from the list the compiler knows.
std::string allocationDefinition(std::uint64_t recordBytes, bool laid) {
  namespace layout = zolv::allocation_site_layout;
  namespace field_layout = zolv::object_field_layout;
  const auto number = [](std::uint64_t value) { return std::to_string(value); };
  std::string text;
  FieldBody body{text};
  if (laid) {
    text.append("define internal { i8*, i1 } @").append(laidAllocationHelperPrefix).append(number(recordBytes));
    text.append("(i8* %name, i8** %site, i64 %image_layout) alwaysinline nounwind {\nentry:\n");
  } else {
    text.append("define internal i8* @").append(allocationHelperPrefix).append(number(recordBytes));
    text.append("(i8* %name, i8** %site) alwaysinline nounwind {\nentry:\n");
  }
  const std::string offsets = "[" + number(layout::kOffsetEntries) + " x i64]";
  // The byte at the runtime's offset `entry` past the thread pointer.
  const auto threadRecord = [&](std::string_view at, std::uint64_t entry) {
    const std::string name = "%" + std::string(at);
    body.line(name + "_entry = getelementptr " + offsets + ", " + offsets +
              "* @Zolv_siteAllocationOffsets, i64 0, i64 " + number(entry));
    body.line(name + "_offset = load i64, i64* " + name + "_entry, !invariant.load !{}");
    body.line(name + " = getelementptr i8, i8* %thread, i64 " + name + "_offset");
  };
  // "%<at>", the byte `offset` past `base` as `type`*.
  const auto typedAt = [&](std::string_view at, std::string_view base, std::string_view offset,
                           std::string_view type) {
    const std::string name = "%" + std::string(at);
    body.line(name + "_byte = getelementptr inbounds i8, i8* " + std::string(base) + ", i64 " + std::string(offset));
    body.line(name + " = bitcast i8* " + name + "_byte to " + std::string(type) + "*");
  };
  // The site's class record, published by the runtime with a release store.
  body.line("%record = load atomic i8*, i8** %site acquire, align 8");
  body.line("%has_record = icmp ne i8* %record, null");
  body.line("br i1 %has_record, label %known, label %called" + std::string(kLikely));
  // Of this generation, listed and of the size this code copies, and the
  // thread has its lists and its ring.
  body.label("known");
  typedAt("generation_address", "%record", number(layout::kRecordGenerationOffset), "i64");
  body.line("%record_generation = load atomic i64, i64* %generation_address monotonic, align 8");
  body.line("%now = load atomic i64, i64* @Zolv_registryGeneration monotonic, align 8");
  body.line("%current = icmp eq i64 %record_generation, %now");
  if (!laid) {
    typedAt("bytes_address", "%record", number(layout::kRecordBytesOffset), "i32");
    body.line("%bytes = load i32, i32* %bytes_address");
    body.line("%sized = icmp eq i32 %bytes, " + number(recordBytes));
    typedAt("list_address", "%record", number(layout::kRecordListOffset), "i32");
    body.line("%list = load i32, i32* %list_address");
    body.line("%listed = icmp ult i32 %list, " + number(layout::kListCount));
  }
  body.line("%thread = call i8* @llvm.thread.pointer.p0()");
  threadRecord("lists", layout::kListHeadsEntry);
  body.line("%heads_address = bitcast i8* %lists to i8***");
  body.line("%heads = load i8**, i8*** %heads_address");
  body.line("%has_heads = icmp ne i8** %heads, null");
  threadRecord("ring", layout::kRecentRingEntry);
  body.line("%ring_slots_address = bitcast i8* %ring to i8***");
  body.line("%ring_slots = load i8**, i8*** %ring_slots_address");
  body.line("%has_ring = icmp ne i8** %ring_slots, null");
  // Read before the block is taken, as the runtime remembers its objects.
  body.line("%epoch = load atomic i64, i64* @Zolv_gcEpochCounter monotonic, align 8");
  if (laid) {
    typedAt("image_layout_address", "%record", number(layout::kRecordImageOffset + field_layout::kObjectLayoutWordOffset),
            "i64");
    body.line("%record_layout = load i64, i64* %image_layout_address");
    body.line("%same_layout = icmp eq i64 %record_layout, %image_layout");
    body.line("%ready1 = and i1 %current, %same_layout");
    body.line("%ready2 = and i1 %ready1, %has_heads");
  } else {
    body.line("%ready1 = and i1 %current, %sized");
    body.line("%ready2 = and i1 %ready1, %listed");
    body.line("%ready3 = and i1 %ready2, %has_heads");
  }
  body.line(std::string(laid ? "%ready = and i1 %ready2" : "%ready = and i1 %ready3") + ", %has_ring");
  body.line("br i1 %ready, label %take, label %called" + std::string(kLikely));
  // The first block of the list, unless it is empty.
  body.label("take");
  std::string listIndex = "%list_index";
  if (laid)
    listIndex = number((recordBytes - 1) / layout::kListStepBytes);
  else
    body.line("%list_index = zext i32 %list to i64");
  body.line("%head_address = getelementptr inbounds i8*, i8** %heads, i64 " + listIndex);
  body.line("%block = load i8*, i8** %head_address");
  body.line("%has_block = icmp ne i8* %block, null");
  body.line("br i1 %has_block, label %made_inline, label %called" + std::string(kLikely));
  // Unlinked, its first word cleared, the image's other words copied, then
  // its first.
  body.label("made_inline");
  body.line("%link_address = bitcast i8* %block to i8**");
  body.line("%next = load i8*, i8** %link_address");
  body.line("store i8* %next, i8** %head_address");
  body.line("%tag_address = bitcast i8* %block to i64*");
  body.line("store i64 0, i64* %tag_address");
  if (laid) {
    // The record's words after the first: the layout word, a zero first
    // meta word (where the storage word is) and a zero side word (no side
    // records, no first writes); then every word of the fixed slots zero.
    const auto storeWord = [&](std::string_view at, std::uint64_t offset, std::string_view value) {
      typedAt(at, "%block", number(offset), "i64");
      body.line("store i64 " + std::string(value) + ", i64* %" + std::string(at));
    };
    storeWord("layout_address", field_layout::kObjectLayoutWordOffset, "%image_layout");
    storeWord("storage_address", layout::kObjectStorageWordOffset, "0");
    storeWord("side_address", layout::kObjectSideWordOffset, "0");
    for (std::uint64_t at = field_layout::kFixedSlotsOffset; at < recordBytes; at += field_layout::kSlotBytes)
      storeWord("slot_word" + number(at) + "_address", at, "0");
  } else {
    const std::string words = "[" + number(recordBytes / 8 - 1) + " x i64]";
    typedAt("image_address", "%record", number(layout::kRecordImageOffset + 8), words);
    body.line("%image = load " + words + ", " + words + "* %image_address, align 8");
    typedAt("body_address", "%block", "8", words);
    body.line("store " + words + " %image, " + words + "* %body_address, align 8");
  }
  typedAt("head_word_address", "%record", number(layout::kRecordImageOffset), "i64");
  body.line("%head_word = load i64, i64* %head_word_address");
  body.line("fence syncscope(\"singlethread\") seq_cst");
  body.line("store i64 %head_word, i64* %tag_address");
  body.line("fence syncscope(\"singlethread\") seq_cst");
  // Remembered as an object of this epoch.
  body.line("%address = ptrtoint i8* %block to i64");
  body.line("%address_low = lshr i64 %address, 4");
  body.line("%address_high = lshr i64 %address, 12");
  body.line("%address_mixed = xor i64 %address_low, %address_high");
  body.line("%known_slot = and i64 %address_mixed, " + number(layout::kKnownObjectSlots - 1));
  body.line("%known_slot_offset = mul i64 %known_slot, " + number(layout::kKnownObjectSlotBytes));
  threadRecord("known_objects", layout::kKnownObjectsEntry);
  typedAt("known_object", "%known_objects", "%known_slot_offset", "i8*");
  body.line("store i8* %block, i8** %known_object");
  body.line("%known_epoch_offset = add i64 %known_slot_offset, " + number(layout::kKnownObjectEpochOffset));
  typedAt("known_epoch", "%known_objects", "%known_epoch_offset", "i64");
  body.line("store i64 %epoch, i64* %known_epoch");
  // Pinned in the thread's ring of recent allocations.
  typedAt("counter_address", "%ring", number(layout::kRecentRingCounterOffset), "i64");
  body.line("%counter = load i64, i64* %counter_address");
  body.line("%ring_index = and i64 %counter, " + number(layout::kRecentRingSlots - 1));
  body.line("%ring_slot = getelementptr inbounds i8*, i8** %ring_slots, i64 %ring_index");
  body.line("store i8* %block, i8** %ring_slot");
  body.line("%counted = add i64 %counter, 1");
  body.line("store i64 %counted, i64* %counter_address");
  // The object leaves through a barrier the optimiser cannot see through:
  // no read of it (an invariant one included) is placed before its stores.
  body.line("%made = call i8* asm sideeffect \"\", \"=r,0,~{memory}\"(i8* %block)");
  if (laid) {
    body.line("%made_pair = insertvalue { i8*, i1 } { i8* null, i1 true }, i8* %made, 0");
    body.line("ret { i8*, i1 } %made_pair");
  } else {
    body.line("ret i8* %made");
  }
  body.label("called");
  body.line("%made_by_call = call i8* @Zolv_allocObjectAtSite(i8* %name, i8** %site)");
  if (laid) {
    body.line("%called_pair = insertvalue { i8*, i1 } { i8* null, i1 false }, i8* %made_by_call, 0");
    body.line("ret { i8*, i1 } %called_pair");
  } else {
    body.line("ret i8* %made_by_call");
  }
  text.append("}\n");
  return text;
}

// The shared helpers the text names ("@zolv.shared....("), each with
// whether a "define" line names it.
struct NamedHelpers {
  std::vector<std::pair<std::string, bool>> names;

  explicit NamedHelpers(std::string_view text) {
    const std::string marker = "@" + std::string(sharedHelperPrefix);
    for (std::size_t at = zir::findText(text, marker); at != std::string_view::npos;
         at = zir::findText(text, marker, at + 1)) {
      const std::size_t open = text.find_first_of("( \n", at);
      if (open == std::string_view::npos || text[open] != '(') continue;
      const std::string_view name = text.substr(at + 1, open - at - 1);
      const std::size_t lineStart = text.rfind('\n', at);
      const std::string_view before = text.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
      const bool defines = before.starts_with("define ");
      auto known = std::find_if(names.begin(), names.end(), [&](const auto &entry) { return entry.first == name; });
      if (known == names.end()) names.emplace_back(std::string(name), defines);
      else known->second = known->second || defines;
    }
  }
  // Named and not defined.
  bool wants(std::string_view name) const {
    for (const auto &[known, defined] : names)
      if (known == name) return !defined;
    return false;
  }
};

void appendDefinition(std::string &text, const std::string &definition) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  text.append("\n").append(definition);
}

// Every byte 0xFF: no kind the tests pass (unset 0 up to pointer 4), at every
// kind offset an access may read.
std::string foreignKindsDefinition() {
  namespace field_layout = zolv::object_field_layout;
  constexpr std::uint64_t bytes = field_layout::kFixedSlotsOffset + field_layout::kLargestFixedBytes;
  std::string text = "@" + std::string(foreignKindsName) + " = private unnamed_addr constant [" +
                     std::to_string(bytes) + " x i8] c\"";
  for (std::uint64_t at = 0; at < bytes; ++at) text.append("\\FF");
  text.append("\", align 16\n");
  return text;
}

constexpr std::string_view kFieldKinds[] = {"i64", "double", "i1", "ptr"};

} // namespace

bool isAllocationHelperSize(std::uint64_t recordBytes) {
  return recordBytes >= 16 && recordBytes <= zolv::allocation_site_layout::kListCount * 16 && recordBytes % 16 == 0;
}

bool isFieldHelperKind(std::string_view suffix) {
  for (std::string_view kind : kFieldKinds)
    if (suffix == kind) return true;
  return false;
}

void bindFreshConstructorEntries(std::string &text) {
  const std::string marker = "@" + std::string(freshConstructorPrefix);
  if (zir::findText(text, marker) == std::string::npos) return;
  // The entries the text defines.
  std::vector<std::string> defined;
  const std::string definition = "define internal void " + marker;
  for (std::size_t at = zir::findText(text, definition); at != std::string::npos;
       at = zir::findText(text, definition, at + 1)) {
    const std::size_t begin = at + definition.size() - marker.size();
    const std::size_t open = text.find('(', begin);
    if (open != std::string::npos) defined.emplace_back(text.substr(begin, open + 1 - begin));
  }
  // Every other named one becomes the constructor's own name: the text
  // closes up over each prefix where it stands (what is kept moves down,
  // never past what is still to be read), no copy of it made.
  std::size_t from = 0;
  std::size_t kept = 0;
  for (std::size_t at = zir::findText(text, marker); at != std::string::npos; at = zir::findText(text, marker, at + 1)) {
    const std::size_t open = text.find_first_of("( \n", at);
    if (open == std::string::npos || text[open] != '(') continue;
    const std::string_view named = std::string_view(text).substr(at, open + 1 - at);
    if (std::find(defined.begin(), defined.end(), named) != defined.end()) continue;
    if (kept != from) std::memmove(text.data() + kept, text.data() + from, at + 1 - from);
    kept += at + 1 - from;
    from = at + marker.size();
  }
  if (from == 0) return;
  std::memmove(text.data() + kept, text.data() + from, text.size() - from);
  text.resize(kept + text.size() - from);
}

void appendSharedHelperDefinitions(std::string &text) {
  // Every helper's name begins with the prefix: a text without it has none.
  if (zir::findText(text, sharedHelperPrefix) == std::string::npos) return;
  const NamedHelpers named(text);
  if (named.wants(frameEnterHelper)) appendDefinition(text, frameEnterDefinition());
  if (named.wants(framePositionHelper)) appendDefinition(text, framePositionDefinition());
  if (named.wants(virtualTargetHelper)) appendDefinition(text, virtualTargetDefinition());
  for (std::uint64_t bytes = 16; isAllocationHelperSize(bytes); bytes += 16)
  {
    if (named.wants(std::string(allocationHelperPrefix) + std::to_string(bytes)))
      appendDefinition(text, allocationDefinition(bytes, false));
    if (bytes > zolv::object_field_layout::kFixedSlotsOffset &&
        named.wants(std::string(laidAllocationHelperPrefix) + std::to_string(bytes)))
      appendDefinition(text, allocationDefinition(bytes, true));
  }
  for (std::string_view kind : kFieldKinds) {
    if (named.wants(std::string(fieldReadHelperPrefix) + std::string(kind)))
      appendDefinition(text, fieldReadDefinition(kind, false));
    if (kind != "ptr" && named.wants(std::string(fieldDeclaredReadHelperPrefix) + std::string(kind)))
      appendDefinition(text, fieldReadDefinition(kind, true));
    if (named.wants(std::string(fieldWriteHelperPrefix) + std::string(kind)))
      appendDefinition(text, fieldWriteDefinition(kind));
  }
  // Named by the field helpers and by inline field updates; a global, not a
  // call, so looked up by its own name.
  const std::string kinds = "@" + std::string(foreignKindsName);
  const std::string kindsDefined = kinds + " = ";
  const std::string_view kindsPatterns[] = {kinds, kindsDefined};
  bool kindsFound[std::size(kindsPatterns)];
  zir::findSymbolTexts(text, kindsPatterns, kindsFound);
  if (kindsFound[0] && !kindsFound[1]) appendDefinition(text, foreignKindsDefinition());
  // The slot cache words the text names and does not define.
  const std::string caches = "@" + std::string(slotCachePrefix);
  std::vector<std::string> wanted;
  for (std::size_t at = zir::findText(text, caches); at != std::string::npos; at = zir::findText(text, caches, at + 1)) {
    std::size_t end = at + caches.size();
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.')) ++end;
    std::string name = text.substr(at, end - at);
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(std::move(name));
  }
  std::vector<std::string> definedAs;
  definedAs.reserve(wanted.size());
  for (const std::string &name : wanted) definedAs.push_back(name + " = ");
  const std::vector<std::string_view> definitionPatterns(definedAs.begin(), definedAs.end());
  const std::unique_ptr<bool[]> defined = std::make_unique<bool[]>(wanted.size());
  zir::findSymbolTexts(text, definitionPatterns, std::span<bool>(defined.get(), wanted.size()));
  std::string cacheDefinitions;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (!defined[i])
      cacheDefinitions +=
          wanted[i] + " = internal global [" + std::to_string(kSlotCacheWords) + " x i64] zeroinitializer, align 8\n";
  if (!cacheDefinitions.empty()) appendDefinition(text, cacheDefinitions);
}

} // namespace zolv::compiler
