#include "compiler/codegen/ir/SharedHelpers.h"

#include "compiler/base/CallFrameLayout.h"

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

// Whether the text calls the helper ("@name(") and has no line defining it.
bool callsUndefined(std::string_view text, std::string_view name) {
  const std::string called = "@" + std::string(name) + "(";
  if (text.find(called) == std::string_view::npos) return false;
  return text.find("define internal i8* " + called) == std::string_view::npos;
}

} // namespace

void appendSharedHelperDefinitions(std::string &text) {
  if (!callsUndefined(text, frameEnterHelper)) return;
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  text.append("\n").append(frameEnterDefinition());
}

} // namespace zolv::compiler
