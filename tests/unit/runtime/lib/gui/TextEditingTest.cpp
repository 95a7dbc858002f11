// The text box editing model on box objects of the test's own (fields set
// by name, no window): code-point positions over UTF-8 with stray and cut
// bytes, the length limit, deletion, caret moves with and without extending
// the selection, and the clipboard's UTF-8 repair and one-line paste rule.
#include <gtest/gtest.h>

#include <string>

#include "compiler/base/Utf8.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/GuiClipboard.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/text/TextEditing.h"

namespace zolv::runtime::gui::windows {
namespace {

// Positions and the limit count code points, not bytes. The defaults let a case give only text and
// caret, which means no selection and no length limit.
struct Box {
  std::string text;
  std::int64_t caret = 0;
  std::int64_t selectionStart = -1;  // -1: at the caret
  std::int64_t selectionEnd = -1;
  std::int64_t maxLength = -1;
};

// The caret is stored as given, even beyond the end, so that the editing functions have to clamp
// it themselves. A negative selection end is replaced by the caret, which leaves the selection
// empty. Enabled, writable and without a parent, the box accepts edits until a test changes those
// fields.
void *newBox(const Box &box) {
  void *object = Zolv_allocObject("zolv.gui.windows.TextBox");
  Zolv_setField_ptr(object, "_text", newRuntimeString(box.text));
  Zolv_setField_i64(object, "_caretPosition", box.caret);
  Zolv_setField_i64(object, "_selectionStart", box.selectionStart < 0 ? box.caret : box.selectionStart);
  Zolv_setField_i64(object, "_selectionEnd", box.selectionEnd < 0 ? box.caret : box.selectionEnd);
  Zolv_setField_i64(object, "_maxLength", box.maxLength);
  Zolv_setField_i1(object, "_isEnabled", 1);
  Zolv_setField_i1(object, "_isReadOnly", 0);
  Zolv_setField_ptr(object, "_parent", nullptr);
  return object;
}

// A null text field reads as the empty string, since constructing a std::string from null is
// undefined.
std::string textOf(void *box) {
  const char *text = static_cast<const char *>(Zolv_getField_ptr(box, "_text"));
  return text == nullptr ? std::string() : std::string(text);
}

std::int64_t field(void *box, const char *name) { return Zolv_getField_i64(box, name); }

// A selection is removed before the room is measured, and the inserted text is then cut to what
// fits. With limit 5, "abcde" and 1 to 3 selected, three code points remain, so two of "xyz" go
// in: "axyde", caret 1 + 2 = 3.
TEST(TextEditing, InsertionUnderTheLengthLimit) {
  struct Case {
    const char *name;
    Box box;
    const char *inserted;
    bool changed;
    const char *text;
    std::int64_t caret;
  };
  // In the case cut between code points, "ab" under limit 4 has room for two, so the two-byte and
  // three-byte characters go in and the four-byte one is dropped whole; the caret is 4 although
  // the text has 7 bytes. The selection from 4 back to 1 works like 1 to 4.
  const Case cases[] = {
      {"room for one", {"abcd", 4, -1, -1, 5}, "xyz", true, "abcdx", 5},
      {"selection frees two", {"abcde", 3, 1, 3, 5}, "xyz", true, "axyde", 3},
      {"full", {"abcde", 5, -1, -1, 5}, "xyz", false, "abcde", 5},
      {"no limit", {"abcde", 2, -1, -1, -1}, "xyz", true, "abxyzcde", 5},
      {"cut between code points", {"ab", 2, -1, -1, 4}, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "ab\xC3\xA9\xE2\x82\xAC", 4},
      {"selection replaced", {"hello", 1, 4, 1, -1}, "EY", true, "hEYo", 3},
      {"caret beyond the end", {"abcd", 99, -1, -1, -1}, "!", true, "abcd!", 5},
      {"empty text inserts nothing", {"abcd", 2, -1, -1, -1}, "", false, "abcd", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *box = newBox(c.box);
    // The result tells whether the text changed, so a full box and an empty insertion both give
    // false.
    EXPECT_EQ(insertText(box, c.inserted), c.changed);
    EXPECT_EQ(textOf(box), c.text);
    EXPECT_EQ(field(box, "_caretPosition"), c.caret);
    // Both ends must follow the caret; a stale selection would be replaced by the next insertion.
    EXPECT_EQ(field(box, "_selectionStart"), c.caret);
    EXPECT_EQ(field(box, "_selectionEnd"), c.caret);
  }
}

TEST(TextEditing, DeletionTakesWholeCodePoints) {
  enum Key { Backspace, Delete };
  struct Case {
    const char *name;
    Box box;
    Key key;
    bool changed;
    const char *text;
    std::int64_t caret;
  };
  // Literals such as "a\x80" "b" are split because a hex escape takes in all hex digits that
  // follow, b included. With a selection, either key removes just that range and puts the caret at
  // its lower end: 5 back to 2 in "abcdef" leaves "abf" and caret 2. Without one, backspace treats
  // caret 99 as the end, while delete finds nothing after it and leaves the 99 stored.
  const Case cases[] = {
      {"two bytes", {"a\xC3\xA9", 2}, Backspace, true, "a", 1},
      {"three bytes", {"\xE2\x82\xAC" "b", 1}, Backspace, true, "b", 0},
      {"four bytes", {"x\xF0\x9F\x98\x80", 2}, Backspace, true, "x", 1},
      {"stray continuation byte", {"a\x80" "b", 2}, Backspace, true, "ab", 1},
      // A cut sequence at the end counts each byte: lead, then a stray.
      {"cut sequence", {"a\xE2\x82", 3}, Backspace, true, "a\xE2", 2},
      {"caret 99 acts as the end", {"abcd", 99}, Backspace, true, "abc", 3},
      {"at the start", {"abcd", 0}, Backspace, false, "abcd", 0},
      {"at the end", {"abcd", 4}, Delete, false, "abcd", 4},
      {"caret 99 deletes nothing forward", {"abcd", 99}, Delete, false, "abcd", 99},
      {"forward", {"a\xC3\xA9z", 1}, Delete, true, "az", 1},
      {"selection by backspace", {"abcdef", 5, 5, 2}, Backspace, true, "abf", 2},
      {"selection by delete", {"abcdef", 2, 2, 5}, Delete, true, "abf", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *box = newBox(c.box);
    EXPECT_EQ(c.key == Backspace ? deleteBackward(box) : deleteForward(box), c.changed);
    EXPECT_EQ(textOf(box), c.text);
    EXPECT_EQ(field(box, "_caretPosition"), c.caret);
  }
}

TEST(TextEditing, CodePointCountsAndSelectedText) {
  // Six bytes but five positions, because each stray or cut byte counts as one. Positions 1 to 3
  // therefore cover three bytes: the stray one and the two of é.
  void *box = newBox({"a\x80\xC3\xA9\xE2\x82", 0, 1, 3});
  EXPECT_EQ(textCodePointCount(box), 5);  // a, stray, é, cut lead, stray
  EXPECT_EQ(selectedText(box), "\x80\xC3\xA9");
  // Equal ends make an empty selection, wherever they lie.
  Zolv_setField_i64(box, "_selectionEnd", 1);
  EXPECT_EQ(selectedText(box), "");
  // A null box acts as an empty one that refuses edits.
  EXPECT_EQ(selectedText(nullptr), "");
  EXPECT_EQ(textCodePointCount(nullptr), 0);
  EXPECT_FALSE(insertText(nullptr, "x"));
  Zolv_setField_ptr(box, "_text", nullptr);
  EXPECT_EQ(textCodePointCount(box), 0);
}

TEST(TextEditing, CaretMovesAndTheSelectionAnchor) {
  void *box = newBox({"abcdef", 3});
  // When extending, _selectionStart is the fixed anchor and _selectionEnd follows the caret.
  // Moving on to 1 puts the end before the start, so code that needs an ordered range must use
  // selectionLow and selectionHigh.
  moveCaret(box, 5, true);
  EXPECT_EQ(field(box, "_selectionStart"), 3);
  EXPECT_EQ(field(box, "_selectionEnd"), 5);
  EXPECT_EQ(field(box, "_caretPosition"), 5);
  moveCaret(box, 1, true);
  EXPECT_EQ(field(box, "_selectionStart"), 3);
  EXPECT_EQ(selectionLow(box), 1);
  EXPECT_EQ(selectionHigh(box), 3);
  // Targets are clamped to the text: -4 becomes 0 here, and 42 becomes 6 below.
  moveCaret(box, -4, false);
  EXPECT_EQ(field(box, "_caretPosition"), 0);
  EXPECT_FALSE(hasSelection(box));
  setCaretPosition(box, 42);
  EXPECT_EQ(field(box, "_caretPosition"), 6);
  EXPECT_EQ(field(box, "_selectionStart"), 6);

  // An unchanged text still moves the caret and collapses the selection.
  void *same = newBox({"abc", 0, 0, 2});
  // The result reports a changed text only, so a caller cannot tell from false that the caret
  // stayed where it was. Position 9 is clamped to 3.
  EXPECT_FALSE(applyTextEdit(same, "abc", 9));
  EXPECT_EQ(field(same, "_caretPosition"), 3);
  EXPECT_EQ(field(same, "_selectionStart"), 3);
  EXPECT_EQ(field(same, "_selectionEnd"), 3);
}

TEST(TextEditing, ReadOnlyAndDisabledBoxesRefuseEveryEdit) {
  // All of the text is selected, so deleteSelection has something to remove and its refusal means
  // something.
  void *readOnly = newBox({"abc", 3, 0, 3});
  Zolv_setField_i1(readOnly, "_isReadOnly", 1);
  void *parent = Zolv_allocObject("zolv.gui.windows.Container");
  Zolv_setField_i1(parent, "_isEnabled", 0);
  // The box's own _isEnabled stays 1; only the parent is disabled, so the check has to look at
  // ancestors too.
  void *inDisabled = newBox({"abc", 3, 0, 3});
  Zolv_setField_ptr(inDisabled, "_parent", parent);
  for (void *box : {readOnly, inDisabled}) {
    EXPECT_FALSE(isTextEditable(box));
    EXPECT_FALSE(insertText(box, "x"));
    EXPECT_FALSE(deleteBackward(box));
    EXPECT_FALSE(deleteForward(box));
    EXPECT_FALSE(deleteSelection(box));
    EXPECT_EQ(textOf(box), "abc");
    EXPECT_EQ(selectedText(box), "abc");  // still selectable for a copy
  }
  // Enabling the parent is enough, with no change to the box: the state is looked up at each call,
  // not stored in the child.
  Zolv_setField_i1(parent, "_isEnabled", 1);
  EXPECT_TRUE(isTextEditable(inDisabled));
}

TEST(TextEditing, ClipboardTextIsRepairedToUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char *name;
    std::string in;
    std::string out;
  };
  // A cut sequence whose bytes are valid so far becomes one U+FFFD: E2 82 gives one. Where the
  // second byte can never follow the lead, each byte is replaced alone: ED A0 80 gives three. The
  // ASCII byte after a broken lead is kept. This differs from caret positions, where E2 82 counts
  // as two.
  const Case cases[] = {
      {"well formed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation", "a\x80" "b", "a" + fffd + "b"},
      {"cut at the end", "a\xE2\x82", "a" + fffd},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"lead before ASCII", "\xE2" "x", fffd + "x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::withReplacements(c.in), c.out);
  }
  // Each Latin-1 byte from 0x80 up becomes two UTF-8 bytes, E9 turning into C3 A9.
  EXPECT_EQ(latin1ToUtf8("caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF");
}

TEST(TextEditing, AWindowWithoutANativeWindowHasNoClipboard) {
  GuiWindowState state;
  void *box = newBox({"secret", 0, 0, 6});
  EXPECT_FALSE(setClipboardText(state, "x"));
  // Filled beforehand to show that a failed read clears the string rather than leaving old content
  // to be pasted.
  std::string text = "left over";
  EXPECT_FALSE(readClipboardText(state, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(copyTextBoxSelection(state, box));
  EXPECT_FALSE(pasteIntoTextBox(state, box));
  // The failed paste must not have removed the selection it would have replaced, here the whole
  // text.
  EXPECT_EQ(textOf(box), "secret");
  Zolv_setField_ptr(box, "_echoMode", newRuntimeString(std::string_view("PassWord")));
  EXPECT_FALSE(copyTextBoxSelection(state, box));
}

} // namespace
} // namespace zolv::runtime::gui::windows
