// The assignment operators of the language, for the parser that lowers them
// and for the stages that read them back from the tree.
#pragma once
#include <algorithm>
#include <array>
#include <string_view>

namespace zolv::compiler {

inline constexpr std::array<std::string_view, 14> assignmentOperatorTexts = {
    "=", "+=", "-=", "*=", "/=", "//=", "%=", "**=", "@=", "<<=", ">>=", "&=", "^=", "|=",
};

// "=" or a compound assignment operator.
inline bool isAssignmentOperatorText(std::string_view text) {
  return std::find(assignmentOperatorTexts.begin(), assignmentOperatorTexts.end(), text) != assignmentOperatorTexts.end();
}

// An assignment operator other than "=".
inline bool isCompoundAssignmentOperatorText(std::string_view text) {
  return text != "=" && isAssignmentOperatorText(text);
}

} // namespace zolv::compiler
