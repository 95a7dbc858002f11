/*
 * Edits a text box held entirely in its object fields; no state is kept here between calls.
 * Deletions and insertions check isTextEditable, build the new text with spliced and hand it to
 * applyTextEdit, which stores it, places the caret and notifies bindings. Caret moves write the
 * position fields alone and skip the editable check. An extended selection keeps its fixed end in
 * GuiSelectionStart and its moving end in GuiSelectionEnd, so start can exceed end and the edits
 * go through selectionLow and selectionHigh.
 */
#include "runtime/lib/gui/text/TextEditing.h"

#include "runtime/core/invocation/BindingsAndEvents.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>

namespace zolv::runtime::gui::windows {

namespace {

// The view points at the stored characters without copying them, so use it before the field is
// rewritten. Null is handled apart because building a string_view from a null pointer is
// undefined.
std::string_view boxText(void *box) {
  const char *text = nf::readTextPointer<F::GuiText>(box);
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// Positions are stored as 64-bit integers and used as 32-bit signed values.
template <NativeField Key> std::int32_t positionField(void *box) {
  return static_cast<std::int32_t>(nf::readInt<Key>(box));
}

// The count itself is a valid position, after the last code point: with 5 code points, 9 becomes 5
// and -2 becomes 0.
std::int32_t clampPosition(void *box, std::int32_t index) {
  return std::clamp(index, 0, textCodePointCount(box));
}

void writeCaretAndSelection(void *box, std::int32_t caret) {
  nf::writeInt<F::GuiCaretPosition>(box, caret);
  nf::writeInt<F::GuiSelectionStart>(box, caret);
  nf::writeInt<F::GuiSelectionEnd>(box, caret);
}

// The text with the code points [from, to) taken out and `insert` put in
// their place.
std::string spliced(std::string_view text, std::int32_t from, std::int32_t to, std::string_view insert) {
  const std::size_t start = byteOffsetOfCodePoint(text, from);
  // Keeps the range from running backwards, where the unsigned `end - start` would wrap. For "añb"
  // with [1, 2) the bytes are 1 to 3, so inserting "n" gives "anb".
  const std::size_t end = std::max(start, byteOffsetOfCodePoint(text, to));
  std::string result;
  result.reserve(text.size() - (end - start) + insert.size());
  result.append(text.substr(0, start));
  result.append(insert);
  result.append(text.substr(end));
  return result;
}

} // namespace

std::int32_t textCodePointCount(void *box) {
  if (box == nullptr) return 0;
  return codePointCount(boxText(box));
}

bool isTextEditable(void *box) {
  if (box == nullptr || nf::readBoolean<F::GuiIsReadOnly>(box)) return false;
  for (void *widget = box; widget != nullptr; widget = nf::readReference<F::GuiParent>(widget)) {
    if (!nf::readBoolean<F::GuiIsEnabled>(widget)) return false;
  }
  return true;
}

bool hasSelection(void *box) {
  if (box == nullptr) return false;
  return positionField<F::GuiSelectionStart>(box) != positionField<F::GuiSelectionEnd>(box);
}

std::int32_t selectionLow(void *box) {
  if (box == nullptr) return 0;
  return std::min(positionField<F::GuiSelectionStart>(box), positionField<F::GuiSelectionEnd>(box));
}

std::int32_t selectionHigh(void *box) {
  if (box == nullptr) return 0;
  return std::max(positionField<F::GuiSelectionStart>(box), positionField<F::GuiSelectionEnd>(box));
}

std::string selectedText(void *box) {
  if (box == nullptr) return {};
  const std::int32_t low = selectionLow(box);
  const std::int32_t high = selectionHigh(box);
  if (low >= high) return {};
  return codePointSubstring(boxText(box), low, high);
}

void setCaretPosition(void *box, std::int32_t index) {
  if (box == nullptr) return;
  writeCaretAndSelection(box, clampPosition(box, index));
}

void moveCaret(void *box, std::int32_t index, bool extend) {
  if (box == nullptr) return;
  const std::int32_t old = positionField<F::GuiCaretPosition>(box);
  const std::int32_t caret = clampPosition(box, index);
  if (!extend) {
    writeCaretAndSelection(box, caret);
    return;
  }
  // The anchor is set only while nothing is selected. From caret 3, extending to 7 and then to 1
  // leaves start 3 and end 1, read as low 1 and high 3.
  if (!hasSelection(box)) nf::writeInt<F::GuiSelectionStart>(box, clampPosition(box, old));
  nf::writeInt<F::GuiCaretPosition>(box, caret);
  nf::writeInt<F::GuiSelectionEnd>(box, caret);
}

bool applyTextEdit(void *box, std::string_view text, std::int32_t caret) {
  if (box == nullptr) return false;
  const bool changed = text != boxText(box);
  if (changed) nf::writeText<F::GuiText>(box, newRuntimeString(text));
  // Clamping counts the stored text, so the new text must be in place first. The notification
  // comes last, when text and caret already agree.
  writeCaretAndSelection(box, clampPosition(box, caret));
  if (changed) zolv_binding_Binding_notifyMemberRaw(box, "text");
  return changed;
}

bool deleteSelection(void *box) {
  if (!isTextEditable(box)) return false;
  const std::int32_t low = selectionLow(box);
  const std::int32_t high = selectionHigh(box);
  if (low == high) return false;
  return applyTextEdit(box, spliced(boxText(box), low, high, {}), low);
}

bool deleteBackward(void *box) {
  if (!isTextEditable(box)) return false;
  if (hasSelection(box)) return deleteSelection(box);
  const std::int32_t caret = clampPosition(box, positionField<F::GuiCaretPosition>(box));
  if (caret < 1) return false;
  // Removes one code point, so a base letter followed by a combining accent loses just the accent.
  return applyTextEdit(box, spliced(boxText(box), caret - 1, caret, {}), caret - 1);
}

bool deleteForward(void *box) {
  if (!isTextEditable(box)) return false;
  if (hasSelection(box)) return deleteSelection(box);
  const std::int32_t caret = clampPosition(box, positionField<F::GuiCaretPosition>(box));
  if (caret >= textCodePointCount(box)) return false;
  return applyTextEdit(box, spliced(boxText(box), caret, caret + 1, {}), caret);
}

bool insertText(void *box, std::string_view text) {
  if (!isTextEditable(box) || text.empty()) return false;
  const std::int32_t low = selectionLow(box);
  const std::int32_t high = selectionHigh(box);
  std::int32_t inserted = codePointCount(text);
  const std::int64_t maxLength = nf::readInt<F::GuiMaxLength>(box);
  if (maxLength >= 0) {
    // The selected code points count as free room, since they are replaced. With a limit of 10, 8
    // code points and 2 to 5 selected, room is 10 - (8 - 3) = 5; inserting 7 keeps the first 5 and
    // puts the caret at 2 + 5 = 7.
    const std::int64_t room = maxLength - (static_cast<std::int64_t>(textCodePointCount(box)) - (high - low));
    if (room < 1) return false;
    if (room < inserted) {
      text = text.substr(0, byteOffsetOfCodePoint(text, static_cast<std::int32_t>(room)));
      inserted = codePointCount(text);
    }
  }
  return applyTextEdit(box, spliced(boxText(box), low, high, text), low + inserted);
}

} // namespace zolv::runtime::gui::windows
